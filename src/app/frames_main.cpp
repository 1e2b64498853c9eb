// ninelines-frames: turns rasterised art into what the bundles ship. It writes a still picture
// as a compact palette PNG, derives the frames of a highlight animation from one still (a glow
// pulse, a bounce, a sparkle sweep, a coin spin), and writes opaque pictures as JPEG.
//
// Every frame of an animation is the still at one phase of a loop: the still itself is phase 0
// and frame k of n is phase k / (n + 1), so still, frame 1 .. frame n, still ... plays smoothly.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Picture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;
// Must stay below 100, because the names built in Derive have room for a two-digit frame number.
constexpr int kMaxFrames = 24;
constexpr double kPi = 3.14159265358979323846;

const char* const kUsage =
    "usage: ninelines-frames still IN.png OUT.png [--rgba]\n"
    "       ninelines-frames derive IN.png OUT_PREFIX EFFECT COUNT [#RRGGBB] [--with-still] [--rgba]\n"
    "       ninelines-frames jpeg IN.png OUT.jpg [QUALITY]\n"
    "\n"
    "still   writes IN as a palette PNG (256 colours with alpha) unless --rgba is given.\n"
    "derive  writes OUT_PREFIX_01.png .. OUT_PREFIX_<COUNT>.png, the frames of a loop that starts\n"
    "        and ends on IN; with --with-still also OUT_PREFIX_00.png, a copy of IN.\n"
    "        EFFECT is glow, bounce, pulse, sparkle or spin, or several joined by '+'\n"
    "        (glow+sparkle); the colour tints the glow and the sparkles (default #FFE680).\n"
    "jpeg    writes IN over black as a JPEG (quality 1..100, default 85).\n"
    "COUNT is 1 to 24. Exit status: 0 done, 2 bad arguments or unreadable input.\n";

// Returns the exit code so that a caller can report and leave in one statement; every failure, bad
// arguments or a failed write alike, ends in status 2.
int Fail(const std::string& message) {
    std::cerr << "ninelines-frames: " << message << "\n";
    return kExitFailure;
}

// --- pictures in premultiplied floating point, so resampling never bleeds dark fringes

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Pixels lie row by row from the top, and At does no range check, so callers test the bounds
// first. A sized canvas starts out fully transparent, since every Rgba defaults to zero.
struct Canvas {
    int w = 0;
    int h = 0;
    std::vector<Rgba> px;

    Canvas() = default;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
    Rgba& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    const Rgba& At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }

    // Bilinear sample at a continuous position (pixel centres at +0.5); outside is transparent.
    Rgba Sample(float x, float y) const {
        // Shifting by half a pixel puts pixel centres on whole numbers: x = 2.5 gives fx = 2 and
        // tx = 0, so pixel 2 gets all the weight and an unscaled, unmoved picture comes back
        // unchanged.
        float fx = x - 0.5f;
        float fy = y - 0.5f;
        // floor rather than a plain cast, which rounds towards zero: fx = -0.5 must give x0 = -1
        // and tx = 0.5, not x0 = 0 and a negative weight.
        int x0 = int(std::floor(fx));
        int y0 = int(std::floor(fy));
        float tx = fx - float(x0);
        float ty = fy - float(y0);
        Rgba out;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                int sx = x0 + i;
                int sy = y0 + j;
                // The weights of skipped neighbours are not shared out among the others, so the
                // picture's edge fades to transparent instead of smearing its border pixels
                // outwards.
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                    continue;
                }
                float wgt = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                const Rgba& p = At(sx, sy);
                out.r += p.r * wgt;
                out.g += p.g * wgt;
                out.b += p.b * wgt;
                out.a += p.a * wgt;
            }
        }
        return out;
    }
};

Canvas FromPicture(const nl::Picture& picture) {
    Canvas c(picture.width, picture.height);
    for (size_t i = 0; i < c.px.size(); ++i) {
        // Multiplying colour by alpha drops whatever colour a fully transparent pixel carried;
        // ToPicture gives such a pixel back as black.
        float a = picture.rgba[i * 4 + 3] / 255.0f;
        c.px[i] = {picture.rgba[i * 4] / 255.0f * a, picture.rgba[i * 4 + 1] / 255.0f * a,
                   picture.rgba[i * 4 + 2] / 255.0f * a, a};
    }
    return c;
}

