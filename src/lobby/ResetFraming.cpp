/*
 * Adapts a camera's framing to the screen's aspect ratio. OnCreate rescales the orthographic size
 * in place from its current value, so running it twice would apply the correction twice; the two
 * static functions hold the arithmetic and touch no state.
 */
#include "lobby/ResetFraming.h"

#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/ui/Input.h"

namespace nl {

// At an aspect of 1.4 the angle comes back unchanged; wider screens narrow it, which keeps the
// horizontal extent constant.
float ResetFraming::PerspectiveFov(float fov, float aspect) {
    if (!(aspect > 0.0f)) {
        return fov;
    }
    return 2.0f * std::atan(std::tan(fov * 0.017453292f * 0.5f) / (aspect / 1.4f)) * 57.29578f;
}

float ResetFraming::OrthographicSize(float size, Vector2 origin, Vector2 screen, bool keepWidth) {
    // A zero-sized screen or reference has no aspect: the camera keeps its size.
    if (!(screen.x > 0.0f && screen.y > 0.0f && origin.x > 0.0f && origin.y > 0.0f)) {
        return size;
    }
    if (keepWidth) {
        // Size 5 for 800 x 480 on an 800 x 600 screen becomes 6.25, so the visible width stays
        // 16.67 units.
        return (2.0f * size) * origin.x / origin.y * screen.y / screen.x * 0.5f;
    }
    return (2.0f * size) * origin.y / origin.x * screen.x / screen.y * 0.5f;
}

void ResetFraming::OnCreate() {
    Camera* camera = GetObject()->GetComponent<Camera>();
    if (camera == nullptr || projection != CameraProjection::Orthographic) {
        return;
    }
    Vector2 screen;
    if (screenSize) {
        screen = screenSize();
    } else {
        const CanvasViewport& viewport = Input::Instance().Viewport();
        screen = {static_cast<float>(viewport.width), static_cast<float>(viewport.height)};
    }
    camera->orthographicSize = OrthographicSize(camera->orthographicSize, sizeOrigin, screen, sameWidth);
}

}  // namespace nl
