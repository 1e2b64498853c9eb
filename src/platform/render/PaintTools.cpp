/*
 * Stateless conversions from scene values to what SDL can draw, written so that negative, huge or
 * not-a-number input ends in a defined result or a refusal.
 */
#include "platform/render/PaintTools.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/render/FontCache.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

Uint8 Channel(float v) {
    // The negated test also catches not-a-number, which would fail v <= 0 and reach the rounding.
    if (!(v > 0)) {
        return 0;
    }
    return v >= 1 ? 255 : static_cast<Uint8>(std::lround(v * 255.0f));
}

}  // namespace

SDL_Color PaintTools::ToSdl(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

Color PaintTools::Dimmed(Color c, float dim) {
    c.r *= dim;
    c.g *= dim;
    c.b *= dim;
    if (dim < 1) {
        // Transparency falls half as far as colour: a dim of 0.5 halves the channels but leaves
        // 0.75 of the alpha.
        c.a *= 0.5f + 0.5f * dim;
    }
    return c;
}

int PaintTools::PixelSize(float v) {
    if (!(v > 0)) {
        return FontCache::kMinPixelSize;
    }
    // Capped before rounding, since a huge float would not fit the integer.
    return FontCache::ClampSize(static_cast<int>(std::lround(std::min(v, 4096.0f))));
}

SDL_FRect PaintTools::Snapped(const SDL_Rect& src, SDL_FRect dst) {
    if (std::fabs(dst.w - static_cast<float>(src.w)) <= 1.0f &&
        std::fabs(dst.h - static_cast<float>(src.h)) <= 1.0f) {
        // Half the size difference moves the corner, keeping the centre: a 100 wide source at x
        // 10.3 and width 100.6 lands at x 11, width 100.
        return {std::round(dst.x + (dst.w - static_cast<float>(src.w)) * 0.5f),
                std::round(dst.y + (dst.h - static_cast<float>(src.h)) * 0.5f), static_cast<float>(src.w),
                static_cast<float>(src.h)};
    }
    return dst;
}

bool PaintTools::Drawable(float x, float y, float w, float h) {
    constexpr float kFar = 1e6f;
    // Comparisons with not-a-number are false, so such values are refused too.
    return std::fabs(x) < kFar && std::fabs(y) < kFar && w >= 0 && h >= 0 && w < kFar && h < kFar;
}

bool PaintTools::Overlaps(float ax, float ay, float aw, float ah, const ScreenRect& b) {
    // Strict comparisons: boxes that only share an edge do not overlap.
    return ax < b.x + b.w && b.x < ax + aw && ay < b.y + b.h && b.y < ay + ah;
}

ScreenRect PaintTools::CanvasBoxToScreen(const CanvasViewport& viewport, Vector2 min, Vector2 size) {
    const Vector2 topLeft = viewport.CanvasToScreen({min.x, min.y + size.y});
    return {topLeft.x, topLeft.y, size.x * viewport.scale, size.y * viewport.scale};
}

ScreenRect PaintTools::UiBox(const CanvasViewport& viewport, const Component& element, const WorldXform& xf) {
    // The same box as UiRect::CanvasMin/CanvasSize, from the transform of the walk.
    const UiRect* rect = element.Obj().GetComponent<UiRect>();
    if (!rect) {
        return {};
    }
    const float x0 = xf.position.x - rect->pivot.x * rect->size.x * xf.scale.x;
    const float x1 = xf.position.x + (1 - rect->pivot.x) * rect->size.x * xf.scale.x;
    const float y0 = xf.position.y - rect->pivot.y * rect->size.y * xf.scale.y;
    const float y1 = xf.position.y + (1 - rect->pivot.y) * rect->size.y * xf.scale.y;
    // A negative scale swaps the edges. Position 100, pivot 0.25, size 40 and scale -1 give 110
    // and 70, so the box starts at 70 and is 40 wide.
    return CanvasBoxToScreen(viewport, {std::min(x0, x1), std::min(y0, y1)},
                             {std::fabs(x1 - x0), std::fabs(y1 - y0)});
}

}  // namespace nl
