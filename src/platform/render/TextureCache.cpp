#include "platform/render/TextureCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/assets/Sprite.h"

namespace nl {

namespace {

// Textures are kept in the layout of the output surfaces, so the software renderer copies
// them with its fastest blitters.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_ARGB8888;
// How long a resampled picture and a picture texture are kept unused.
constexpr uint64_t kVariantFrames = 300;
constexpr uint64_t kTextureFrames = 1800;
// When a picture already has this many copies, the one drawn longest ago makes way for a new one.
constexpr int kMaxVariantsPerPicture = 4;
// The limit applies to the whole scaled picture, not just to the part a sprite shows.
constexpr int kMaxVariantSide = 4096;

struct Tap {
    int index;
    float weight;
};
using Taps = std::vector<std::vector<Tap>>;

bool Opaque(const Picture& picture) {
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != 255) {
            return false;
        }
    }
    return true;
}

// Resample's filter for a picture without transparency (a background, say), in fixed point:
// nothing to premultiply, and whole numbers, so a full-screen picture is resampled within a
// frame's time. Weights are 14-bit; the pass between the two keeps 8 bits of fraction.
Picture ResampleOpaque(const Picture& src, int dw, int dh, const Taps& xs, const Taps& ys) {
    struct FixedTaps {
        std::vector<int> first, count;  // per destination index: taps [first, first + count)
        std::vector<int> index, weight;
    };
    auto fixed = [](const Taps& taps) {
        FixedTaps f;
        for (const auto& list : taps) {
            f.first.push_back(static_cast<int>(f.index.size()));
            f.count.push_back(static_cast<int>(list.size()));
            int left = 1 << 14;
            for (size_t k = 0; k < list.size(); ++k) {
                // The last tap takes what rounding left, so every pixel's weights sum to 1.
                const int w =
                    k + 1 == list.size() ? left : static_cast<int>(std::lround(list[k].weight * 16384.0f));
                left -= w;
                f.index.push_back(list[k].index);
                f.weight.push_back(w);
            }
        }
        return f;
    };
    const FixedTaps fx = fixed(xs);
    const FixedTaps fy = fixed(ys);
    std::vector<uint16_t> rows(static_cast<size_t>(src.height) * static_cast<size_t>(dw) * 3);
    const bool sameWidth = dw == src.width;
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(src.width) * 4;
        uint16_t* out = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 3;
        if (sameWidth) {  // nothing to filter along the row
            for (int x = 0; x < dw; ++x, in += 4, out += 3) {
                out[0] = static_cast<uint16_t>(in[0] << 8);
                out[1] = static_cast<uint16_t>(in[1] << 8);
                out[2] = static_cast<uint16_t>(in[2] << 8);
            }
            continue;
        }
        for (int x = 0; x < dw; ++x) {
            int r = 0, g = 0, b = 0;
            const int end = fx.first[static_cast<size_t>(x)] + fx.count[static_cast<size_t>(x)];
            for (int t = fx.first[static_cast<size_t>(x)]; t < end; ++t) {
                const uint8_t* p = in + static_cast<size_t>(fx.index[static_cast<size_t>(t)]) * 4;
                const int w = fx.weight[static_cast<size_t>(t)];
                r += p[0] * w;
                g += p[1] * w;
                b += p[2] * w;
            }
            out[0] = static_cast<uint16_t>(std::clamp((r + 32) >> 6, 0, 65535));
            out[1] = static_cast<uint16_t>(std::clamp((g + 32) >> 6, 0, 65535));
            out[2] = static_cast<uint16_t>(std::clamp((b + 32) >> 6, 0, 65535));
            out += 3;
        }
    }
    // Rows next: every pixel of a destination row takes the same source rows with the same
    // weights, so each source row is added in whole (a loop the compiler vectorises).
    Picture result(dw, dh);
    const size_t stride = static_cast<size_t>(dw) * 3;
    std::vector<int> sum(stride);
    for (int y = 0; y < dh; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const int first = fy.first[static_cast<size_t>(y)];
        const int end = first + fy.count[static_cast<size_t>(y)];
        for (int t = first; t < end; ++t) {
            const uint16_t* p = rows.data() + static_cast<size_t>(fy.index[static_cast<size_t>(t)]) * stride;
            const int w = fy.weight[static_cast<size_t>(t)];
            for (size_t i = 0; i < stride; ++i) {
                sum[i] += p[i] * w;
            }
        }
        uint8_t* out = result.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
        for (size_t i = 0; i < stride; i += 3) {
            out[0] = static_cast<uint8_t>(std::clamp((sum[i] + (1 << 21)) >> 22, 0, 255));
            out[1] = static_cast<uint8_t>(std::clamp((sum[i + 1] + (1 << 21)) >> 22, 0, 255));
            out[2] = static_cast<uint8_t>(std::clamp((sum[i + 2] + (1 << 21)) >> 22, 0, 255));
            out[3] = 255;
            out += 4;
        }
    }
    return result;
}

