#include "CoinsForTests.h"
#include "GameFixture.h"

namespace nl::test {
namespace {

class SpinCycleTest : public GameFixture {
protected:
    // Runs frame by frame until the last column has stopped; per column, the number of steps it
    // made and the frame (counted from the spin) of its last step. `beforeLastStep` runs
    // whenever a column has one step left.
    struct Roll {
        std::array<int, 5> steps{};
        std::array<int, 5> stopFrame{};
    };
    template <class F>
    Roll RollAll(F beforeLastStep, std::array<int, 5> expectedSteps) {
        Roll roll;
        std::array<Tile*, 5> first{};
        for (int c = 0; c < 5; ++c) {
            first[static_cast<size_t>(c)] = machine->columns[static_cast<size_t>(c)]->items[0].Get();
        }
        for (int frame = 1; frame < 2000 && machine->Cycle().Stopped().size() < 15; ++frame) {
            for (int c = 0; c < 5; ++c) {
                if (roll.steps[static_cast<size_t>(c)] + 1 == expectedSteps[static_cast<size_t>(c)]) {
                    beforeLastStep(c);
                }
            }
            engine->Step(1);
            for (int c = 0; c < 5; ++c) {
                Tile* now = machine->columns[static_cast<size_t>(c)]->items[0].Get();
                if (now != first[static_cast<size_t>(c)]) {
                    first[static_cast<size_t>(c)] = now;
                    ++roll.steps[static_cast<size_t>(c)];
                    roll.stopFrame[static_cast<size_t>(c)] = frame;
                }
            }
        }
        return roll;
    }

    void SpinWithState(float v, int totalSpin = 150) {
        machine->totalSpin = totalSpin;
        // The value is queued before Spin, which draws it. The spin counter is set first as well,
        // because the kind of spin depends on both.
        draws.random.PushFloat(v);
        machine->Spin();
        ASSERT_TRUE(machine->IsSpinning());
    }
};

TEST_F(SpinCycleTest, ColumnsStopAfter8To28StepsOfAFiftiethInOrder) {
    Start();
    SpinWithState(0.95f);  // wins allowed, at most one scatter: no anticipation
    EXPECT_FALSE(machine->isInput);
    EXPECT_TRUE(machine->hud.spinSound->IsPlaying());
    const std::array<int, 5> expected{8, 13, 18, 23, 28};
    const Roll roll = RollAll([](int) {}, expected);
    EXPECT_EQ(roll.steps, expected);
    for (int c = 0; c < 5; ++c) {
        // the first step runs in the frame after the spin; every step is 0.05 s (3 frames) apart
        EXPECT_EQ(roll.stopFrame[static_cast<size_t>(c)], 1 + 3 * (expected[static_cast<size_t>(c)] - 1))
            << c;
    }
    EXPECT_FALSE(machine->hud.spinSound->IsPlaying());
    EXPECT_TRUE(machine->IsSpinning());  // settling
    Run(1.3);
    EXPECT_FALSE(machine->IsSpinning());  // evaluated 1.25 s after the last stop
    EXPECT_FALSE(machine->isInput);
    Run(1.0);
    EXPECT_TRUE(machine->isInput);
}

TEST_F(SpinCycleTest, TwoScattersExtendEveryLaterColumnOncePerStopAfterThem) {
    Start();
    SpinWithState(0.6f, 50);  // a new player's spin: wins and any number of scatters
    const std::array<int, 5> expected{8, 13, 18 + 14, 23 + 2 * 21, 28 + 3 * 28};
    const Roll roll = RollAll(
        [&](int c) {
            // the cell that becomes window row 0 on the column's last step
            if (c < 2) {
                machine->columns[static_cast<size_t>(c)]->items[3]->SetTileType(S);
            }
            if (c == 2) {
                EXPECT_TRUE(machine->anticipationEffects[2]->ActiveSelf());
                EXPECT_TRUE(machine->hud.anticipationSound->IsPlaying());
            }
        },
        expected);
    EXPECT_EQ(roll.steps, expected);
    for (const auto& effect : machine->anticipationEffects) {
        EXPECT_FALSE(effect->ActiveSelf());
    }
    EXPECT_FALSE(machine->hud.anticipationSound->IsPlaying());
}

TEST_F(SpinCycleTest, SpinCountsUnlessTheCounterMarksABuyer) {
    Start();
    machine->Spin();
    EXPECT_EQ(machine->totalSpin, 1);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 1);
    Run(4);
    machine->totalSpin = -1;
    machine->Spin();
    EXPECT_TRUE(machine->IsSpinning());
    // A counter of -1 is a mark, not a count: it is neither raised nor stored, so Prefs keeps the
    // 1 of the first spin.
    EXPECT_EQ(machine->totalSpin, -1);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 1);
}

