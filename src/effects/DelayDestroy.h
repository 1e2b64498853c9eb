#pragma once

#include "platform/core/Component.h"

namespace nl {

// Removes its object a fixed time after the object first becomes active.
class DelayDestroy : public Component {
public:
    float delayTime = 2.0f;  // seconds

    void OnFirstActive() override;
};

}  // namespace nl
