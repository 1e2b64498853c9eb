#pragma once

#include <vector>

#include "platform/render/RenderItem.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace nl {

class TextureCache;

// Draws the world's sprites and lines through the frame's orthographic camera: an unrotated
// sprite as one (possibly mirrored) copy, a rotated or sheared one as two textured
// triangles, a line as quads of its width with round joints.
//
// Rotated sprites that follow one another in the draw order with the same texture, blend and
// clip are sent to SDL as one batch of triangles, in their order: the same pixels as one call
// each, and one draw call instead of hundreds on a graphics card. A batch is held until
// something else is drawn, so whoever draws anything else, changes the clip or reads the
// output calls Flush() first.
class WorldPainter {
public:
    explicit WorldPainter(TextureCache& textures);
    ~WorldPainter();
    WorldPainter(const WorldPainter&) = delete;
    WorldPainter& operator=(const WorldPainter&) = delete;

    void DrawSprite(const RenderItem& item, const PaintTarget& target);
    void DrawLine(const RenderItem& item, const PaintTarget& target);
    // Whether a sprite in this clip may join the batch being held (or start one).
    bool CanJoin(int clip) const { return batch_.texture == nullptr || batch_.clip == clip; }
    // Draws the batch being held, if any.
    void Flush();
    // Off: every rotated sprite is drawn by a call of its own (to compare the two).
    bool batching = true;

private:
    struct Batch {
        SDL_Texture* texture = nullptr;
        int clip = -1;
        SDL_Renderer* sdl = nullptr;
        RenderStats* stats = nullptr;
        std::vector<SDL_Vertex> vertices;  // four corners a sprite; kept between frames
        std::vector<int> indices;          // two triangles a sprite
    };

    TextureCache& textures_;
    std::vector<SDL_Vertex> vertices_;
    Batch batch_;
};

}  // namespace nl