TEST_F(SpinCycleTest, ASpinThatCannotBePaidIsRefusedWithTheStorePrompt) {
    Start();
    machine->SetMoney(1000_coins);
    Triggers(machine->hud.animIAP.Get());
    machine->hud.animIAP->GetComponent<Animator>()->ClearTriggers();
    machine->Spin();
    EXPECT_FALSE(machine->IsSpinning());
    EXPECT_TRUE(machine->isInput);
    EXPECT_EQ(machine->betIndex, 0);  // the bet was fitted first, and still did not fit
    EXPECT_TRUE(Received(machine->hud.animIAP.Get(), "Open"));
    EXPECT_TRUE(machine->hud.messageLabel->GetObject()->ActiveSelf());
    EXPECT_EQ(Shown(machine->hud.messageLabel), "NOT ENOUGH COINS");
    Run(2.1);
    EXPECT_FALSE(machine->hud.messageLabel->GetObject()->ActiveSelf());
}

TEST_F(SpinCycleTest, AutoBetFitsTheBetBeforeTheSpin) {
    Start();
    machine->SetMoney(100000_coins);
    machine->betIndex = 5;
    machine->Bets().SetBet(false);
    machine->Spin();
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_EQ(machine->betIndex, 1);
    EXPECT_EQ(machine->totalBet, 90000_coins);
}

TEST_F(SpinCycleTest, HoldingTheSpinButtonTwoSecondsStartsAutoPlay) {
    Start();
    machine->hud.butSpin->PointerDown();
    Run(1.9);
    machine->hud.butSpin->PointerUp();
    Run(1);
    EXPECT_FALSE(machine->isAuto);
    EXPECT_FALSE(machine->IsSpinning());

    machine->hud.butSpin->PointerDown();
    Run(2.05);
    EXPECT_TRUE(machine->isAuto);
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_FALSE(machine->hud.butSpin->GetObject()->ActiveSelf());
    EXPECT_TRUE(machine->hud.butAutoSpin->GetObject()->ActiveSelf());
    machine->hud.butSpin->PointerUp();
    engine->Step(1);
    EXPECT_FALSE(machine->hud.butSpin->interactable);
}

TEST_F(SpinCycleTest, AutoPlayChainsSpinsUntilSwitchedOff) {
    Start();
    machine->Cycle().ToggleAuto();
    EXPECT_TRUE(machine->IsSpinning());
    int spins = machine->totalSpin;
    Run(10);
    EXPECT_GT(machine->totalSpin, spins);
    machine->Cycle().ToggleAuto();
    EXPECT_TRUE(machine->hud.butSpin->GetObject()->ActiveSelf());
    Run(15);
    spins = machine->totalSpin;
    Run(15);
    EXPECT_EQ(machine->totalSpin, spins);
}

TEST_F(SpinCycleTest, AHandBackDuringARunningSpinStartsNoSecondSpin) {
    Start();
    machine->totalFreeSpins = 3;
    machine->Spin();
    const int spins = machine->totalSpin;
    machine->Cycle().AutoSpin();  // a hand-back that fires while the reels still roll
    Run(1.1);
    EXPECT_EQ(machine->totalSpin, spins);
    EXPECT_TRUE(machine->IsSpinning());
}

// Before its first-active steps have run the machine takes no press: its controls are disabled
// and a call of the spin or the bet controls changes nothing.
TEST_F(SpinCycleTest, NothingIsTakenBeforeTheMachineIsSetUp) {
    ASSERT_TRUE(engine->LoadSceneNow("Game"));
    SlotMachine* early = SlotMachine::Instance;
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(early->IsReady());
    EXPECT_FALSE(early->hud.butSpin->interactable);
    EXPECT_FALSE(early->hud.butAutoSpin->interactable);
    for (const auto& b : early->hud.disableWhenSpin) {
        EXPECT_FALSE(b->interactable) << b->GetObject()->name;
    }
    early->Cycle().Press();
    early->Cycle().ToggleAuto();
    early->Bets().PlusBet();
    early->Bets().PlusLine();
    EXPECT_FALSE(early->IsSpinning());
    EXPECT_FALSE(early->isAuto);
    EXPECT_FALSE(Prefs::HasKey(SpinLedger::kPendingKey));
    EXPECT_FALSE(Prefs::HasKey("mm"));
    engine->Step(1);
    ASSERT_TRUE(early->IsReady());
    EXPECT_TRUE(early->hud.butSpin->Accepts());
    EXPECT_EQ(early->lanes, 9);
    EXPECT_EQ(early->totalBet, 45'000_coins);
    for (const auto& b : early->hud.disableWhenSpin) {
        // The risk button waits for a win besides.
        EXPECT_EQ(b->interactable, b.Get() != early->hud.butRisk.Get()) << b->GetObject()->name;
    }
}

}  // namespace
}  // namespace nl::test
