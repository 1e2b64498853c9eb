#include "effects/rotation.h"

#include "platform/core/SceneObject.h"

namespace nl {
namespace {

constexpr const char* kStepCall = "Step";

}  // namespace

void rotation::OnFirstActive() {
    clickOn();
}

void rotation::OnDisable() {
    CancelInvoke(kStepCall);
}

void rotation::clickOn() {
    // Switching on twice must not stack a second repetition (and double the speed).
    CancelInvoke(kStepCall);
    Step();
    InvokeRepeating(kStepCall, kStepSeconds, kStepSeconds, [this] { Step(); });
}

void rotation::clickOff() {
    CancelInvoke(kStepCall);
}

void rotation::Step() {
    GetObject()->localEulerAngles += Vector3(xRotation, yRotation, zRotation);
}

}  // namespace nl