uint8_t ToByte(float v) {
    // Clamping comes before the conversion because effects can push a channel slightly out of
    // range, and a plain cast would wrap it. 0.5 becomes 127.5 and rounds to 128.
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

nl::Picture ToPicture(const Canvas& c) {
    nl::Picture p(c.w, c.h);
    for (size_t i = 0; i < c.px.size(); ++i) {
        const Rgba& q = c.px[i];
        float a = std::clamp(q.a, 0.0f, 1.0f);
        // Undoes the premultiplication; the zero for an almost invisible pixel avoids dividing by
        // nothing.
        float inv = a > 1e-6f ? 1.0f / a : 0.0f;
        p.rgba[i * 4] = ToByte(q.r * inv);
        p.rgba[i * 4 + 1] = ToByte(q.g * inv);
        p.rgba[i * 4 + 2] = ToByte(q.b * inv);
        p.rgba[i * 4 + 3] = ToByte(a);
    }
    return p;
}

// Source over destination, both premultiplied.
void Over(Rgba& dst, const Rgba& src) {
    // An opaque source gives k = 0 and replaces the destination, while an empty one gives k = 1
    // and leaves it as it was.
    float k = 1 - src.a;
    dst = {src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k};
}

// Three box passes approximate a Gaussian of the given radius on the alpha channel.
std::vector<float> BlurredAlpha(const Canvas& c, int radius) {
    std::vector<float> a(c.px.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = c.px[i].a;
    }
    std::vector<float> tmp(a.size());
    auto pass = [&](bool horizontal) {
        int n = horizontal ? c.w : c.h;
        int lines = horizontal ? c.h : c.w;
        for (int line = 0; line < lines; ++line) {
            auto idx = [&](int k) {
                return horizontal ? size_t(line) * size_t(c.w) + size_t(k)
                                  : size_t(k) * size_t(c.w) + size_t(line);
            };
            // A running sum makes the cost independent of the radius. It starts as the window
            // around pixel 0; after pixel k is written, k - radius leaves and k + radius + 1
            // enters. With radius 2, after pixel 3 the sum drops pixel 1 and takes in pixel 6.
            // Places outside the picture count as alpha 0 but still count in the divisor.
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                if (k >= 0 && k < n) {
                    sum += a[idx(k)];
                }
            }
            for (int k = 0; k < n; ++k) {
                tmp[idx(k)] = sum / float(2 * radius + 1);
                int leave = k - radius;
                int enter = k + radius + 1;
                if (leave >= 0) {
                    sum -= a[idx(leave)];
                }
                if (enter < n) {
                    sum += a[idx(enter)];
                }
            }
        }
        // The next pass must read this pass's result. The old values now in tmp do no harm, since
        // a pass writes every element before the next swap.
        a.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return a;
}

// The picture scaled about a point and moved, sampled back into the same frame size.
Canvas Transformed(const Canvas& c, float scaleX, float scaleY, float dx, float dy, float pivotX,
                   float pivotY) {
    Canvas out(c.w, c.h);
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // Works backwards, from each output pixel to the source position it shows, so the
            // result has no holes. With pivot 50, scale 2 and no move, output position 60 reads
            // source position 55. A negative scale mirrors about the pivot; a scale of 0 must not
            // be passed, as it is a divisor here.
            float sx = (float(x) + 0.5f - dx - pivotX) / scaleX + pivotX;
            float sy = (float(y) + 0.5f - dy - pivotY) / scaleY + pivotY;
            out.At(x, y) = c.Sample(sx, sy);
        }
    }
    return out;
}

struct Colour {
    // The tint Derive uses when no colour is given, close to the #FFE680 named in the usage text.
    float r = 1.0f, g = 0.9f, b = 0.5f;
};

std::optional<Colour> ParseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (size_t i = 1; i < 7; ++i) {
        char ch = text[i];
        int digit = (ch >= '0' && ch <= '9')   ? ch - '0'
                    : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                               : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        // Gathers six hex digits into one 24-bit number with red on top: #FFE680 yields 255, 230
        // and 128, or about 1.0, 0.90 and 0.50 after the division.
        value = value * 16 + unsigned(digit);
    }
    auto channel = [value](unsigned shift) { return static_cast<float>((value >> shift) & 255u) / 255.0f; };
    return Colour{channel(16), channel(8), channel(0)};
}

