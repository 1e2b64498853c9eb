#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {

// A one-shot coin-drop animation with a title effect: shown on demand for delayTime
// seconds through its own animator's "CoinDrop" state, ended by its "Stop" state.
class CoinDrop : public Component {
public:
    static constexpr const char* kDropState = "CoinDrop";
    static constexpr const char* kStopState = "Stop";

    float delayTime = 1;  // seconds the animation shows
    Ref<SpriteRenderer> sr;
    Ref<Animator> animator;
    Ref<SceneObject> fxTitleObject;

    void OnFirstActive() override;

    void ShowMotion();
    void StopMotion();
    void DisplayFxTitle(bool on);
};

}  // namespace nl
