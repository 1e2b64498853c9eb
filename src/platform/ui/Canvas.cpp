/*
 * Converts between output pixels and canvas units. Fit derives the letterboxed rectangle and its
 * scale, and the two conversions are inverses built on them, with y flipped.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UiRect.h"

namespace nl {

CanvasViewport CanvasViewport::Fit(int outputWidth, int outputHeight) {
    CanvasViewport v;
    if (outputWidth <= 0 || outputHeight <= 0) {
        return v;
    }
    const float sx = static_cast<float>(outputWidth) / UiRect::kCanvasWidth;
    const float sy = static_cast<float>(outputHeight) / UiRect::kCanvasHeight;
    // The smaller ratio keeps both sides inside the output. For 1000 x 480 the ratios are 1.25 and
    // 1, so the area is 800 wide and x is 100.
    v.scale = std::min(sx, sy);
    // Rounded to whole pixels so that the bars are crisp and the two sides equal within one.
    v.width = std::clamp(static_cast<int>(std::lround(UiRect::kCanvasWidth * v.scale)), 1, outputWidth);
    v.height = std::clamp(static_cast<int>(std::lround(UiRect::kCanvasHeight * v.scale)), 1, outputHeight);
    v.x = (outputWidth - v.width) / 2;
    v.y = (outputHeight - v.height) / 2;
    return v;
}

Vector2 CanvasViewport::CanvasToScreen(Vector2 p) const {
    return {static_cast<float>(x) + (p.x + UiRect::kCanvasWidth * 0.5f) * scale,
            static_cast<float>(y) + (UiRect::kCanvasHeight * 0.5f - p.y) * scale};
}

Vector2 CanvasViewport::ScreenToCanvas(Vector2 p) const {
    // A viewport from an empty output has scale 0, so this avoids dividing by it.
    if (!(scale > 0)) {
        return {};
    }
    return {(p.x - static_cast<float>(x)) / scale - UiRect::kCanvasWidth * 0.5f,
            UiRect::kCanvasHeight * 0.5f - (p.y - static_cast<float>(y)) / scale};
}

bool CanvasViewport::ContainsScreenPoint(Vector2 p) const {
    // The right and bottom edges are excluded, as pixel x + width already belongs to the bar.
    return p.x >= static_cast<float>(x) && p.y >= static_cast<float>(y) &&
           p.x < static_cast<float>(x + width) && p.y < static_cast<float>(y + height);
}

}  // namespace nl