// 0 at the still, 1 half-way round the loop.
float Swell(float phase) {
    // Phase 0.25 gives 0.5, phase 0.5 gives 1 and phase 0.75 gives 0.5 again, so the second half
    // of the loop retraces the first.
    return 0.5f - 0.5f * std::cos(2.0f * float(kPi) * phase);
}

// A soft halo of the glow colour behind the symbol, and the symbol itself lifted towards white.
Canvas Glow(const Canvas& c, float phase, Colour colour) {
    float g = Swell(phase);
    // The halo grows with the picture: a shorter side of 240 pixels blurs by 10, and anything
    // under 72 pixels gets the minimum of 2.
    int radius = std::max(2, std::min(c.w, c.h) / 24);
    std::vector<float> halo = BlurredAlpha(c, radius);
    Canvas out(c.w, c.h);
    for (size_t i = 0; i < c.px.size(); ++i) {
        // The gain of 2.4 saturates the halo wherever the blurred alpha exceeds about 0.42, which
        // keeps it strong near the outline; its opacity peaks at 0.85 half-way round. At phase 0
        // both g and the halo are 0, so the still comes out unchanged.
        float ha = std::clamp(halo[i] * 2.4f, 0.0f, 1.0f) * 0.85f * g;
        Rgba base{colour.r * ha, colour.g * ha, colour.b * ha, ha};
        Rgba s = c.px[i];
        float lift = 0.12f * g;
        // In premultiplied colour, white at this pixel's opacity is s.a and not 1. Moving towards
        // s.a keeps the channels within alpha and leaves transparent pixels empty.
        s.r += (s.a - s.r) * lift;
        s.g += (s.a - s.g) * lift;
        s.b += (s.a - s.b) * lift;
        Over(base, s);
        out.px[i] = base;
    }
    return out;
}

// A hop with a squash on landing; the art needs a margin of about a tenth of its height.
Canvas Bounce(const Canvas& c, float phase) {
    // The first half of the loop is the hop and the second half the squash. At phase 0.25 the
    // symbol is 5% taller, 3% narrower and raised by 8.5% of the canvas height; at phase 0.75 it
    // is 8% shorter, 7% wider and back on the ground.
    float s = std::sin(2.0f * float(kPi) * phase);
    float lift = s > 0 ? s : 0.0f;
    float squash = s < 0 ? -s : 0.0f;
    float scaleY = 1.0f + 0.05f * lift - 0.08f * squash;
    float scaleX = 1.0f - 0.03f * lift + 0.07f * squash;
    // Scaling about a line near the bottom keeps the symbol's foot in place while it stretches and
    // squashes.
    float bottom = float(c.h) * 0.94f;
    return Transformed(c, scaleX, scaleY, 0, -0.085f * float(c.h) * lift, float(c.w) / 2, bottom);
}

Canvas Pulse(const Canvas& c, float phase) {
    // Grows to 1.08 at phase 0.5 inside an unchanged frame size, so at the peak anything in the
    // outer 3.7% or so of each side is cut off.
    float k = 1.0f + 0.08f * Swell(phase);
    return Transformed(c, k, k, 0, 0, float(c.w) / 2, float(c.h) / 2);
}

// A coin turning about its vertical axis: squeezed by |cos|, darker when seen edge-on, and
// mirrored past the quarter turn so the back shows the same face.
Canvas Spin(const Canvas& c, float phase) {
    float angle = 2.0f * float(kPi) * phase;
    float k = std::cos(angle);
    // At a quarter turn the cosine is practically 0, and Transformed divides by this scale. The
    // floor also keeps an edge visible: a coin 200 pixels wide never gets thinner than 12.
    float width = std::max(std::fabs(k), 0.06f);
    Canvas out = Transformed(c, k < 0 ? -width : width, 1.0f, 0, 0, float(c.w) / 2, float(c.h) / 2);
    // Only the colour is darkened, from full brightness face-on to 0.55 edge-on. Alpha is left
    // alone, so the coin stays as solid as it was.
    float shade = 0.55f + 0.45f * std::fabs(k);
    for (Rgba& p : out.px) {
        p.r *= shade;
        p.g *= shade;
        p.b *= shade;
    }
    return out;
}

