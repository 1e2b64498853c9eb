/*
 * Maps between output pixels and canvas units for whatever shape the output has. Fit picks a
 * canvas size with CanvasFor, takes the scale at which the whole canvas fits and centres it; the
 * two conversions and the bounds test then read the stored corner, size and scale. An output with
 * no area leaves the scale at 0, which ScreenToCanvas guards against.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UiRect.h"

namespace nl {

Vector2 CanvasViewport::CanvasFor(int outputWidth, int outputHeight) {
    if (outputWidth <= 0 || outputHeight <= 0) {
        return {UiRect::kCanvasWidth, UiRect::kCanvasHeight};
    }
    const float aspect = static_cast<float>(outputWidth) / static_cast<float>(outputHeight);
    // Whole units, so that one output size always gives the same canvas.
    if (outputHeight <= outputWidth) {
        // 1920 x 1080 gives 480 * 1.778 = 853.3, so a canvas of 853 x 480; 1000 x 1000 gives 480,
        // raised to 800.
        return {
            std::round(std::clamp(UiRect::kCanvasHeight * aspect, UiRect::kCanvasWidth, kLandscapeMaxWidth)),
            UiRect::kCanvasHeight};
    }
    return {UiRect::kCanvasWidth,
            std::round(std::clamp(UiRect::kCanvasWidth / aspect, kPortraitMinHeight, kPortraitMaxHeight))};
}

CanvasViewport CanvasViewport::Fit(int outputWidth, int outputHeight) {
    CanvasViewport v;
    if (outputWidth <= 0 || outputHeight <= 0) {
        return v;
    }
    v.canvas = CanvasFor(outputWidth, outputHeight);
    const float sx = static_cast<float>(outputWidth) / v.canvas.x;
    const float sy = static_cast<float>(outputHeight) / v.canvas.y;
    // The smaller ratio keeps both sides inside the output: 1000 x 1000 shows 800 x 480 at
    // min(1.25, 2.08) = 1.25, so 1000 x 600 pixels with 200 above and below.
    v.scale = std::min(sx, sy);
    // Rounded to whole pixels so that the bars are crisp and the two sides equal within one.
    v.width = std::clamp(static_cast<int>(std::lround(v.canvas.x * v.scale)), 1, outputWidth);
    v.height = std::clamp(static_cast<int>(std::lround(v.canvas.y * v.scale)), 1, outputHeight);
    v.x = (outputWidth - v.width) / 2;
    v.y = (outputHeight - v.height) / 2;
    return v;
}

Vector2 CanvasViewport::CanvasToScreen(Vector2 p) const {
    return {static_cast<float>(x) + (p.x + canvas.x * 0.5f) * scale,
            static_cast<float>(y) + (canvas.y * 0.5f - p.y) * scale};
}

Vector2 CanvasViewport::ScreenToCanvas(Vector2 p) const {
    if (!(scale > 0)) {
        return {};
    }
    return {(p.x - static_cast<float>(x)) / scale - canvas.x * 0.5f,
            canvas.y * 0.5f - (p.y - static_cast<float>(y)) / scale};
}

bool CanvasViewport::ContainsScreenPoint(Vector2 p) const {
    return p.x >= static_cast<float>(x) && p.y >= static_cast<float>(y) &&
           p.x < static_cast<float>(x + width) && p.y < static_cast<float>(y + height);
}

}  // namespace nl
