#pragma once

#include "platform/core/Component.h"

namespace nl {

// Gives its object a random turn about the chosen axes each time it is enabled, so that
// particles made from one template do not all face the same way.
class randomParticleRotation : public Component {
public:
    bool x = false;
    bool y = false;
    bool z = false;

    void OnEnable() override;
};

}  // namespace nl
