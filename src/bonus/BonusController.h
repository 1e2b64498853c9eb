#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/OutcomeJournal.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// The pick bonus: a panel of closed chests of which the player opens up to five. Each reveals a
// minor symbol, a major symbol or nothing; three of a kind win a multiple of the machine's total
// bet, shown on a reward panel with a collect button. The game pays through the machine and
// hands play back to it when it ends.
//
// A game is an entry of the outcome journal (kind "pick") from the spin that wins it: the bet it
// pays by, then every pick with what it found, committed before the chest opens, and the prize
// the moment it is won, before its panel shows. It is paid from there exactly once, by the
// collect or by leaving the scene with the prize showing. A game left, quit or killed while
// picking is reopened by the next game scene at the picks already made: nothing is lost and
// nothing drawn again.
class BonusController : public Component {
public:
    static BonusController* Instance;
    // The store entry of a prize won and not yet paid, as older versions kept it: paid once by
    // the next scene, then removed.
    static constexpr const char* kPrizeKey = "bonusPrize";
    static constexpr const char* kKind = "pick";
    // Opened chests per game.
    static constexpr int kPicks = 5;

    // --- set-up
    std::vector<SpritePtr> bonus;             // 0: minor symbol, 1: major, 2: grand
    std::vector<Ref<SceneObject>> itemBonus;  // the chests (child 1: prize image; child 2's
                                              // first child: the chest's animator)
    std::vector<AudioClipPtr> clipTreasure;   // 0: symbol found, 1: empty chest / no prize,
                                              // 2: prize won
    Ref<Text> counter;                        // picks left
    Ref<Animator> animator;                   // the reward panel
    Ref<Image> jackpot;                       // the reward panel's picture of the symbol
    Ref<Text> reward;                         // the reward panel's amount
    Ref<Button> butCollect;
    // The reward panel's title, as a prize shows it and as the end of a game without one does:
    // that game shows the panel too, with 0, and closes on the press of its button.
    Ref<Text> rewardTitle;
    std::string winTitle = "<b>YOU WIN</b>";
    std::string noPrizeTitle = "<b>NO PRIZE</b>";

    // --- state of the game
    int totalOpen = 0;
    int minor = 0;
    int major = 0;
    int grand = 0;  // no pick reveals a grand symbol: this tier never pays

    // Told when a game has ended and handed play back, with what it paid (0: no prize).
    std::function<void(Coins paid)> onClosed;

    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    // A spin has won a game: it is stored now, inside the spin's settlement, and opened by the
    // next UpdateData (or, after a kill, by the next game scene).
    void Won();
    // Starts a new game (the one a spin won, if stored); `type` is not used. True.
    bool UpdateData(int type);
    // One press of chest `index` of itemBonus.
    void Pick(int index);
    // Evaluates the game after a pick.
    void CheckWin();
    // The reward panel's collect: pays the prize and hands back, once.
    void Collect();
    // The reward panel's button after a game without a prize: closes the panel and the game.
    void Dismiss();

    // A game runs: from UpdateData until it hands back.
    bool IsOpen() const { return phase_ == Phase::Picking || phase_ == Phase::Prize; }
    // A prize is won and its reward panel waits for the collect.
    bool PrizeShowing() const { return phase_ == Phase::Prize; }
    // The prize of the running game (0 until one is won).
    Coins Prize() const { return prize_; }
    // The journal entry of the running game; 0 when none runs.
    int64_t EntryId() const { return entryId_; }

private:
    enum class Phase { Idle, Picking, Prize, Ended };
    // What a pick found.
    enum Found { kMinor = 0, kMajor = 1, kNothing = 2 };

    // Shows the reward panel of a game that ended without a prize; false without a panel.
    bool ShowNoPrize();
    Routine Resume();
    void Reopen(const OutcomeJournal::Entry& entry);
    void ResetChests();
    void ShowFound(size_t chest, int found, bool animate);
    // The prize three alike of the picks so far win, at the game's bet.
    Coins PrizeOfPicks() const;
    nlohmann::json Record() const;
    void PayPrize(Coins owed) const;
    void End(Coins paid);
    void PlayClip(size_t index) const;
    SpritePtr Symbol(size_t index) const;

    Phase phase_ = Phase::Idle;
    Coins prize_;
    Coins bet_;
    int64_t entryId_ = 0;
    int64_t wonId_ = 0;                       // the game a spin has won and not yet opened
    std::vector<std::pair<int, int>> picks_;  // chest, what it found
    OutcomeJournal journal_{kKind};
};

}  // namespace nl