// A bright diagonal band sweeping across the symbol, with twinkling stars riding on it.
Canvas Sparkle(const Canvas& c, float phase, Colour colour) {
    Canvas out = c;
    // The band centre runs from -0.25 to 1.25 while d below stays between 0 and 1. It therefore
    // starts and ends outside the picture, and the loop closes on the untouched still without a
    // jump; at phase 0.5 it lies on the middle diagonal.
    float pos = -0.25f + 1.5f * phase;
    float width = 0.07f;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            float d = (float(x) / float(c.w) + float(y) / float(c.h)) / 2.0f;
            float band = std::exp(-((d - pos) / width) * ((d - pos) / width)) * 0.5f;
            Rgba& p = out.At(x, y);
            // Lifts towards p.a, as Glow does, so the band shows only on the symbol and not on the
            // transparent surroundings.
            p.r += (p.a - p.r) * band;
            p.g += (p.a - p.g) * band;
            p.b += (p.a - p.b) * band;
        }
    }
    // Stars sit at fixed places on the art and flash as the band passes them.
    const std::array<std::array<float, 2>, 4> spots = {
        {{0.28f, 0.30f}, {0.70f, 0.22f}, {0.62f, 0.70f}, {0.30f, 0.78f}}};
    float size = float(std::min(c.w, c.h));
    for (const auto& spot : spots) {
        // The same diagonal measure as for the band, so a star is brightest when the band's centre
        // reaches it: the first spot has d = 0.29, which pos reaches at phase 0.36.
        float d = (spot[0] + spot[1]) / 2.0f;
        float flash = std::exp(-((d - pos) / 0.12f) * ((d - pos) / 0.12f));
        // Drops stars more than about 0.24 away from the band, too faint to be worth drawing.
        if (flash < 0.02f) {
            continue;
        }
        float cx = spot[0] * float(c.w);
        float cy = spot[1] * float(c.h);
        float arm = size * 0.13f * flash;
        // The added pixel keeps core above zero, as it is a divisor below, and keeps stars on
        // small pictures from vanishing between pixels.
        float core = size * 0.018f + 1.0f;
        // Limits the drawing to a square around the star. On a 200-pixel picture at full flash,
        // arm is 26 and reach 28.
        int reach = int(arm) + 2;
        for (int y = int(cy) - reach; y <= int(cy) + reach; ++y) {
            for (int x = int(cx) - reach; x <= int(cx) + reach; ++x) {
                if (x < 0 || y < 0 || x >= c.w || y >= c.h) {
                    continue;
                }
                float ax = std::fabs(float(x) + 0.5f - cx);
                float ay = std::fabs(float(y) + 0.5f - cy);
                // Two thin crossing arms and a round core.
                float armA =
                    std::max(0.0f, 1.0f - ax / std::max(arm, 1.0f)) * std::exp(-ay * ay / (core * core));
                float armB =
                    std::max(0.0f, 1.0f - ay / std::max(arm, 1.0f)) * std::exp(-ax * ax / (core * core));
                float dot = std::exp(-(ax * ax + ay * ay) / (4 * core * core));
                float v = std::clamp((std::max(armA, armB) + dot) * flash, 0.0f, 1.0f);
                // The colour is half white and half tint, already multiplied by v, which doubles
                // as alpha as Over requires. Unlike the band, stars are also painted over
                // transparent pixels.
                Rgba star{(0.5f + 0.5f * colour.r) * v, (0.5f + 0.5f * colour.g) * v,
                          (0.5f + 0.5f * colour.b) * v, v};
                Over(out.At(x, y), star);
            }
        }
    }
    return out;
}

struct EffectChain {
    std::vector<std::string> steps;
};

std::optional<EffectChain> ParseEffects(const std::string& text) {
    EffectChain chain;
    std::stringstream in(text);
    std::string step;
    // An empty step between or before plus signs is refused as unknown, as in "+glow". A single
    // trailing plus passes, because getline yields nothing after it, and an empty text leaves no
    // steps and fails below.
    while (std::getline(in, step, '+')) {
        if (step != "glow" && step != "bounce" && step != "pulse" && step != "sparkle" && step != "spin") {
            return std::nullopt;
        }
        chain.steps.push_back(step);
    }
    if (chain.steps.empty()) {
        return std::nullopt;
    }
    return chain;
}

