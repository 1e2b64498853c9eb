#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/OutcomeJournal.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

class DotForSound;
class WheelPart;

// The coin wheel: a wheel of fortune with its own coin counter, apart from the balance. A
// spin costs 300 of its coins, turns along a speed curve while the pins tick against the
// pointer, and pays the segment that ends under the pointer into the counter. The segment
// under the pointer and the ticks come from the wheel's angle. A ring of lights blinks while
// idle and chases while spinning.
//
// Stored: "COINS_COUNT", the counter, written on every change. A spin is an entry of the
// outcome journal ("coinWheel"): its segment and prize stored with its cost taken from the
// counter in one commit before the wheel turns, and the prize added and the entry cleared in one
// commit when it rests, so a quit during the spin neither loses nor redraws it. "COINS_SPIN", the
// spin under way as older versions kept it ("<segment> <counter after its cost>"), is taken over.
class CoinWheel : public Component {
public:
    static constexpr const char* COINS_COUNT = "COINS_COUNT";
    static constexpr const char* kSpinKey = "COINS_SPIN";
    static constexpr const char* kKind = "coinWheel";
    static constexpr int kStartCoins = 3000;

    // --- settings
    std::vector<int> prizes = std::vector<int>(8, 0);  // one per segment
    Ref<SceneObject> wheelPart;                        // the first segment; carries a WheelPart
    Template wheelPartRecipe;                          // builds the others beside it
    AudioClipPtr tingSound;
    int speedMultiplier = 5;                     // whole turns added to each spin
    int duration = 5;                            // seconds a spin lasts
    std::vector<SpritePtr> illuminatiDots;       // [0] light off, [1] light on
    std::function<float(float)> animationCurve;  // elapsed fraction to turned fraction; empty: ease out

    // --- scene objects
    Ref<Button> spinButton;
    Ref<Text> coinsText;
    Ref<Text> selectedText;
    Ref<SceneObject> wheelToRotate;
    Ref<SceneObject> wheelPartsParent;
    Ref<SceneObject> lightsParent;
    int cost = 300;
    // Called when a spin kept from an earlier run resumes, just before it turns, so the scene
    // can show the wheel paying it; optional.
    std::function<void()> onResume;

    void OnCreate() override;
    void OnFirstActive() override;

    // Pays for a spin and starts it; nothing with fewer coins than a spin costs.
    void onClickSpinNow();
    void PlayHitClip();
    void AnimateWheel(bool playAnim);

    int Coins() const { return coins_; }
    void SetCoins(int value);
    int SelectedReward() const { return selectReward_; }
    void SetSelectedReward(int value);
    bool Spinning() const { return spinning_; }
    int RewardCount() const { return static_cast<int>(prizes.size()); }
    float AnglePerReward() const { return anglePerReward_; }
    const std::vector<Ref<Image>>& Lights() const { return lightObjs_; }
    // The segment under the pointer at a wheel angle, in degrees.
    int SegmentAt(float angle) const;

private:
    struct Pending {
        int target = -1;
        int charged = 0;
    };
    static Pending ReadPending();
    // A spin an older version kept becomes a journal entry (or is dropped when it was paid).
    void TakeOverOldSpin();

    void BuildSegments();
    void PlaceLights();
    void StartSpin(int target);
    Routine Rotate(int target);
    void GivePrize(int target);
    Routine CountUp(int from, int to);
    void Follow(float angle);
    void SetLight(size_t i, bool on);
    Routine Blink(bool flip);
    Routine Chase(int from);
    Routine Sweep(int from);

    std::vector<Ref<WheelPart>> wheelParts_;
    std::vector<Ref<DotForSound>> pins_;
    std::vector<Ref<Image>> lightObjs_;
    std::vector<Ref<AudioSource>> audSource_;
    std::vector<RoutineHandle> lightRoutines_;  // the light patterns and the count-up
    RoutineHandle rotation_;
    OutcomeJournal journal_{kKind};
    int64_t entryId_ = 0;  // the spin turning
    SpritePtr dots_[2];
    int coins_ = 0;
    int selectReward_ = 0;
    int count_ = 0;
    bool spinning_ = false;
    float anglePerReward_ = 0;
    float anglePerLight_ = 0;
    long lastBoundary_ = 0;
};

}  // namespace nl
