#pragma once

#include <functional>
#include <vector>

#include "bonus/CommittedPayout.h"
#include "engine/BetRules.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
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
// A prize is committed to the store the moment it is won, before its panel shows, and paid from
// there exactly once: by the collect, by leaving the scene, or on the next start after a quit.
class BonusController : public Component {
public:
    static BonusController* Instance;
    // The store entry of a prize won and not yet paid.
    static constexpr const char* kPrizeKey = "bonusPrize";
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

    // --- state of the game
    int totalOpen = 0;
    int minor = 0;
    int major = 0;
    int grand = 0;  // no pick reveals a grand symbol: this tier never pays

    // Told when a game has ended and handed play back, with what it paid (0: no prize).
    std::function<void(Coins paid)> onClosed;

    void OnCreate() override;
    void OnDestroy() override;

    // Starts a new game; `type` is not used. True.
    bool UpdateData(int type);
    // One press of chest `index` of itemBonus.
    void Pick(int index);
    // Evaluates the game after a pick.
    void CheckWin();
    // The reward panel's collect: pays the prize and hands back, once.
    void Collect();

    // A game runs: from UpdateData until it hands back.
    bool IsOpen() const { return phase_ == Phase::Picking || phase_ == Phase::Prize; }
    // A prize is won and its reward panel waits for the collect.
    bool PrizeShowing() const { return phase_ == Phase::Prize; }
    // The prize of the running game (0 until one is won).
    Coins Prize() const { return prize_; }

private:
    enum class Phase { Idle, Picking, Prize, Ended };

    void End(Coins paid);
    void PlayClip(size_t index) const;
    SpritePtr Symbol(size_t index) const;

    Phase phase_ = Phase::Idle;
    Coins prize_;
    // The prize is at most the top pay on the largest total bet.
    CommittedPayout payout_{kPrizeKey, [] {
                                return CommittedPayout::Range{Coins(), BetRules::MostTotalBet() * 250};
                            }};
};

}  // namespace nl
