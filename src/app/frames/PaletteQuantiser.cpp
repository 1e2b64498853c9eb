// Median-cut palette reduction with error diffusion, and the palette PNG made of it.
#include "app/frames/PaletteQuantiser.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace nl::frames {

namespace {

// Reduces a picture to at most 256 RGBA colours and encodes it as an indexed PNG. Quantise tallies
// the visible pixels in a histogram, splits its colours into buckets by median cut, averages each
// bucket into a palette entry, then walks the pixels again to choose indices while spreading the
// rounding error. Buckets hold only the coarse histogram keys, so the averaging step goes back to
// the histogram for the exact sums. EncodePng runs this only when a palette is asked for.
struct Bucket {
    std::vector<uint32_t> colours;  // packed RGBA of distinct colours
    std::vector<uint32_t> counts;
};

std::array<uint8_t, 4> Unpack(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

uint32_t Pack(int r, int g, int b, int a) {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}

}  // namespace

PaletteQuantiser::Result PaletteQuantiser::Quantise(const nl::Picture& p) {
    // Colours are bucketed at 6 bits per channel for the cut, but each bucket remembers the
    // true colours it stands for, so a picture of few colours keeps them exactly. Transparent
    // pixels all map to entry 0.
    struct Tally {
        uint32_t count = 0;
        // Sums of the full 8-bit channels, from which the palette entry is later averaged without
        // the loss of the coarse key.
        std::array<double, 4> sum{};
    };
    std::unordered_map<uint32_t, Tally> histogram;
    size_t n = size_t(p.width) * size_t(p.height);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* q = &p.rgba[i * 4];
        if (q[3] < 4) {
            continue;
        }
        // Clearing the low two bits puts near neighbours under one key: channel values 200 to 203
        // all become 200.
        Tally& t = histogram[Pack(q[0] & 0xFC, q[1] & 0xFC, q[2] & 0xFC, q[3] & 0xFC)];
        ++t.count;
        for (int k = 0; k < 4; ++k) {
            t.sum[size_t(k)] += q[k];
        }
    }
    std::vector<Bucket> buckets(1);
    for (const auto& [colour, tally] : histogram) {
        buckets[0].colours.push_back(colour);
        buckets[0].counts.push_back(tally.count);
    }
    // Entry 0 is kept for transparency, so 255 buckets bring the palette to 256, the most a
    // uint8_t index can address.
    const size_t maxColours = 255;
    // Returns the widest channel range in the bucket and sets `channel` to it; on a tie the
    // earlier channel in RGBA order wins.
    auto spread = [](const Bucket& b, int& channel) {
        std::array<int, 4> lo{255, 255, 255, 255};
        std::array<int, 4> hi{0, 0, 0, 0};
        for (uint32_t c : b.colours) {
            auto u = Unpack(c);
            for (int k = 0; k < 4; ++k) {
                lo[size_t(k)] = std::min(lo[size_t(k)], int(u[size_t(k)]));
                hi[size_t(k)] = std::max(hi[size_t(k)], int(u[size_t(k)]));
            }
        }
        int best = -1;
        for (int k = 0; k < 4; ++k) {
            int range = hi[size_t(k)] - lo[size_t(k)];
            if (range > best) {
                best = range;
                channel = k;
            }
        }
        return best;
    };
    // The first bucket is empty when no pixel is visible; the palette then holds the transparent
    // entry alone.
    while (!buckets[0].colours.empty() && buckets.size() < maxColours) {
        // Split the bucket with the widest channel, weighted by how many pixels it covers.
        double bestScore = -1;
        size_t bestIndex = 0;
        int bestChannel = 0;
        for (size_t i = 0; i < buckets.size(); ++i) {
            if (buckets[i].colours.size() < 2) {
                continue;
            }
            int channel = 0;
            int range = spread(buckets[i], channel);
            double weight = 0;
            for (uint32_t c : buckets[i].counts) {
                weight += c;
            }
            // The square root softens the pixel count: a range of 40 over 100 pixels scores 400
            // and beats a range of 100 over 9 pixels, at 300.
            double score = double(range) * std::sqrt(weight);
            if (score > bestScore) {
                bestScore = score;
                bestIndex = i;
                bestChannel = channel;
            }
        }
        // The score stays at -1 when each bucket is down to a single colour, so a picture of few
        // colours stops early.
        if (bestScore <= 0) {
            break;
        }
        Bucket& b = buckets[bestIndex];
        std::vector<size_t> order(b.colours.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Pack puts red in the top byte, so channel 0 needs a shift of 24 and alpha, channel 3, a
        // shift of 0.
        int shift = 24 - 8 * bestChannel;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            return ((b.colours[x] >> shift) & 255) < ((b.colours[y] >> shift) & 255);
        });
        double total = 0;
        for (uint32_t c : b.counts) {
            total += c;
        }
        double run = 0;
        size_t cut = 1;
        // Cuts where half the pixels are reached, not half the colours. The loop ends one short of
        // the last colour, so both sides get at least one: counts 1, 1, 8 never reach 5 within the
        // loop and split as two and one.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            run += b.counts[order[i]];
            cut = i + 1;
            if (run >= total / 2) {
                break;
            }
        }
        Bucket left;
        Bucket right;
        for (size_t i = 0; i < order.size(); ++i) {
            Bucket& to = i < cut ? left : right;
            to.colours.push_back(b.colours[order[i]]);
            to.counts.push_back(b.counts[order[i]]);
        }
        // `b` refers into the vector and push_back may reallocate it, so the left half must be
        // stored first.
        b = std::move(left);
        buckets.push_back(std::move(right));
    }

    Result out;
    out.palette.push_back({0, 0, 0, 0});
    for (const Bucket& b : buckets) {
        if (b.colours.empty()) {
            continue;
        }
        std::array<double, 4> sum{};
        double weight = 0;
        for (uint32_t colour : b.colours) {
            const Tally& t = histogram[colour];
            for (int k = 0; k < 4; ++k) {
                sum[size_t(k)] += t.sum[size_t(k)];
            }
            weight += t.count;
        }
        std::array<uint8_t, 4> entry{};
        for (int k = 0; k < 4; ++k) {
            entry[size_t(k)] = uint8_t(std::clamp(std::lround(sum[size_t(k)] / weight), 0L, 255L));
        }
        out.palette.push_back(entry);
    }

    // Nearest entry with a light error diffusion (half strength keeps flat areas flat, which
    // is what lets deflate shrink them).
    std::unordered_map<uint32_t, uint8_t> nearestCache;
    // Finds the closest palette entry by weighted squared distance; an equal distance keeps the
    // lower index. Results are cached under the clamped colour, since the scan over the palette is
    // the costly part.
    auto nearest = [&](int r, int g, int b, int a) {
        uint32_t k =
            Pack(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), std::clamp(a, 0, 255));
        if (auto it = nearestCache.find(k); it != nearestCache.end()) {
            return it->second;
        }
        uint8_t best = 0;
        long bestDist = -1;
        for (size_t i = 0; i < out.palette.size(); ++i) {
            const auto& e = out.palette[i];
            // Colour differences matter less where the pixel is nearly transparent.
            long da = long(e[3]) - a;
            // The factor is the mean of both alphas over 255: 1 when both are opaque, one fifth
            // when both are 51.
            long dr = (long(e[0]) - r) * (a + e[3]) / 510;
            long dg = (long(e[1]) - g) * (a + e[3]) / 510;
            long db = (long(e[2]) - b) * (a + e[3]) / 510;
            long dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db + 3 * da * da;
            if (bestDist < 0 || dist < bestDist) {
                bestDist = dist;
                best = uint8_t(i);
            }
        }
        nearestCache.emplace(k, best);
        return best;
    };
    out.indices.assign(n, 0);
    // Two rows of error serve in turn, chosen by the row's parity. Column x is stored at x + 1,
    // and the spare cell at each end takes what spills past the picture's sides without a bounds
    // check.
    std::vector<std::array<float, 4>> err(size_t(p.width + 2) * 2);
    auto errRow = [&](int row) { return err.data() + size_t(row & 1) * size_t(p.width + 2); };
    for (int y = 0; y < p.height; ++y) {
        // The next row's buffer still holds errors from the row before this one, so it is cleared
        // before anything is added to it.
        std::fill(errRow(y + 1), errRow(y + 1) + p.width + 2, std::array<float, 4>{});
        for (int x = 0; x < p.width; ++x) {
            size_t i = size_t(y) * size_t(p.width) + size_t(x);
            const uint8_t* q = &p.rgba[i * 4];
            // Uses the same alpha threshold as the histogram. Error that reached this pixel is
            // dropped, so it doesn't travel across transparent areas.
            if (q[3] < 4) {
                out.indices[i] = 0;
                continue;
            }
            std::array<float, 4> e = errRow(y)[x + 1];
            int want[4];
            for (int k = 0; k < 4; ++k) {
                want[k] = int(std::lround(q[k] + e[size_t(k)]));
            }
            uint8_t idx = nearest(want[0], want[1], want[2], want[3]);
            out.indices[i] = idx;
            const auto& got = out.palette[idx];
            for (int k = 0; k < 4; ++k) {
                float diff = (float(want[k]) - float(got[size_t(k)])) * 0.5f;
                // The clamp keeps one badly matched pixel from streaking over its neighbours. A
                // difference of 32 is halved to 16 and shared as 7 to the right, then 3, 5 and 1
                // to the row below.
                diff = std::clamp(diff, -24.0f, 24.0f);
                errRow(y)[x + 2][size_t(k)] += diff * 7 / 16;
                errRow(y + 1)[x][size_t(k)] += diff * 3 / 16;
                errRow(y + 1)[x + 1][size_t(k)] += diff * 5 / 16;
                errRow(y + 1)[x + 2][size_t(k)] += diff * 1 / 16;
            }
        }
    }
    return out;
}

// Without a palette the picture goes out in full colour and Quantise is never run; both paths pass
// the same level, 9.
std::vector<uint8_t> PaletteQuantiser::EncodePng(const nl::Picture& p, bool palette) {
    if (!palette) {
        return p.EncodePng(9);
    }
    const Result q = Quantise(p);
    return nl::Picture::EncodeIndexedPng(p.width, p.height, q.indices, q.palette, 9);
}

}  // namespace nl::frames
