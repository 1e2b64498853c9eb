#pragma once

#include <vector>

#include "platform/render/RenderItem.h"

struct SDL_Vertex;

namespace nl {

class TextPainter;
class TextureCache;

// Draws the user-interface widgets of the canvases in their UiRect boxes: images (sprite or
// plain colour, kept aspect, horizontal, vertical and radial fills), texts, and input fields
// with their placeholder and caret. A control held down looks pressed; one that does not
// take input looks dimmed.
class CanvasPainter {
public:
    CanvasPainter(TextureCache& textures, TextPainter& text);
    ~CanvasPainter();
    CanvasPainter(const CanvasPainter&) = delete;
    CanvasPainter& operator=(const CanvasPainter&) = delete;

    void DrawImage(const RenderItem& item, const PaintTarget& target);
    void DrawText(const RenderItem& item, const PaintTarget& target);
    void DrawInput(const RenderItem& item, const PaintTarget& target);

private:
    static void FillRect(SDL_Renderer* sdl, ScreenRect r, Color c);

    TextureCache& textures_;
    TextPainter& text_;
    std::vector<SDL_Vertex> vertices_;
};

}  // namespace nl