// A picture resampled to another size with a tent filter as wide as the scale (a box-like
// average when shrinking, linear interpolation when growing), in premultiplied alpha so
// transparent pixels do not bleed dark fringes into the edges.
Picture Resample(const Picture& src, int dw, int dh) {
    auto taps = [](int srcSize, int dstSize) {
        Taps out(static_cast<size_t>(dstSize));
        const double scale = static_cast<double>(srcSize) / dstSize;
        const double support = std::max(1.0, scale);
        for (int i = 0; i < dstSize; ++i) {
            const double centre = (i + 0.5) * scale - 0.5;
            const int first = static_cast<int>(std::floor(centre - support)) + 1;
            const int last = static_cast<int>(std::ceil(centre + support)) - 1;
            double total = 0;
            auto& list = out[static_cast<size_t>(i)];
            for (int s = first; s <= last; ++s) {
                const double w = 1.0 - std::fabs(s - centre) / support;
                if (w > 0) {
                    list.push_back({std::clamp(s, 0, srcSize - 1), static_cast<float>(w)});
                    total += w;
                }
            }
            if (list.empty()) {
                list.push_back({std::clamp(static_cast<int>(std::lround(centre)), 0, srcSize - 1), 1.0f});
                total = 1;
            }
            for (Tap& t : list) {
                t.weight = static_cast<float>(t.weight / total);
            }
        }
        return out;
    };
    const auto xs = taps(src.width, dw);
    const auto ys = taps(src.height, dh);
    if (Opaque(src)) {
        return ResampleOpaque(src, dw, dh, xs, ys);
    }

    // Rows first: src.height rows of dw premultiplied pixels.
    std::vector<float> rows(static_cast<size_t>(src.height) * static_cast<size_t>(dw) * 4);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(src.width) * 4;
        float* out = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
        for (int x = 0; x < dw; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (const Tap& t : xs[static_cast<size_t>(x)]) {
                const uint8_t* p = in + static_cast<size_t>(t.index) * 4;
                const float pa = p[3] * (1.0f / 255.0f) * t.weight;
                r += p[0] * pa;
                g += p[1] * pa;
                b += p[2] * pa;
                a += p[3] * t.weight;
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
            out += 4;
        }
    }
    Picture result(dw, dh);
    for (int y = 0; y < dh; ++y) {
        uint8_t* out = result.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
        for (int x = 0; x < dw; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (const Tap& t : ys[static_cast<size_t>(y)]) {
                const float* p =
                    rows.data() +
                    (static_cast<size_t>(t.index) * static_cast<size_t>(dw) + static_cast<size_t>(x)) * 4;
                r += p[0] * t.weight;
                g += p[1] * t.weight;
                b += p[2] * t.weight;
                a += p[3] * t.weight;
            }
            if (a > 0.5f) {
                const float k = 255.0f / a;
                out[0] = static_cast<uint8_t>(std::clamp(r * k + 0.5f, 0.0f, 255.0f));
                out[1] = static_cast<uint8_t>(std::clamp(g * k + 0.5f, 0.0f, 255.0f));
                out[2] = static_cast<uint8_t>(std::clamp(b * k + 0.5f, 0.0f, 255.0f));
                out[3] = static_cast<uint8_t>(std::clamp(a + 0.5f, 0.0f, 255.0f));
            } else {
                out[0] = out[1] = out[2] = out[3] = 0;
            }
            out += 4;
        }
    }
    return result;
}

