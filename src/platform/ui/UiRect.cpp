#include "platform/ui/UiRect.h"

#include <cmath>

#include "platform/core/SceneObject.h"

namespace nl {

Vector2 UiRect::CanvasSize() const {
    const Vector3 scale = Obj().WorldScale();
    return {size.x * std::fabs(scale.x), size.y * std::fabs(scale.y)};
}

Vector2 UiRect::CanvasMin() const {
    const Vector3 position = Obj().WorldPosition();
    const Vector3 scale = Obj().WorldScale();
    // The box spans from -pivot to 1 - pivot of its scaled size; a negative scale turns
    // that span around the pivot.
    const float x0 = position.x - pivot.x * size.x * scale.x;
    const float x1 = position.x + (1 - pivot.x) * size.x * scale.x;
    const float y0 = position.y - pivot.y * size.y * scale.y;
    const float y1 = position.y + (1 - pivot.y) * size.y * scale.y;
    return {std::fmin(x0, x1), std::fmin(y0, y1)};
}

bool UiRect::Contains(Vector2 canvasPoint) const {
    const Vector2 min = CanvasMin();
    const Vector2 extent = CanvasSize();
    return canvasPoint.x >= min.x && canvasPoint.x <= min.x + extent.x && canvasPoint.y >= min.y &&
           canvasPoint.y <= min.y + extent.y;
}

}  // namespace nl
