#pragma once

#include "platform/core/Component.h"

namespace nl {

// Bobs its object up and down about the height it had when it first became active.
class Floating : public Component {
public:
    float floatStrength = 1.0f;  // height of the bob
    float speed = 1.0f;          // radians per second

    void OnFirstActive() override;
    void OnUpdate() override;

private:
    float restHeight_ = 0;
};

}  // namespace nl
