#pragma once

#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// Hides whatever of its object's descendants falls outside a rectangle (the reel window
// hides the spare cells above and below it). On an object with a UiRect the rectangle is
// that box on the canvas; otherwise it is `size` world units (scaled by the object's world
// scale) around the object's world position moved by `center`. Nested clip rectangles
// intersect. The object's own drawing is clipped too.
class ClipRect : public Component {
public:
    Vector2 size{1, 1};
    Vector2 center;

    // Bottom-left corner and size in world units of the world-space rectangle.
    Vector2 WorldMin() const;
    Vector2 WorldSize() const;
};

}  // namespace nl