// A texture holding the picture's pixels; nullptr when the renderer cannot make one.
SDL_Texture* Upload(SDL_Renderer* renderer, const Picture& picture, bool* opaque) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, kTextureFormat, SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
    if (!texture) {
        return nullptr;
    }
    // Both formats use four bytes per pixel, so the buffer size and the row pitch are the same on
    // both sides.
    std::vector<uint8_t> converted(picture.rgba.size());
    SDL_ConvertPixels(picture.width, picture.height, SDL_PIXELFORMAT_RGBA32, picture.rgba.data(),
                      picture.width * 4, kTextureFormat, converted.data(), picture.width * 4);
    SDL_UpdateTexture(texture, nullptr, converted.data(), picture.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // A single pixel with alpha below 255 is enough to make the picture not opaque. The flag is
    // written only when a texture was made.
    bool allOpaque = true;
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        if (picture.rgba[i] != 255) {
            allOpaque = false;
            break;
        }
    }
    *opaque = allOpaque;
    return texture;
}

}  // namespace

// Width and height get different multipliers so that 100 x 200 and 200 x 100 copies of one picture
// do not hash alike by design.
size_t TextureCache::VariantHash::operator()(const VariantKey& k) const {
    const size_t h = std::hash<const void*>()(k.picture);
    return h ^ (static_cast<size_t>(k.width) * 73856093u) ^ (static_cast<size_t>(k.height) * 19349663u);
}

TextureCache::~TextureCache() {
    Drop();
}

void TextureCache::OnDestroy(std::function<void(SDL_Texture*)> hook) {
    onDestroy_ = std::move(hook);
}

// The hook runs while the texture is still valid, so its owner can finish with or forget the
// pointer. New code that removes entries should go through here too.
void TextureCache::Destroy(SDL_Texture* texture) {
    if (onDestroy_) {
        onDestroy_(texture);
    }
    SDL_DestroyTexture(texture);
}

void TextureCache::BeginFrame(SDL_Renderer* sdl, uint64_t frame, bool resample) {
    sdl_ = sdl;
    frame_ = frame;
    resample_ = resample;
}

// Must run while the SDL renderer that made the textures is alive. The pending sizes are forgotten
// as well, so copies have to earn their place again.
void TextureCache::Drop() {
    for (auto& [key, e] : textures_) {
        Destroy(e.texture);
    }
    textures_.clear();
    for (auto& [key, e] : variants_) {
        Destroy(e.texture);
    }
    variants_.clear();
    wanted_.clear();
}

// Finds or uploads the full-size texture. The byte count must match width x height x 4, because
// Upload reads that many bytes. A hit is not compared with the pixels, so a picture changed in
// place would keep its old texture.
TextureCache::Entry* TextureCache::PictureTexture(const std::shared_ptr<const Picture>& picture) {
    if (!picture || picture->Empty() ||
        picture->rgba.size() !=
            static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4) {
        return nullptr;
    }
    auto it = textures_.find(picture.get());
    if (it != textures_.end()) {
        if (!it->second.owner.expired()) {
            it->second.lastUsed = frame_;
            return &it->second;
        }
        // A new picture at the address of one that is gone.
        Destroy(it->second.texture);
        textures_.erase(it);
    }
    Entry entry;
    entry.texture = Upload(sdl_, *picture, &entry.opaque);
    if (!entry.texture) {
        return nullptr;
    }
    entry.owner = picture;
    entry.width = picture->width;
    entry.height = picture->height;
    entry.lastUsed = frame_;
    return &textures_.emplace(picture.get(), entry).first->second;
}

