// The pick bonus in a real game scene on the virtual clock, with scripted picks: what each game
// pays and when, that it pays once whatever is pressed, and that a prize won survives leaving the
// scene and a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoinsForTests.h"
#include "bonus/BonusController.h"
#include "engine/GameFixture.h"
#include "engine/GameRecall.h"
#include "model/BalanceStore.h"
#include "model/OutcomeJournal.h"
#include "platform/base/Format.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Input.h"

namespace nl {
namespace {

// Pick draws: under 0.25 a minor symbol, up to 0.4 a major one, from 0.4 nothing.
constexpr float kMinor = 0.1f;
constexpr float kMajor = 0.3f;
constexpr float kEmpty = 0.7f;

class PickBonusTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Start();
        game = BonusController::Instance;
        ASSERT_NE(game, nullptr);
        ASSERT_GE(game->itemBonus.size(), 5u);
    }

    void Open() {
        machine->openPickBonus();
        engine->Step(1);
    }
    // Presses chest i; false when it did not take the press.
    bool Press(size_t i) { return game->itemBonus[i]->GetComponent<Button>()->Click(); }
    void Picks(const std::vector<float>& values) {
        draws.random.PushFloats(values);
        for (size_t i = 0; i < values.size(); ++i) {
            Press(i);
        }
    }
    bool RewardShowing() const { return game->animator->GetObject()->ActiveSelf(); }
    int MainShows() const {
        int n = 0;
        for (const std::string& t : Triggers(machine->hud.mainGame.Get())) {
            n += t == "Show" ? 1 : 0;
        }
        return n;
    }

    BonusController* game = nullptr;
};

