#pragma once

#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// The layout box of a canvas element. The element's position is its object's local
// position in canvas units: an 800 x 480 reference canvas, y up, origin at the centre (a
// portrait output shows a taller canvas of the same width, see CanvasViewport).
// `pivot` is the point of the box (0..1 per axis, (0, 0) = bottom-left) that sits at
// that position.
class UiRect : public Component {
public:
    static constexpr float kCanvasWidth = 800.0f;
    static constexpr float kCanvasHeight = 480.0f;

    Vector2 size{100, 30};
    Vector2 pivot{0.5f, 0.5f};
    // The texts in this box's subtree are drawn at their world scale, like their boxes (an
    // element enlarged by a layout); otherwise a text keeps its font size whatever the scale,
    // as a label in a panel shrinking shut does.
    bool scaleText = false;

    // Bottom-left corner and size of the box on the canvas, from the object's world
    // position and world scale (rotation is ignored; a negative scale mirrors the box in
    // place).
    Vector2 CanvasMin() const;
    Vector2 CanvasSize() const;
    // Whether a canvas point falls inside the box, edges included (hit testing).
    bool Contains(Vector2 canvasPoint) const;
};

}  // namespace nl
