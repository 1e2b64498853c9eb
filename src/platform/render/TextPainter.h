#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/RenderItem.h"
#include "platform/ui/RichText.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace nl {

class FontCache;

// Text layout and drawing: styled runs wrapped at the width of their box, centred
// vertically, aligned per line, each run drawn from a texture rendered once in white and
// tinted per use. Text textures are kept while they are drawn and dropped when the fonts
// change.
class TextPainter {
public:
    explicit TextPainter(FontCache& fonts);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // The renderer and frame number of the frame being drawn.
    void BeginFrame(SDL_Renderer* sdl, uint64_t frame);
    // Lays out the runs in `box` (align: 0 left, 1 centre, 2 right) at `scale` output pixels
    // per point and draws them, dimmed by `dim`.
    void DrawRuns(const std::vector<RichText::Run>& runs, int fontSize, ScreenRect box, int align, float dim,
                  float scale);
    // True when the cache holds as many texts as it may.
    bool Full() const;
    // Drops the texts not drawn for a while (all but this frame's when full).
    void Sweep();
    void Drop();
    int Count() const { return static_cast<int>(texts_.size()); }

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        uint64_t lastUsed = 0;
    };

    Entry* TextTexture(const std::string& text, int pixelSize, bool bold, bool italic);

    FontCache& fonts_;
    SDL_Renderer* sdl_ = nullptr;
    uint64_t frame_ = 0;
    uint64_t fontGeneration_ = 0;
    std::unordered_map<std::string, Entry> texts_;
    std::string keyBuffer_;
};

}  // namespace nl
