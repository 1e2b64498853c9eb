#include "effects/randomParticleRotation.h"

#include "platform/base/Random.h"
#include "platform/core/SceneObject.h"

namespace nl {

void randomParticleRotation::OnEnable() {
    // One draw per chosen axis, in the order x, y, z.
    Vector3& angles = GetObject()->localEulerAngles;
    if (x) {
        angles.x += Random::Range(0.0f, 1.0f) * 360.0f;
    }
    if (y) {
        angles.y += Random::Range(0.0f, 1.0f) * 360.0f;
    }
    if (z) {
        angles.z += Random::Range(0.0f, 1.0f) * 360.0f;
    }
}

}  // namespace nl
