/*
 * Converts between world units and output pixels for an orthographic view. Both directions rest on
 * PixelsPerUnit, and Camera::View takes a snapshot of the object's position and settings to
 * convert with.
 */
#include "platform/render/Camera.h"

#include "platform/core/SceneObject.h"

namespace nl {

// The size covers half the height: 1000 pixels at size 5 give 1000 / 10 = 100 pixels per unit.
float CameraView::PixelsPerUnit(const CanvasViewport& viewport) const {
    // A camera of no size would divide by zero; it sees nothing instead.
    if (!(size > 0)) {
        return 0;
    }
    return static_cast<float>(viewport.height) / (2.0f * size);
}

// World y points up and screen y down, hence the minus. In an 800 by 1000 viewport at the origin,
// with size 5 and centre (0, 0), the point (1, 2) lands on (500, 300).
Vector2 CameraView::WorldToScreen(Vector3 world, const CanvasViewport& viewport) const {
    const float ppu = PixelsPerUnit(viewport);
    return {static_cast<float>(viewport.x) + static_cast<float>(viewport.width) * 0.5f +
                (world.x - center.x) * ppu,
            static_cast<float>(viewport.y) + static_cast<float>(viewport.height) * 0.5f -
                (world.y - center.y) * ppu};
}

Vector3 CameraView::ScreenToWorld(Vector2 screen, const CanvasViewport& viewport) const {
    const float ppu = PixelsPerUnit(viewport);
    // With no scale there is nothing to invert, so every pixel maps to the centre.
    if (!(ppu > 0)) {
        return {center.x, center.y, 0};
    }
    return {
        center.x +
            (screen.x - static_cast<float>(viewport.x) - static_cast<float>(viewport.width) * 0.5f) / ppu,
        center.y -
            (screen.y - static_cast<float>(viewport.y) - static_cast<float>(viewport.height) * 0.5f) / ppu,
        0};
}

CameraView Camera::View() const {
    CameraView view;
    const Vector3 p = Obj().WorldPosition();
    view.center = {p.x, p.y};
    view.size = orthographicSize;
    view.background = backgroundColor;
    return view;
}

}  // namespace nl
