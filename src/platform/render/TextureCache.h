#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/base/Picture.h"
#include "platform/render/RenderItem.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace nl {

class Sprite;

// The textures of pictures, uploaded once and kept while their picture lives and is drawn,
// and resampled copies of pictures drawn at another size than their own for more than one
// frame: smooth edges even on the software renderer, and a plain copy to draw.
class TextureCache {
public:
    struct Entry {
        std::weak_ptr<const Picture> owner;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        bool opaque = false;
        uint64_t lastUsed = 0;
    };
    // A texture to draw with and the part of it that holds the sprite.
    struct Source {
        Entry* entry = nullptr;
        ScreenRect rect;
    };

    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The renderer and frame number textures are made with and marked used at from now on;
    // `resample` allows resampled copies.
    void BeginFrame(SDL_Renderer* sdl, uint64_t frame, bool resample);
    Entry* PictureTexture(const std::shared_ptr<const Picture>& picture);
    // The texture to draw `sprite` with at a destination of dstW x dstH pixels.
    Source SpriteSource(const Sprite& sprite, float dstW, float dstH);
    // Drops what is gone or has not been drawn for a while.
    void Sweep();
    // Drops everything (the renderer changes or goes).
    void Drop();
    int Count() const { return static_cast<int>(textures_.size() + variants_.size()); }
    // Called with every texture just before it is destroyed, also in the middle of a frame
    // (a picture gets a resampled copy in place of its oldest one): whoever holds draws
    // that use it sends them first.
    void OnDestroy(std::function<void(SDL_Texture*)> hook);

private:
    void Destroy(SDL_Texture* texture);

    struct VariantKey {
        const Picture* picture;
        int width;
        int height;
        bool operator==(const VariantKey&) const = default;
    };
    struct VariantHash {
        size_t operator()(const VariantKey& k) const;
    };

    SDL_Renderer* sdl_ = nullptr;
    uint64_t frame_ = 0;
    bool resample_ = true;
    std::unordered_map<const Picture*, Entry> textures_;
    std::unordered_map<VariantKey, Entry, VariantHash> variants_;
    std::unordered_map<VariantKey, uint64_t, VariantHash> wanted_;  // variant sizes asked for, by frame
    std::function<void(SDL_Texture*)> onDestroy_;
};

}  // namespace nl
