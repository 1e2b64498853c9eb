#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/OutcomeJournal.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "progress/WheelReward.h"

namespace nl {

// The reward wheel: a panel with a wheel of coin rewards that the player spins once per
// opening. The reward is drawn first (weighted against the large ones) and committed, then
// the wheel turns for 3 to 5 seconds and comes to rest on it, and the reward is paid through
// the scene's balance. The spins granted live in the store ("wheelSpin": "<spins> -1 0"; older
// versions kept the drawn index and its coins there too, which a start takes over); a drawn spin
// is an entry of the outcome journal ("wheel"), stored with the spin it uses up in one commit and
// paid and cleared in another, so a quit before or during the spin keeps it: the next start of
// a scene with a wheel turns it again onto the same reward and pays it, once.
class WheelController : public Component {
public:
    static constexpr const char* kStateKey = "wheelSpin";
    static constexpr const char* kKind = "wheel";

    std::vector<WheelReward> wheelRewards;  // the segments, in wheel order
    Ref<Animator> animator;                 // "Open-Step1", "Open-Step2", "Hide"
    Ref<SceneObject> wheelObj;              // the part that turns
    Ref<SceneObject> itemReward;            // the first segment label; child 0 its text
    Template itemRewardRecipe;              // builds the other labels beside it
    float labelRadius = 0;                  // where the labels sit from the centre; 0: as built
    Ref<Button> spinBut;
    Ref<AudioSource> audioSource;  // music
    Ref<AudioSource> fxSouce;      // the spinning sound

    // --- seams, filled by the scene set-up
    // Pays a reward: the machine's balance and win label in a game scene, the lobby's
    // balance outside one.
    std::function<void(Coins)> payReward;
    // Called when the panel opens, and when it closes after paying (hands play back to a
    // machine).
    std::function<void()> onOpened;
    std::function<void()> onClosed;

    void OnCreate() override;
    void OnFirstActive() override;

    // Grants one spin and opens the panel with the step `st` ("Open-Step1", "Open-Step2";
    // 2 also starts the music). The only way the spin button is enabled.
    void OpenWheel(int st);
    // Keeps one more spin without opening the panel (ShowGranted opens it later).
    void GrantSpin();
    // Opens the panel with `st` when a spin is granted or drawn and not yet paid.
    void ShowGranted(int st);
    // One spin; bound to the spin button.
    void Wheel();

    // The index the draw gives for these rewards, drawing from Random.
    static int DrawReward(const std::vector<WheelReward>& rewards);
    // The rest angle of a spin onto segment `k` of `count`, drawn from Random.
    static float TargetAngle(int k, int count);

    bool Spinning() const { return spinning_; }
    int SpinsGranted() const { return ReadState().spins; }
    // The index drawn for the spin under way; nothing when none is.
    std::optional<int> Drawn() const;

private:
    struct State {
        int spins = 0;
        int index = -1;  // drawn and not yet paid (stores of older versions only)
        int coins = 0;
    };
    static State ReadState();
    static void WriteSpins(int spins);
    // A spin drawn by an older version becomes a journal entry.
    static void TakeOverOldDraw();
    // The drawn spin not yet paid.
    std::optional<OutcomeJournal::Entry> Open() const;

    void BuildLabels();
    void Show(int st);
    void Turn(int k, int coins);
    void Pay(int coins);
    void Close();

    OutcomeJournal journal_{kKind};
    int64_t entryId_ = 0;  // the spin turning
    std::vector<Ref<SceneObject>> labels_;
    bool spinning_ = false;
    float volume_ = 1;
};

}  // namespace nl
