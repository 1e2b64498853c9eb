#pragma once

#include "platform/base/Math.h"
#include "platform/render/RenderItem.h"

struct SDL_Color;
struct SDL_FRect;
struct SDL_Rect;

namespace nl {

// The small rules every painter follows: colours to SDL's bytes, the looks of a control
// that does not take input, pixel sizes of text, snapping near-exact copies to whole pixels,
// and which rectangles are worth drawing at all.
class PaintTools {
public:
    static SDL_Color ToSdl(Color c);
    // The colour of something inside a control that does not take input (dim < 1): darker
    // and more transparent.
    static Color Dimmed(Color c, float dim);
    // A pixel size from a float that may be anything a scene holds (huge, negative, not a
    // number).
    static int PixelSize(float v);
    // A destination within a pixel of the source's size is drawn at exactly that size on
    // whole pixels: a plain copy, where a rounding of the edges would make it a scaled one.
    static SDL_FRect Snapped(const SDL_Rect& src, SDL_FRect dst);
    // Screen rectangles far beyond any output (or not numbers at all) are not drawn: SDL turns
    // coordinates into integers, and values like these would not fit.
    static bool Drawable(float x, float y, float w, float h);
    static bool Overlaps(float ax, float ay, float aw, float ah, const ScreenRect& b);
    // A box of the canvas (bottom-left corner and size, in canvas units) on the output.
    static ScreenRect CanvasBoxToScreen(const CanvasViewport& viewport, Vector2 min, Vector2 size);
    // The box of an element's UiRect on the output, from the transform of the scene walk;
    // empty without a UiRect.
    static ScreenRect UiBox(const CanvasViewport& viewport, const Component& element, const WorldXform& xf);
};

}  // namespace nl
