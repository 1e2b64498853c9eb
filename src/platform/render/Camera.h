#pragma once

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/ui/Canvas.h"

namespace nl {

// What an orthographic camera sees, and where that lands on the letterboxed output: the
// world point `center` sits at the middle of the viewport and `size` world units span half
// its height.
struct CameraView {
    Vector2 center;
    float size = 5;
    Color background{0.02f, 0.02f, 0.06f, 1};

    // Output pixels per world unit.
    float PixelsPerUnit(const CanvasViewport& viewport) const;
    Vector2 WorldToScreen(Vector3 world, const CanvasViewport& viewport) const;
    Vector3 ScreenToWorld(Vector2 screen, const CanvasViewport& viewport) const;
};

// An orthographic world camera: its object's world position is the centre of the view;
// `orthographicSize` world units span half the height of the reference screen. The first
// active camera of the scene draws the world; without one, the view of a default camera at
// the origin is used.
class Camera : public Component {
public:
    float orthographicSize = 5;
    Color backgroundColor{0.02f, 0.02f, 0.06f, 1};

    CameraView View() const;
};

}  // namespace nl
