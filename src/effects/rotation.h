#pragma once

#include "platform/core/Component.h"

namespace nl {

// Turns its object by a fixed step about 60 times a second while switched on.
class rotation : public Component {
public:
    // Degrees added to the local euler angles per step.
    float xRotation = 0;
    float yRotation = 0;
    float zRotation = 0;

    static constexpr double kStepSeconds = 0.0167;

    void OnFirstActive() override;
    void OnDisable() override;

    void clickOn();
    void clickOff();

private:
    void Step();
};

}  // namespace nl
