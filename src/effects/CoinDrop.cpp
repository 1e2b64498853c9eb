/*
 * Shows a sprite and its title for a set time: ShowMotion turns both on and schedules the call
 * that turns them off. Without a cached renderer it returns before scheduling anything.
 */
#include "effects/CoinDrop.h"

namespace nl {
namespace {

constexpr const char* kEndCall = "EndMotion";

}  // namespace

void CoinDrop::OnFirstActive() {
    sr = Obj().GetComponent<SpriteRenderer>();
    animator = Obj().GetComponent<Animator>();
    DisplayFxTitle(false);
}

void CoinDrop::ShowMotion() {
    SpriteRenderer* r = sr.Get();
    if (!r) {
        return;
    }
    r->visible = true;
    if (Animator* a = animator.Get()) {
        a->Play(kDropState);
    }
    DisplayFxTitle(true);
    // A show during a show lasts its full time: the earlier end is dropped.
    CancelInvoke(kEndCall);
    Invoke(kEndCall, delayTime, [this] {
        StopMotion();
        DisplayFxTitle(false);
    });
}

// Leaves the title and the scheduled end alone, so a direct call hides only the sprite.
void CoinDrop::StopMotion() {
    if (SpriteRenderer* r = sr.Get()) {
        r->visible = false;
    }
    if (Animator* a = animator.Get()) {
        a->Play(kStopState);
    }
}

void CoinDrop::DisplayFxTitle(bool on) {
    if (SceneObject* title = fxTitleObject.Get()) {
        title->SetActive(on);
    }
}

}  // namespace nl