// Motion first, so the glow and the sparkles follow the moved symbol.
Canvas ApplyEffects(const Canvas& still, const EffectChain& chain, float phase, Colour colour) {
    Canvas c = still;
    // Each motion runs at most once and in this fixed order, whatever order or repetition the user
    // wrote. Glow and sparkle below instead follow the written order, and one named twice is
    // applied twice.
    for (const char* motion : {"bounce", "pulse", "spin"}) {
        if (std::find(chain.steps.begin(), chain.steps.end(), motion) != chain.steps.end()) {
            std::string m = motion;
            c = m == "bounce" ? Bounce(c, phase) : m == "pulse" ? Pulse(c, phase) : Spin(c, phase);
        }
    }
    for (const std::string& step : chain.steps) {
        if (step == "glow") {
            c = Glow(c, phase, colour);
        } else if (step == "sparkle") {
            c = Sparkle(c, phase, colour);
        }
    }
    return c;
}

// --- palette PNG: median cut over the picture's colours, then error diffusion

struct PaletteImage {
    std::vector<std::array<uint8_t, 4>> palette;  // index 0 is fully transparent
    std::vector<uint8_t> indices;
};

struct Bucket {
    // The two vectors run in parallel: counts[i] is the number of pixels whose masked colour is
    // colours[i], so any reordering must move both together.
    std::vector<uint32_t> colours;  // packed RGBA of distinct colours
    std::vector<uint32_t> counts;
};

