/*
 * Derives a world-space rectangle from the object's transform, with WorldMin stepping back half of
 * WorldSize from the transformed centre.
 */
#include "platform/ui/ClipRect.h"

#include <cmath>

#include "platform/core/SceneObject.h"

namespace nl {

Vector2 ClipRect::WorldSize() const {
    const Vector3 scale = Obj().WorldScale();
    // A mirrored object has negative scale.
    return {std::fabs(size.x * scale.x), std::fabs(size.y * scale.y)};
}

Vector2 ClipRect::WorldMin() const {
    const Vector3 middle = Obj().TransformPoint({center.x, center.y, 0});
    const Vector2 extent = WorldSize();
    return {middle.x - extent.x * 0.5f, middle.y - extent.y * 0.5f};
}

}  // namespace nl
