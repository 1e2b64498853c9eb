#pragma once

#include <functional>

#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// Corrects the camera on its object once, at creation, so a scene laid out for the 800 x 480
// reference screen keeps its framing on another aspect ratio. All arithmetic is in single
// precision. The engine's cameras are orthographic, so the perspective rule is offered as
// arithmetic only; an orthographic camera gets its size changed.
class ResetFraming : public Component {
public:
    enum class CameraProjection { Perspective = 0, Orthographic = 1 };

    CameraProjection projection = CameraProjection::Perspective;
    Vector2 sizeOrigin{800, 480};  // the reference screen
    bool sameWidth = true;         // orthographic: keep the visible width, else the height rule
    // The size in pixels of the screen the camera draws into; empty: the letterboxed area of
    // the reference canvas on the current output (the input layer's viewport).
    std::function<Vector2()> screenSize;

    void OnCreate() override;

    // The vertical field of view (degrees) for a camera of `fov` on a screen of `aspect`.
    static float PerspectiveFov(float fov, float aspect);
    // The orthographic size for `size` on a `screen` (width, height) with these settings.
    static float OrthographicSize(float size, Vector2 sizeOrigin, Vector2 screen, bool sameWidth);
};

}  // namespace nl