std::array<uint8_t, 4> Unpack(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

uint32_t Pack(int r, int g, int b, int a) {
    // Expects each channel within 0..255, since a larger or negative value would spill into its
    // neighbours. Red sits in the top byte and alpha in the lowest, the order Unpack and the sort
    // shift rely on.
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}

PaletteImage Quantise(const nl::Picture& p) {
    // Colours are bucketed at 6 bits per channel for the cut, but each bucket remembers the
    // true colours it stands for, so a picture of few colours keeps them exactly. Transparent
    // pixels all map to entry 0.
    struct Tally {
        uint32_t count = 0;
        std::array<double, 4> sum{};
    };
    std::unordered_map<uint32_t, Tally> histogram;
    size_t n = size_t(p.width) * size_t(p.height);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* q = &p.rgba[i * 4];
        // Nearly invisible pixels take no part in choosing the palette. The dithering loop has the
        // same threshold and sends them to entry 0, so the two tests must change together.
        if (q[3] < 4) {
            continue;
        }
        // Reds of 200 and 203 share the key 200 if the other channels agree, and can never be
        // split apart later; the sums keep their full values, so equal numbers of both average to
        // 202 and not to 200.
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
    // With the transparent entry added later this makes 256, the most that a one-byte index can
    // address.
    const size_t maxColours = 255;
    // Returns the widest channel range of a bucket and reports which channel has it; a tie goes to
    // the earlier one. Starting from -1 means channel is set even when every range is 0.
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
    // A picture with no visible pixels has an empty first bucket; it skips the cut and ends up
    // with the transparent entry alone.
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
            // The square root keeps large flat areas from taking all the splits: a bucket with 100
            // times the pixels scores only 10 times as high at the same range.
            double score = double(range) * std::sqrt(weight);
            if (score > bestScore) {
                bestScore = score;
                bestIndex = i;
                bestChannel = channel;
            }
        }
        // Distinct keys differ in at least one channel, so a bucket of two or more scores above 0.
        // Getting here means that each bucket holds a single colour and nothing is left to split.
        if (bestScore <= 0) {
            break;
        }
        Bucket& b = buckets[bestIndex];
        std::vector<size_t> order(b.colours.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Moves the chosen channel to the low byte: 24 for red, down to 0 for alpha.
        int shift = 24 - 8 * bestChannel;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            return ((b.colours[x] >> shift) & 255) < ((b.colours[y] >> shift) & 255);
        });
        double total = 0;
        for (uint32_t c : b.counts) {
            total += c;
        }
        double run = 0;
        // Cuts at the median by pixels, not by colours: counts 5, 1, 1, 1 reach half of 8 at once
        // and cut after the first. Counts 1, 1, 6 never reach half before the loop ends and cut
        // after the second. Both sides thus get at least one colour.
        size_t cut = 1;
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
        // b refers into buckets, and push_back may move the elements, so b has to be assigned
        // before the new bucket is added.
        b = std::move(left);
        buckets.push_back(std::move(right));
    }

    PaletteImage out;
    out.palette.push_back({0, 0, 0, 0});
    for (const Bucket& b : buckets) {
        if (b.colours.empty()) {
            continue;
        }
        std::array<double, 4> sum{};
        double weight = 0;
        // Averages the true pixel values kept in the histogram, weighted by pixel count, rather
        // than the masked keys.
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
    // Each search walks the whole palette, so results are kept by colour; pictures repeat the same
    // wanted colours often.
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
            // The factor is the mean of both alphas as a fraction of 255. A difference of 10
            // counts in full between opaque colours, but only as 2 when both alphas are 51. Alpha
            // itself, in da, is not scaled down.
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
    // Two rows used in turn, each with a spare cell at both ends. Pixel x lives in cell x + 1, so
    // passing error to x - 1 and x + 1 needs no edge test.
    std::vector<std::array<float, 4>> err(size_t(p.width + 2) * 2);
    auto errRow = [&](int row) { return err.data() + size_t(row & 1) * size_t(p.width + 2); };
    for (int y = 0; y < p.height; ++y) {
        // The buffer for the next row still holds the errors of the row before this one, so it is
        // cleared before anything is added.
        std::fill(errRow(y + 1), errRow(y + 1) + p.width + 2, std::array<float, 4>{});
        for (int x = 0; x < p.width; ++x) {
            size_t i = size_t(y) * size_t(p.width) + size_t(x);
            const uint8_t* q = &p.rgba[i * 4];
            // Transparent pixels neither use the error that reached them nor pass it on, which
            // stops colour noise from crossing empty areas.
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
                // Half the error is spread with the Floyd-Steinberg weights 7, 3, 5 and 1
                // sixteenths. A channel wanted at 130 that got 120 leaves 5, of which about 2.2
                // goes to the pixel on the right. The clamp stops a poor match from streaking
                // across its neighbours.
                float diff = (float(want[k]) - float(got[size_t(k)])) * 0.5f;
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

std::vector<uint8_t> EncodePng(const nl::Picture& p, bool palette) {
    if (!palette) {
        return p.EncodePng(9);
    }
    const PaletteImage q = Quantise(p);
    return nl::Picture::EncodeIndexedPng(p.width, p.height, q.indices, q.palette, 9);
}

std::optional<nl::Picture> ReadPicture(const std::string& path, std::string& error) {
    // Whenever nothing is returned, error has been filled in, and the commands print it as it
    // stands.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    std::optional<nl::Picture> picture = nl::Picture::Decode(bytes, &why);
    if (!picture) {
        error = path + " is not a picture: " + why;
    }
    return picture;
}

// Written beside the target and renamed, so an interrupted build never leaves half a file
// that looks up to date.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string partial = path + ".partial";
    {
        // The inner block closes the stream, and so flushes its buffer, before the rename makes
        // the file visible under its final name.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        // remove overwrites ec, so the message has to be built from it first.
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

bool SavePng(const nl::Picture& p, const std::string& path, bool palette, std::string& error) {
    const std::vector<uint8_t> bytes = EncodePng(p, palette);
    // An empty result stands for a failed encoding, and stopping here leaves an existing target
    // untouched.
    if (bytes.empty()) {
        error = "cannot encode " + path;
        return false;
    }
    return WriteFile(path, bytes, error);
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
    // Only the first match is removed. A flag given twice stays in the list and then counts as a
    // positional argument.
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) {
        return false;
    }
    args.erase(it);
    return true;
}

std::optional<int> ParseInt(const std::string& text) {
    // Six digits at most keep stoi within int range, and the digits-only test means it has no
    // reason to throw. Signs, spaces and decimal points are refused, while leading zeros pass:
    // "007" is 7.
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return std::nullopt;
    }
    return std::stoi(text);
}

int Still(const std::vector<std::string>& args, bool rgba) {
    std::string error;
    std::optional<nl::Picture> picture = ReadPicture(args[0], error);
    if (!picture) {
        return Fail(error);
    }
    if (!SavePng(*picture, args[1], !rgba, error)) {
        return Fail(error);
    }
    return kExitOk;
}

int Derive(const std::vector<std::string>& args, bool withStill, bool rgba) {
    // The effects, count and colour are all checked before the input is read, so a mistyped
    // argument writes no files. main has already made sure that args holds four or five entries.
    std::optional<EffectChain> chain = ParseEffects(args[2]);
    if (!chain) {
        return Fail("unknown effect '" + args[2] + "' (glow, bounce, pulse, sparkle, spin, joined by '+')");
    }
    std::optional<int> count = ParseInt(args[3]);
    if (!count || *count < 1 || *count > kMaxFrames) {
        return Fail("the frame count must be 1 to " + std::to_string(kMaxFrames) + ", not '" + args[3] + "'");
    }
    Colour colour;
    if (args.size() > 4) {
        std::optional<Colour> parsed = ParseColour(args[4]);
        if (!parsed) {
            return Fail("bad colour '" + args[4] + "' (write it as #RRGGBB)");
        }
        colour = *parsed;
    }
    std::string error;
    std::optional<nl::Picture> picture = ReadPicture(args[0], error);
    if (!picture) {
        return Fail(error);
    }
    Canvas still = FromPicture(*picture);
    auto name = [&](int k) {
        // Exactly large enough: "_24.png" is seven characters plus the terminator. A three-digit
        // frame number would be cut short.
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "_%02d.png", k);
        return args[1] + suffix;
    };
    // Saves the decoded picture itself rather than the canvas, sparing it the rounding of the trip
    // through premultiplied floats.
    if (withStill && !SavePng(*picture, name(0), !rgba, error)) {
        return Fail(error);
    }
    for (int k = 1; k <= *count; ++k) {
        // A count of 3 gives phases 0.25, 0.5 and 0.75, leaving out 0 and 1, where the still
        // belongs. Each frame is computed afresh from the still, so resampling losses do not add
        // up. If a save fails, the frames written before it remain.
        float phase = float(k) / float(*count + 1);
        Canvas frame = ApplyEffects(still, *chain, phase, colour);
        if (!SavePng(ToPicture(frame), name(k), !rgba, error)) {
            return Fail(error);
        }
    }
    return kExitOk;
}

int Jpeg(const std::vector<std::string>& args) {
    int quality = 85;
    if (args.size() > 2) {
        std::optional<int> q = ParseInt(args[2]);
        if (!q || *q < 1 || *q > 100) {
            return Fail("the JPEG quality must be 1 to 100, not '" + args[2] + "'");
        }
        quality = *q;
    }
    std::string error;
    std::optional<nl::Picture> picture = ReadPicture(args[0], error);
    if (!picture) {
        return Fail(error);
    }
    // JPEG keeps no alpha: flatten over black so transparent corners stay dark, not random.
    Canvas c = FromPicture(*picture);
    // The colours are already multiplied by alpha, which is what blending over black gives, so
    // making the pixel opaque completes it: white at half opacity becomes mid grey.
    for (Rgba& p : c.px) {
        p.a = 1;
    }
    std::vector<uint8_t> bytes = ToPicture(c).EncodeJpeg(quality);
    if (bytes.empty()) {
        return Fail("cannot encode " + args[1]);
    }
    if (!WriteFile(args[1], bytes, error)) {
        return Fail(error);
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (args.empty()) {
        return Fail("no command given; see ninelines-frames --help");
    }
    std::string command = args[0];
    args.erase(args.begin());
    // Flags may stand anywhere after the command and must be taken out before the arguments are
    // counted below.
    bool rgba = TakeFlag(args, "--rgba");
    bool withStill = TakeFlag(args, "--with-still");
    // A flag that a command has no use for is refused rather than ignored: still rejects
    // --with-still, and jpeg rejects both flags. The counts tested here are what lets the commands
    // index args without checks of their own.
    if (command == "still" && args.size() == 2 && !withStill) {
        return Still(args, rgba);
    }
    if (command == "derive" && (args.size() == 4 || args.size() == 5)) {
        return Derive(args, withStill, rgba);
    }
    if (command == "jpeg" && (args.size() == 2 || args.size() == 3) && !withStill && !rgba) {
        return Jpeg(args);
    }
    return Fail("bad arguments for '" + command + "'; see ninelines-frames --help");
}
