#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/base/Math.h"
#include "platform/base/Random.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"

namespace nl {

// Where the fairy stands.
enum class FairyState : int32_t { OnLeft = 0, OnRight = 1, FlyToLeft = 2, FlyToRight = 3 };

// Two decorative characters of a game scene: a fairy that idles, cheers and now and then casts a
// spell on its own, and a wizard that appears with a bounce and shrinks away. The machine asks
// for a spell on a jackpot. Nothing here touches money or the flow of the game.
//
// The moods draw from a stream of their own: how long a player watches the fairy must not
// change what the reels draw.
class FairyController : public Component {
public:
    static FairyController* Instance;

    // --- set-up
    std::vector<Ref<Animator>> animator;  // 0: the fairy ("idle", "cheer1", "cherr2", "ohoh");
                                          // 1: the wizard ("cheer1")
    Ref<SceneObject> efSpell;             // the spell effect
    Vector3 leftPos{}, rightPos{};
    Vector3 leftRos{}, rightRos{};
    float speed = 1;                       // seconds the wizard takes to appear
    std::vector<AudioClipPtr> clipaction;  // 1: the spell sound
    // Where the moods draw from; empty: a stream of the fairy's own, seeded from the clock.
    RandomSource* random = nullptr;

    // --- state
    FairyState fairyState = FairyState::OnLeft;
    bool wirzarState = true;  // the wizard is away: only then the fairy has moods

    void OnCreate() override;
    void OnDestroy() override;

    void RandomState();
    void ChangeStateAtk();
    void WirzadMoveOut(bool isOut);
    void WirzadCastSpell();
    void FXSpell();
    void HideFxSpell();
    void SoundAtk();
    void MoveToRightCompleted();
    void MoveToLeftCompleted();
    void ResetPos() {}
    void FairyMoveOut(bool /*isOut*/) {}

private:
    Animator* Character(size_t index) const;
    RandomSource& Draws();
    void ScheduleMood();
    void TurnTo(Vector3 euler, FairyState state);

    SeededRandom own_;
};

}  // namespace nl