TEST_F(PickBonusTest, EachGamePaysItsTierOnceThroughTheCollect) {
    struct Case {
        const char* name;
        std::vector<float> picks;
        int64_t multiplier;  // of the total bet; 0: no prize
    };
    const Case cases[] = {
        {"three minor", {kMinor, kEmpty, kMinor, kMinor}, 10},
        {"three major", {kMajor, kMajor, kEmpty, kMajor}, 25},
        // The minor tier is looked at first.
        {"three minor before the majors", {kMajor, kMinor, kMajor, kMinor, kMinor}, 10},
        {"two and two", {kMinor, kMajor, kMinor, kMajor, kEmpty}, 0},
        {"edges of the draw", {0.25f, 0.4f, 0.25f, 0.0f, 1.0f}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Coins before = machine->Money();
        const int shows = MainShows();
        Open();
        Picks(c.picks);
        const Coins prize = machine->totalBet * c.multiplier;
        if (c.multiplier > 0) {
            // The reward shows as soon as three are alike; the prize is owed, not yet paid.
            EXPECT_TRUE(RewardShowing());
            EXPECT_EQ(game->reward->PlainText(), Format::Grouped(prize));
            EXPECT_EQ(machine->Money(), before);
            ASSERT_EQ(OutcomeJournal(BonusController::kKind).Pending().size(), 1u);
            EXPECT_EQ(OutcomeJournal(BonusController::kKind).Pending()[0].owed, prize);
            EXPECT_EQ(MainShows(), shows);
            EXPECT_TRUE(game->butCollect->Click());
            game->butCollect->interactable = true;  // a second press that gets through
            game->butCollect->Click();
            game->Collect();
        } else {
            // A game without a prize says so, and closes on the press of the panel's button.
            EXPECT_FALSE(game->IsOpen());
            EXPECT_TRUE(RewardShowing());
            EXPECT_EQ(game->rewardTitle->PlainText(), "NO PRIZE");
            EXPECT_EQ(game->reward->PlainText(), "0");
            EXPECT_TRUE(game->butCollect->Click());
        }
        Run(1);
        EXPECT_EQ(machine->Money(), before + prize);
        EXPECT_TRUE(OutcomeJournal(BonusController::kKind).Pending().empty());
        EXPECT_EQ(BalanceStore::Stored(), before + prize);
        EXPECT_FALSE(game->IsOpen());
        EXPECT_EQ(MainShows(), shows + 1);  // handed back once
        EXPECT_FALSE(game->GetObject()->ActiveSelf());
    }
}

TEST_F(PickBonusTest, PicksAfterThePrizeKeepItAndAPickAfterTheFifthOnlyDisablesItsChest) {
    const Coins before = machine->Money();
    Open();
    Picks({kMinor, kMinor, kMinor, kMajor, kMajor});
    EXPECT_EQ(game->totalOpen, 5);
    EXPECT_EQ(game->Prize(), machine->totalBet * 10);
    EXPECT_TRUE(RewardShowing());
    Button* sixth = game->itemBonus[5]->GetComponent<Button>();
    EXPECT_TRUE(sixth->Click());
    EXPECT_FALSE(sixth->interactable);
    EXPECT_EQ(game->totalOpen, 5);
    EXPECT_EQ(game->counter->PlainText(), "0");
    game->butCollect->Click();
    EXPECT_EQ(machine->Money(), before + machine->totalBet * 10);
    // After the end no chest takes a press.
    EXPECT_FALSE(Press(6));
}

TEST_F(PickBonusTest, AZeroBetPaysNothingAndEndsAtTheFifthPick) {
    machine->totalBet = 0_coins;
    Open();
    draws.random.PushFloats({kMinor, kMinor, kMinor, kEmpty, kEmpty});
    for (size_t i = 0; i < 4; ++i) {
        Press(i);
    }
    EXPECT_TRUE(game->IsOpen());
    EXPECT_FALSE(RewardShowing());
    Press(4);
    EXPECT_FALSE(game->IsOpen());
    EXPECT_FALSE(Prefs::HasKey(BonusController::kPrizeKey));
}

TEST_F(PickBonusTest, APanelOfFewerThanFiveChestsEndsWhenEveryChestIsOpen) {
    game->itemBonus.resize(3);
    Open();
    Picks({kMinor, kMajor, kEmpty});
    EXPECT_FALSE(game->IsOpen());
    EXPECT_EQ(Triggers(machine->hud.mainGame.Get()).back(), "Show");
}

TEST_F(PickBonusTest, AutoPlayResumesOnceAfterTheCollectAndNeverDuringASpin) {
    machine->isAuto = true;
    const int spins = machine->totalSpin;
    Open();
    Picks({kMajor, kMajor, kMajor});
    game->butCollect->Click();
    game->Collect();
    machine->CloseBonus(SymbolKind::Bonus);  // a second hand-back arriving from elsewhere
    Run(1.05);
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_EQ(machine->totalSpin, spins + 1);
    Run(0.5);
    EXPECT_EQ(machine->totalSpin, spins + 1);
}

// Three bonus symbols open the pick bonus: while the main game hides for it, the spin button
// takes no press and a spin call starts nothing; play comes back when the bonus hands back.
TEST_F(PickBonusTest, SpinIsRefusedWhileTheMainGameHidesForTheBonus) {
    auto w = Quiet();
    w[0][0] = test::B;
    w[2][1] = test::B;
    w[4][2] = test::B;
    SetWindow(w);
    machine->isInput = false;  // as after the reels have rolled
    machine->FindMatch(0, 2);
    SceneObject* main = machine->hud.mainGame.Get();
    ASSERT_TRUE(engine->RunUntil([main] { return Received(main, "Hide"); }, 5));
    ASSERT_TRUE(game->IsOpen());
    const int spins = machine->totalSpin;
    for (int frame = 0; main->ActiveSelf(); ++frame) {
        ASSERT_LT(frame, 30) << "the main game hides in 0.2 s";
        SCOPED_TRACE(frame);
        EXPECT_FALSE(Input::Instance().Click("Spin"));
        machine->Spin();
        EXPECT_FALSE(machine->IsSpinning());
        engine->Step(1);
    }
    EXPECT_EQ(machine->totalSpin, spins);

    Picks({kEmpty, kEmpty, kEmpty, kEmpty, kEmpty});
    ASSERT_FALSE(game->IsOpen());
    Run(0.3);
    EXPECT_TRUE(main->ActiveSelf());
    EXPECT_TRUE(Input::Instance().Click("Spin"));
    EXPECT_TRUE(machine->IsSpinning());
}

TEST_F(PickBonusTest, APrizeShowingWhenTheSceneIsLeftIsPaid) {
    const Coins before = machine->Money();
    Open();
    Picks({kMinor, kMinor, kMinor});
    const Coins prize = game->Prize();
    ASSERT_GT(prize, 0_coins);
    ASSERT_TRUE(engine->LoadSceneNow("Game2"));
    engine->Step(1);
    EXPECT_EQ(BalanceStore::Stored(), before + prize);
    EXPECT_FALSE(Prefs::HasKey(BonusController::kPrizeKey));
    EXPECT_EQ(SlotMachine::Instance->Money(), before + prize);
}

// The spin that opened the bonus keeps what the bonus paid, in the machine's last record and
// in the entry kept for recall, so the history explains the jump of the balance.
TEST_F(PickBonusTest, TheSpinThatOpenedTheBonusRecordsItsPrize) {
    auto window = Quiet();
    window[0][0] = test::B;
    window[2][1] = test::B;
    window[4][2] = test::B;
    SetWindow(window);
    machine->FindMatch(0, 2);
    ASSERT_TRUE(machine->Ledger().Last().bonusWin.IsZero());
    Run(3.1);  // the trigger shows, then the game opens
    ASSERT_TRUE(game->IsOpen());
    Picks({kMinor, kMinor, kMinor});
    const Coins prize = game->Prize();
    ASSERT_GT(prize, 0_coins);
    ASSERT_TRUE(game->butCollect->Click());
    EXPECT_EQ(machine->Ledger().Last().bonusWin, prize);
    EXPECT_EQ(machine->Ledger().Last().balanceAfter, machine->Money());
    const std::vector<SpinRecord> recall = GameRecall::Load();
    ASSERT_FALSE(recall.empty());
    EXPECT_EQ(recall[0].bonusWin, prize);
    EXPECT_EQ(recall[0].balanceAfter, machine->Money());
    EXPECT_EQ(recall[0].TotalWin(), recall[0].lineWin + recall[0].scatterReturn + prize);
}

// A game left while picking is an open journal entry: the next game scene opens it again at the
// picks already made (they are not drawn again), keeps the machine waiting for it, and pays the
// prize the next picks complete, once, at the bet it opened with.
TEST_F(PickBonusTest, AGameLeftWhilePickingOpensAgainAtItsPicksAndPaysOnce) {
    const Coins before = machine->Money();
    const Coins bet = machine->totalBet;
    Open();
    draws.random.PushFloats({kMinor, kEmpty, kMinor});
    Press(0);
    Press(3);
    Press(5);
    ASSERT_TRUE(engine->LoadSceneNow("Game2"));
    engine->Step(2);
    machine = SlotMachine::Instance;
    game = BonusController::Instance;
    ASSERT_TRUE(game->IsOpen());
    EXPECT_FALSE(game->PrizeShowing());
    EXPECT_EQ(game->totalOpen, 3);
    EXPECT_EQ(game->minor, 2);
    EXPECT_EQ(game->counter->PlainText(), "2");
    for (size_t chest : {0u, 3u, 5u}) {
        EXPECT_FALSE(game->itemBonus[chest]->GetComponent<Button>()->interactable) << chest;
    }
    EXPECT_TRUE(game->itemBonus[1]->GetComponent<Button>()->interactable);
    EXPECT_TRUE(machine->inBonus);
    EXPECT_FALSE(Input::Instance().Click("Spin"));
    EXPECT_EQ(machine->Money(), before);

    machine->totalBet = bet * 2;  // a bet changed since does not change the game's prize
    draws.random.PushFloats({kMinor});
    Press(1);
    ASSERT_TRUE(game->PrizeShowing());
    EXPECT_EQ(game->Prize(), bet * 10);
    EXPECT_TRUE(game->butCollect->Click());
    Run(1);
    EXPECT_EQ(machine->Money(), before + bet * 10);
    EXPECT_TRUE(OutcomeJournal(BonusController::kKind).Pending().empty());
    EXPECT_EQ(OutcomeJournal::History().back().paid, bet * 10);
    // Nothing is left to open or pay in the next scene.
    ASSERT_TRUE(engine->LoadSceneNow("Game"));
    engine->Step(2);
    EXPECT_FALSE(BonusController::Instance->IsOpen());
    EXPECT_EQ(SlotMachine::Instance->Money(), before + bet * 10);
}

// The game a spin wins is stored with the spin's settlement, before the panel opens: a kill in
// the seconds between them leaves it to the next start, which opens it with no pick made.
TEST_F(PickBonusTest, AGameWonIsStoredWithItsSpinAndOpensAfterAKillBeforeThePanel) {
    auto w = Quiet();
    w[0][0] = test::B;
    w[2][1] = test::B;
    w[4][2] = test::B;
    SetWindow(w);
    machine->isInput = false;
    const Coins bet = machine->totalBet;
    machine->FindMatch(0, 2);
    ASSERT_EQ(OutcomeJournal(BonusController::kKind).Pending().size(), 1u);
    EXPECT_FALSE(game->IsOpen());
    const std::string journal = Prefs::GetString(OutcomeJournal::kKey);
    const std::string balance = Prefs::GetString("mm");
    NewEngine();
    Prefs::SetString(OutcomeJournal::kKey, journal);
    Prefs::SetString("mm", balance);
    Start();
    engine->Step(2);
    game = BonusController::Instance;
    ASSERT_TRUE(game->IsOpen());
    EXPECT_EQ(game->totalOpen, 0);
    EXPECT_TRUE(machine->inBonus);
    const Coins before = machine->Money();
    draws.random.PushFloats({kMinor, kMinor, kMinor});
    Press(0);
    Press(1);
    Press(2);
    game->Collect();
    EXPECT_EQ(machine->Money(), before + bet * 10);
    EXPECT_TRUE(OutcomeJournal(BonusController::kKind).Pending().empty());
}

// A prize won and not collected when the game ended opens again on its reward panel.
TEST_F(PickBonusTest, APrizeWonBeforeAKillShowsAgainAndIsCollectedOnce) {
    const Coins before = machine->Money();
    Open();
    draws.random.PushFloats({kMajor, kMajor, kMajor});
    Press(2);
    Press(4);
    Press(6);
    const Coins prize = game->Prize();
    ASSERT_GT(prize, 0_coins);
    // What a kill leaves: the store as it is now, with no scene paying on its way out.
    const std::string journal = Prefs::GetString(OutcomeJournal::kKey);
    const std::string balance = Prefs::GetString("mm");
    NewEngine();
    Prefs::SetString(OutcomeJournal::kKey, journal);
    Prefs::SetString("mm", balance);
    Start();
    engine->Step(2);
    game = BonusController::Instance;
    ASSERT_TRUE(game->PrizeShowing());
    EXPECT_EQ(game->reward->PlainText(), Format::Grouped(prize));
    EXPECT_EQ(game->major, 3);
    EXPECT_EQ(machine->Money(), before);
    game->Collect();
    game->Collect();
    EXPECT_EQ(machine->Money(), before + prize);
    EXPECT_EQ(BalanceStore::Stored(), before + prize);
}

using PickBonusRestartTest = test::GameFixture;

// What a new scene pays for a prize an earlier run left in the store: owed, or cut short while
// being paid (the balance it pays to already written, or not yet).
TEST_F(PickBonusRestartTest, APrizeLeftInTheStoreIsPaidOnceByTheNextScene) {
    struct Case {
        const char* entry;
        const char* balance;
        int64_t expected;
    };
    const Case cases[] = {
        {"450000", "1000", 451000},
        {"450000 451000", "1000", 451000},    // cut short before the balance was written
        {"450000 451000", "451000", 451000},  // cut short after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Prefs::SetString("mm", c.balance);
        Prefs::SetString(BonusController::kPrizeKey, c.entry);
        Start();
        EXPECT_EQ(machine->Money(), Coins::Whole(c.expected));
        EXPECT_EQ(BalanceStore::Stored(), Coins::Whole(c.expected));
        EXPECT_FALSE(Prefs::HasKey(BonusController::kPrizeKey));
    }
}

// A stored prize its game could never pay (more than the top pay on the largest bet, a
// take-back, or no amount at all) is not paid as it stands: it is kept aside, the balance stays.
TEST_F(PickBonusRestartTest, APrizeNoBonusCanPayIsKeptAsideNotPaid) {
    for (const char* entry : {"1e300", "-1000000000000", "200000000000", "abc", "450000 xyz"}) {
        SCOPED_TRACE(entry);
        Prefs::DeleteAll();
        Prefs::SetString("mm", "1000");
        Prefs::SetString(BonusController::kPrizeKey, entry);
        Restart();
        EXPECT_EQ(machine->Money(), 1000_coins);
        EXPECT_FALSE(Prefs::HasKey(BonusController::kPrizeKey));
        EXPECT_EQ(Prefs::GetString(std::string(BonusController::kPrizeKey) + ".unreadable"), entry);
    }
}

}  // namespace
}  // namespace nl
