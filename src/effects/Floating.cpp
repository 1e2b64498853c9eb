#include "effects/Floating.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {

void Floating::OnFirstActive() {
    restHeight_ = GetObject()->WorldPosition().y;
}

void Floating::OnUpdate() {
    // The phase follows the clock, not the time this object has been alive, so several
    // floating objects made together bob together.
    Vector3 position = GetObject()->WorldPosition();
    position.y = restHeight_ + static_cast<float>(std::sin(Time::Now() * speed)) * floatStrength;
    GetObject()->SetWorldPosition(position);
}

}  // namespace nl
