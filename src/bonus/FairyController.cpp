/*
 * Keeps the fairy's moods going on a timer and runs the turns, sounds and effects of both
 * characters. OnCreate schedules the first mood; RandomState acts on its draw or not and schedules
 * the next, so the chain renews itself. Later steps are named Invoke calls whose delays set their
 * order. WirzadMoveOut switches wirzarState, which holds the moods back while the wizard is in.
 */
#include "bonus/FairyController.h"

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/core/Bind.h"
#include "platform/core/Tween.h"
#include "platform/system/Device.h"

namespace nl {

FairyController* FairyController::Instance = nullptr;

void FairyController::OnCreate() {
    Instance = this;
    // Seeded before ScheduleMood, which already draws the first delay.
    own_.Seed(static_cast<uint64_t>(std::llround(Device::NowUtc() * 1000)));
    fairyState = FairyState::OnLeft;
    ScheduleMood();
    HideFxSpell();
}

void FairyController::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

RandomSource& FairyController::Draws() {
    return random ? *random : own_;
}

Animator* FairyController::Character(size_t index) const {
    return index < animator.size() ? animator[index].Get() : nullptr;
}

void FairyController::ScheduleMood() {
    Invoke("RandomState", Draws().NextFloat(5, 10), Bind(this, &FairyController::RandomState));
}

void FairyController::RandomState() {
    if (wirzarState) {
        // About one draw in ten casts a spell and three in ten cheer, split evenly between two
        // triggers; the rest do nothing.
        const float v = Draws().NextFloat(0, 1);
        if (v > 0.1f && v <= 0.2f) {
            ChangeStateAtk();
        } else if (v > 0.2f && v <= 0.5f) {
            const float w = Draws().NextFloat(0, 1);
            if (Animator* fairy = Character(0)) {
                fairy->SetTrigger(w <= 0.5f ? "cheer1" : "cherr2");
            }
        }
    }
    // Reached whatever was drawn, and also while the wizard is in; without it the moods would stop
    // for good.
    ScheduleMood();
}

void FairyController::ChangeStateAtk() {
    CancelInvoke("ResetPos");
    // The delays decide the order, not the lines: the effect shows after 1 second, the sound
    // follows at 1.5.
    Invoke("SoundAtk", 1.5, Bind(this, &FairyController::SoundAtk));
    if (Animator* fairy = Character(0)) {
        fairy->SetTrigger("ohoh");
    }
    Invoke("FXSpell", 1, Bind(this, &FairyController::FXSpell));
    Invoke("ResetPos", 3, Bind(this, &FairyController::ResetPos));
}

void FairyController::WirzadMoveOut(bool isOut) {
    wirzarState = isOut;
    if (Animator* wizard = Character(1)) {
        SceneObject* o = wizard->GetObject();
        if (isOut) {
            Tween::ScaleTo(o, {0, 0, 0}, 0.5).SetEase(Ease::InSine);
        } else {
            Tween::ScaleTo(o, {1, 1, 1}, speed).SetEase(Ease::InOutBounce);
        }
    }
    FXSpell();
}

void FairyController::WirzadCastSpell() {
    if (Animator* wizard = Character(1)) {
        wizard->SetTrigger("cheer1");
    }
}

void FairyController::FXSpell() {
    if (SceneObject* fx = efSpell.Get()) {
        fx->SetActive(true);
        Invoke("HideFxSpell", 7, Bind(this, &FairyController::HideFxSpell));
    }
}

void FairyController::HideFxSpell() {
    if (SceneObject* fx = efSpell.Get()) {
        fx->SetActive(false);
    }
}

void FairyController::SoundAtk() {
    if (clipaction.size() > 1 && clipaction[1]) {
        AudioSource::PlayClipAtPoint(clipaction[1], Vector3{}, 1.0f);
    }
}

void FairyController::TurnTo(Vector3 euler, FairyState state) {
    if (Animator* fairy = Character(0)) {
        Ref<Animator> ref(fairy);
        Tween::RotateTo(fairy->GetObject(), euler, 1).SetEase(Ease::Linear).OnComplete([ref] {
            if (Animator* a = ref.Get()) {
                a->SetTrigger("idle");
            }
        });
    }
    // Set as soon as the turn starts, while the "idle" trigger waits for the tween to complete a
    // second later.
    fairyState = state;
}

void FairyController::MoveToRightCompleted() {
    TurnTo(rightRos, FairyState::OnRight);
}

void FairyController::MoveToLeftCompleted() {
    TurnTo(leftRos, FairyState::OnLeft);
}

}  // namespace nl
