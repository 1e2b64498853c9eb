#pragma once

#include <vector>

#include "platform/render/RenderItem.h"

struct SDL_Vertex;

namespace nl {

class TextureCache;

// Draws the world's sprites and lines through the frame's orthographic camera: an unrotated
// sprite as one (possibly mirrored) copy, a rotated or sheared one as two textured
// triangles, a line as quads of its width with round joints.
class WorldPainter {
public:
    explicit WorldPainter(TextureCache& textures);
    ~WorldPainter();
    WorldPainter(const WorldPainter&) = delete;
    WorldPainter& operator=(const WorldPainter&) = delete;

    void DrawSprite(const RenderItem& item, const PaintTarget& target);
    void DrawLine(const RenderItem& item, const PaintTarget& target);

private:
    TextureCache& textures_;
    std::vector<SDL_Vertex> vertices_;
};

}  // namespace nl
