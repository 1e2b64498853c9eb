#pragma once

#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// Where the reference canvas lands on an output of some pixel size: the largest rectangle of
// the canvas's aspect that fits, centred, with bars on the two other sides. An output at
// least as wide as tall shows the landscape canvas, 480 units tall and 800 to 1040 wide as the
// output's shape allows (the 800 x 480 reference, wider on a 16:9 screen or a phone held
// sideways); a taller one a portrait canvas 800 units wide whose height follows the output
// (1400 to 1800 units), so a phone held upright is filled from edge to edge.
struct CanvasViewport {
    static constexpr float kLandscapeMaxWidth = 1040.0f;
    static constexpr float kPortraitMinHeight = 1400.0f;
    static constexpr float kPortraitMaxHeight = 1800.0f;

    int x = 0;  // top-left corner of the letterboxed area, in output pixels
    int y = 0;
    int width = 0;
    int height = 0;
    float scale = 0;           // output pixels per canvas unit
    Vector2 canvas{800, 480};  // the reference canvas's size in canvas units

    bool Portrait() const { return canvas.y > canvas.x; }
    // The canvas an output of width x height pixels shows.
    static Vector2 CanvasFor(int outputWidth, int outputHeight);

    // Fits the reference canvas into an output of width x height pixels.
    static CanvasViewport Fit(int outputWidth, int outputHeight);

    // Canvas units (origin at the centre, y up) to output pixels (origin top-left, y down).
    Vector2 CanvasToScreen(Vector2 canvasPoint) const;
    Vector2 ScreenToCanvas(Vector2 screenPoint) const;
    bool ContainsScreenPoint(Vector2 screenPoint) const;
};

// Marks the root of a user-interface tree and the order it draws in among the world's
// sprites and lines: higher draws over lower, like a sprite's sorting order. A canvas
// nested inside another takes its subtree out of the outer one and draws it at its own
// order (a backdrop behind the world, say). A top-level object with a UiRect and no
// Canvas draws as a canvas of kDefaultOrder, so plain scene set-ups need nothing extra.
class Canvas : public Component {
public:
    // Over every world sprite of an ordinary scene.
    static constexpr int kDefaultOrder = 1000;

    int sortingOrder = kDefaultOrder;
};

}  // namespace nl