// Chooses what to draw a sprite from. A null entry means there is no texture at all; otherwise the
// full-size texture with the sprite's own rectangle is the fallback on each early return below.
TextureCache::Source TextureCache::SpriteSource(const Sprite& sprite, float dstW, float dstH) {
    Source source;
    source.entry = PictureTexture(sprite.picture);
    if (!source.entry) {
        return source;
    }
    const Picture& picture = *sprite.picture;
    // A rectangle with no width or height counts as 1, which keeps the divisions below defined.
    const float rw = static_cast<float>(std::max(sprite.rectWidth, 1));
    const float rh = static_cast<float>(std::max(sprite.rectHeight, 1));
    source.rect = {static_cast<float>(sprite.rectX), static_cast<float>(sprite.rectY), rw, rh};
    if (!resample_) {
        return source;
    }
    // The whole picture at the scale this sprite is drawn at.
    const float fw = dstW * static_cast<float>(picture.width) / rw;
    // A 50 x 50 part of a 200 x 100 picture drawn at 100 x 100 asks for a copy of 400 x 200.
    const float fh = dstH * static_cast<float>(picture.height) / rh;
    // Checked as floats first: a sprite scaled to no size, to something huge or to a size
    // that is not a number gets no copy.
    if (!(fw >= 1 && fh >= 1 && fw <= kMaxVariantSide && fh <= kMaxVariantSide)) {
        return source;
    }
    // Rounding to int has a defined result only because the range was checked first.
    const int vw = static_cast<int>(std::lround(fw));
    const int vh = static_cast<int>(std::lround(fh));
    // Within one pixel of the original a copy gains little: a picture 200 wide is used as it is at
    // 201 and gets a copy at 202, unless the resulting size is out of range.
    if (std::abs(vw - picture.width) <= 1 && std::abs(vh - picture.height) <= 1) {
        return source;
    }
    // Sprites cut from the same picture and drawn at the same scale share one copy.
    const VariantKey key{&picture, vw, vh};
    auto it = variants_.find(key);
    // The address may now belong to a new picture, so a copy whose owner is gone must not be
    // reused.
    if (it != variants_.end() && it->second.owner.expired()) {
        Destroy(it->second.texture);
        variants_.erase(it);
        it = variants_.end();
    }
    if (it == variants_.end()) {
        // Only a size that holds for two frames in a row is worth a copy: a sprite that is
        // growing or shrinking would otherwise make one per frame.
        auto seen = wanted_.find(key);
        // A size first seen in frame 10 gets its copy in frame 11. If it is next seen in frame 13,
        // the date moves to 13 and the wait starts again; a second sprite asking within the same
        // frame changes nothing.
        if (seen == wanted_.end() || seen->second + 1 != frame_) {
            if (seen == wanted_.end()) {
                wanted_.emplace(key, frame_);
            } else if (seen->second != frame_) {
                seen->second = frame_;
            }
            return source;
        }
        wanted_.erase(seen);
        int count = 0;
        auto oldest = variants_.end();
        for (auto v = variants_.begin(); v != variants_.end(); ++v) {
            if (v->first.picture == &picture) {
                ++count;
                if (oldest == variants_.end() || v->second.lastUsed < oldest->second.lastUsed) {
                    oldest = v;
                }
            }
        }
        if (count >= kMaxVariantsPerPicture && oldest != variants_.end()) {
            Destroy(oldest->second.texture);
            variants_.erase(oldest);
        }
        Entry entry;
        const Picture scaled = Resample(picture, vw, vh);
        entry.texture = Upload(sdl_, scaled, &entry.opaque);
        if (!entry.texture) {
            return source;
        }
        // The owner is the source picture, not the temporary scaled one, so the copy lives as long
        // as its source does.
        entry.owner = sprite.picture;
        entry.width = vw;
        entry.height = vh;
        it = variants_.emplace(key, entry).first;
    }
    it->second.lastUsed = frame_;
    // Uses the rounded size of the copy rather than the exact scale, so the rectangle fits the
    // copy's pixels. In the 400 x 200 copy of a 200 x 100 picture, a rectangle at x 50, 50 wide,
    // moves to x 100, 100 wide.
    const float sx = static_cast<float>(vw) / static_cast<float>(picture.width);
    const float sy = static_cast<float>(vh) / static_cast<float>(picture.height);
    source.entry = &it->second;
    source.rect = {source.rect.x * sx, source.rect.y * sy, source.rect.w * sx, source.rect.h * sy};
    return source;
}

void TextureCache::Sweep() {
    // A picture that is gone, or one not drawn for `frames`, gives its texture back.
    auto sweep = [this](auto& entries, uint64_t frames) {
        // A copy last drawn in frame 100 is kept through frame 400 and goes in the first sweep
        // after it, or sooner if its picture is gone.
        std::erase_if(entries, [this, frames](const auto& item) {
            const Entry& e = item.second;
            if (!e.owner.expired() && e.lastUsed + frames >= frame_) {
                return false;
            }
            Destroy(e.texture);
            return true;
        });
    };
    sweep(variants_, kVariantFrames);
    sweep(textures_, kTextureFrames);
    // A size last asked for before the previous frame can no longer complete two frames in a row,
    // so its record is of no use.
    std::erase_if(wanted_, [this](const auto& w) { return w.second + 1 < frame_; });
}

}  // namespace nl
