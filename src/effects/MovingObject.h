#pragma once

#include <optional>

#include "effects/EffectNodeBase.h"
#include "platform/base/Math.h"

namespace nl {

// Moves its object every frame: a velocity in world space that an acceleration changes, a
// spin about the object's own axes, both scaled by a speed factor. It can keep the object
// unseen for a while after it appears (its sprite renderers, children included, are hidden).
class MovingObject : public EffectNodeBase {
public:
    Vector3 Velocity{};      // world units per second
    Vector3 Acceleration{};  // world units per second, per second
    Vector3 Rotation{};      // euler degrees per second
    float Speed = 1;
    std::optional<float> RenderDelay;  // pending while the object waits to be seen

    void OnUpdate() override;

    // Hides the object for `renderDelay` seconds; a delay of 0 or less (or not a number)
    // leaves it as it is.
    void SetRenderDelay(float renderDelay);

private:
    void SetVisible(bool visible);

    double _renderTime = 0;  // clock time at which the object shows
};

}  // namespace nl
