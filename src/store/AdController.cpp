/*
 * Keeps one ad controller alive across scenes and routes the end of a rewarded video to the
 * callback registered last. ShowReward stores the callback and starts the provider, whose answer
 * comes back through CallbackSuccessReward; showing_ keeps a second video from starting meanwhile.
 */
#include "store/AdController.h"

#include <utility>

#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {

AdController* AdController::Instance = nullptr;

void AdController::OnCreate() {
    if (Instance != nullptr && Instance != this) {
        Destroy(GetObject());
        return;
    }
    Instance = this;
    if (Engine* engine = Engine::Current()) {
        engine->KeepAcrossScenes(GetObject());
    }
}

void AdController::OnDestroy() {
    // A duplicate removed in OnCreate passes through here as well; the check keeps it from
    // clearing the pointer to the survivor.
    if (Instance == this) {
        Instance = nullptr;
    }
}

void AdController::RequestReward(bool autoshow, Result callback) {
    autoshowReward = autoshow;
    callbackAction = std::move(callback);
}

void AdController::ShowReward(Result callback) {
    callbackAction = std::move(callback);
    if (rewardedProvider && !showing_) {
        showing_ = true;
        rewardedProvider(Bind(this, [](AdController& ads, bool watched) {
            // Lowered before the callback runs, so that the callback can itself start another
            // video.
            ads.showing_ = false;
            ads.CallbackSuccessReward(watched);
        }));
    }
}

void AdController::CallbackLoadedReward() {
    if (autoshowReward) {
        callbackAction = nullptr;
    }
}

void AdController::CallbackSuccessReward(bool st) {
    // Taken before it is called: a second report of the same video finds nothing to pay.
    Result callback = std::move(callbackAction);
    callbackAction = nullptr;
    if (callback) {
        callback(st);
    }
}

}  // namespace nl
