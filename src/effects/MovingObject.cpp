/*
 * Each frame takes one step of motion and then ends a pending render delay once the clock reaches
 * the time SetRenderDelay stored.
 */
#include "effects/MovingObject.h"

#include "platform/core/Engine.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {

void MovingObject::OnUpdate() {
    const float dt = static_cast<float>(Time::DeltaTime());
    SceneObject* o = Transform();
    const float step = dt * Speed;
    o->SetWorldPosition(o->WorldPosition() + Velocity * step);
    o->localEulerAngles += Rotation * step;
    // Changed after the move, so this frame still travels at the old velocity. Speed scales this
    // too: at 2, velocity builds twice as fast.
    Velocity += Acceleration * step;
    if (RenderDelay && Time::Now() >= _renderTime) {
        SetVisible(true);
        RenderDelay.reset();
    }
}

void MovingObject::SetRenderDelay(float renderDelay) {
    if (!(renderDelay > 0)) {
        return;
    }
    SetVisible(false);
    RenderDelay = renderDelay;
    _renderTime = Time::Now() + static_cast<double>(renderDelay);
}

void MovingObject::SetVisible(bool visible) {
    for (SpriteRenderer* r : Transform()->GetComponentsInChildren<SpriteRenderer>(true)) {
        r->visible = visible;
    }
}

}  // namespace nl
