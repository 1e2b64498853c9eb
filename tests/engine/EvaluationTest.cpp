#include "CoinsForTests.h"
#include "GameFixture.h"
#include "engine/HighlightLine.h"
#include "engine/WinPresenter.h"
#include "model/PayData.h"
#include "platform/base/Format.h"

namespace nl::test {
namespace {

class EvaluationTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Start();
        machine->isInput = false;  // as after the reels have rolled
        start = machine->Money();
    }

    // The quiet window with a3 on the middle row of columns 0..2 (line 0 pays 10 line bets).
    static std::array<std::array<int, 3>, 5> LineWin(int symbol = A3) {
        auto w = Quiet();
        // Columns 3 and 4 keep a4 and a5, so the run ends at exactly three and no other payline
        // gains a win.
        for (int c = 0; c < 3; ++c) {
            w[static_cast<size_t>(c)][1] = symbol;
        }
        return w;
    }

    Coins start;
};

TEST_F(EvaluationTest, PaidSpinWithALineWin) {
    SetWindow(LineWin(A6));
    machine->FindMatch(0, 2);
    const Coins win = 150000_coins;
    EXPECT_EQ(machine->Money(), start - 45000_coins + win);
    EXPECT_EQ(machine->lastWin, win);
    // The win label counts up with the balance: the old amount for a second, then three seconds.
    EXPECT_EQ(Shown(machine->hud.winLabel), "0");
    EXPECT_EQ(machine->Presenter().WinningLines(), std::vector<int>{0});
    EXPECT_EQ(machine->Presenter().WinSymbols(), std::vector<int>{A6});
    EXPECT_EQ(machine->Presenter().WinCounts(), std::vector<int>{3});
    EXPECT_EQ(Prefs::GetString("mm", ""), machine->Money().ToString());
    EXPECT_TRUE(machine->Presenter().Highlighting());

    Run(1.05);
    EXPECT_TRUE(machine->isInput);
    ASSERT_EQ(machine->Presenter().HighlightCopies().size(), 1u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(Cell(c, 1)->IsHighlighted()) << c;
    }
    EXPECT_FALSE(Cell(3, 1)->IsHighlighted());
    EXPECT_TRUE(machine->hud.cashSound->IsPlaying());
    Run(1.5);  // part way
    EXPECT_NE(Shown(machine->hud.winLabel), "0");
    EXPECT_NE(Shown(machine->hud.winLabel), "150,000");
    Run(1.6);
    EXPECT_EQ(Shown(machine->hud.winLabel), "150,000");
    Run(4.9);
    EXPECT_FALSE(machine->Presenter().Highlighting());
    EXPECT_TRUE(machine->Presenter().HighlightCopies().empty());
}

TEST_F(EvaluationTest, HandBackWaitsForTheHighlightsOrComesAtOnce) {
    machine->isAuto = true;
    SetWindow(LineWin());
    machine->FindMatch(0, 2);
    Run(9.9);  // 1 + 8 seconds of highlights, then the one-second delay of AutoSpin
    EXPECT_FALSE(machine->IsSpinning());
    Run(0.2);
    EXPECT_TRUE(machine->IsSpinning());

    Run(10);
    SetWindow(Quiet());
    machine->isInput = false;
    machine->FindMatch(0, 2);
    Run(1.05);  // nothing won: the hand-back itself runs at once
    EXPECT_TRUE(machine->IsSpinning());
}

TEST_F(EvaluationTest, TwoScattersReturnTheTotalBet) {
    auto w = Quiet();
    w[3][0] = S;
    w[4][2] = S;
    SetWindow(w);
    machine->FindMatch(0, 2);
    EXPECT_EQ(machine->Money(), start);
    EXPECT_EQ(machine->lastWin, 45000_coins);
    EXPECT_TRUE(machine->Cycle().HandBackPending());
    Run(1.05);
    // The two scatters light up like a line win's cells.
    int lit = 0;
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            lit += Cell(c, r)->IsHighlighted() ? 1 : 0;
        }
    }
    EXPECT_EQ(lit, 2);
    EXPECT_TRUE(Cell(3, 0)->IsHighlighted());
    EXPECT_TRUE(Cell(4, 2)->IsHighlighted());
    Run(3.1);
    EXPECT_EQ(Shown(machine->hud.winLabel), "45,000");
}

TEST_F(EvaluationTest, TwoScattersDuringFreeSpinsCountEveryCoinOnce) {
    machine->totalFreeSpins = 3;
    machine->totalFreeWin = 1000_coins;
    auto w = LineWin(A6);
    w[3][0] = S;
    w[4][2] = S;
    SetWindow(w);
    machine->FindMatch(0, 2);
    const Coins lineWin = 150000_coins;
    EXPECT_EQ(machine->totalFreeSpins, 2);
    EXPECT_EQ(machine->Money(), start + lineWin + 45000_coins);  // a free spin costs nothing
    EXPECT_EQ(machine->lastWin, lineWin + 45000_coins);
    EXPECT_EQ(machine->totalFreeWin, 1000_coins + lineWin + 45000_coins);
}

TEST_F(EvaluationTest, ThreeScattersAwardFreeSpinsAndTheCard) {
    auto w = Quiet();
    w[0][0] = S;
    w[2][1] = S;
    w[4][2] = S;
    SetWindow(w);
    machine->FindMatch(0, 2);
    EXPECT_EQ(machine->totalFreeSpins, 10);
    EXPECT_EQ(Shown(machine->hud.freeSpinsLabel), "10");
    EXPECT_FALSE(machine->Cycle().HandBackPending());  // the card hands back itself
    Run(1.05);
    EXPECT_TRUE(Cell(0, 0)->IsHighlighted());
    EXPECT_TRUE(Cell(4, 2)->IsHighlighted());
    EXPECT_FALSE(Cell(1, 1)->IsHighlighted());
    EXPECT_TRUE(machine->hud.cardRandom->Child(0)->ActiveSelf());
}

TEST_F(EvaluationTest, ThreeScattersOnTheLastFreeSpinEndTheSeriesAndStartANewOne) {
    machine->totalFreeSpins = 1;
    machine->indexRandom = A2;
    machine->totalFreeWin = 4e8_coins;
    machine->hud.bigWinClips = {AudioClip::Silent("tier0", 1), AudioClip::Silent("tier1", 1),
                                AudioClip::Silent("tier2", 1)};
    auto w = Quiet();
    w[0][0] = S;
    w[2][1] = S;
    w[4][2] = S;
    SetWindow(w);
    machine->FindMatch(0, 2);
    EXPECT_EQ(machine->totalFreeSpins, 10);
    EXPECT_EQ(machine->indexRandom, -1);  // the old series' symbol is gone
    EXPECT_TRUE(machine->showTotalWin);
    Run(1.05);
    EXPECT_TRUE(Received(machine->hud.bigWinAnim.Get(), "Open"));
    const AudioSource* speaker = machine->hud.bigWinAnim->Child(2)->GetComponent<AudioSource>();
    EXPECT_EQ(speaker->clip, machine->hud.bigWinClips[0]);  // 400,000,000 is below the first tier
    Run(5.1);
    EXPECT_EQ(machine->Presenter().BigWinShown(), 4e8);
    EXPECT_EQ(Shown(machine->hud.bigWinLabel), "400,000,000");
    EXPECT_FALSE(machine->showTotalWin);
    EXPECT_EQ(machine->totalFreeWin, 0_coins);
}

// The player spins while the last series' total still shows, and that spin wins a new series:
// the total's hand-back must not start the first free spin while the new card still draws the
// series symbol (it played with no symbol, or one the card only passed through).
TEST_F(EvaluationTest, ASpinDuringTheSeriesTotalTakesOverItsHandBack) {
    machine->totalFreeSpins = 1;
    machine->indexRandom = A2;
    machine->totalFreeWin = 4e8_coins;
    SetWindow(Quiet());
    machine->FindMatch(0, 2);
    ASSERT_TRUE(machine->showTotalWin);
    Run(1.5);
    machine->Spin();
    ASSERT_TRUE(machine->IsSpinning());
    EXPECT_FALSE(machine->showTotalWin);  // the total has been shown; this spin wins its own
    for (int frame = 0; frame < 600 && machine->IsSpinning(); ++frame) {
        engine->Step(1);
    }
    ASSERT_FALSE(machine->IsSpinning());
    // As when the spin showed three scatters: a new series whose card hands play back itself.
    machine->Cycle().StopHandBack();
    machine->hud.spritesRandom = {std::make_shared<Sprite>(), std::make_shared<Sprite>(),
                                  std::make_shared<Sprite>()};
    machine->totalFreeSpins = 10;
    // The card passes through every other symbol and ends on a4.
    draws.random.PushInts({A1, A2, A3, A5, A6, A1, A2, A3, A5, A6, A1, A2, A4});
    machine->StartRoutine(machine->Presenter().FXRandom());
    // The card ends on its symbol about 6 s on, while the total's hand-back was due; no spin
    // starts before.
    for (int frame = 0; frame < 60 * 12 && machine->indexRandom != A4; ++frame) {
        engine->Step(1);
        ASSERT_FALSE(machine->IsSpinning()) << "a free spin started while the card drew, at frame " << frame;
    }
    EXPECT_EQ(machine->indexRandom, A4);
    // The card hands play back, and the first free spin plays the card's symbol.
    for (int frame = 0; frame < 60 * 10 && !machine->IsSpinning(); ++frame) {
        engine->Step(1);
    }
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_EQ(machine->SpinSymbol(), A4);
}

// A spin that wins a series and the pick bonus at once: the bonus closes while the series' card
// still draws its symbol, and its hand-back must leave the first free spin to the card.
TEST_F(EvaluationTest, APickBonusClosingWhileTheSeriesCardDrawsLeavesTheFirstFreeSpinToTheCard) {
    auto w = Quiet();
    w[0][0] = S;
    w[2][1] = S;
    w[4][2] = S;
    SetWindow(w);
    machine->FindMatch(0, 2);
    ASSERT_EQ(machine->totalFreeSpins, 10);
    Run(3.5);  // the card is turning
    machine->CloseBonus(SymbolKind::Bonus);
    for (int frame = 0; frame < 60 * 14 && !machine->IsSpinning(); ++frame) {
        engine->Step(1);
    }
    ASSERT_TRUE(machine->IsSpinning());
    // The card has ended (the series shows) and the spin plays the symbol it ended on.
    EXPECT_TRUE(machine->hud.butFreeSpin->GetObject()->ActiveSelf());
    EXPECT_GE(machine->SpinSymbol(), 0);
    EXPECT_EQ(machine->SpinSymbol(), machine->indexRandom);
}

TEST_F(EvaluationTest, BigWinCountsUpAndHandsBackAfterThePanel) {
    machine->isAuto = true;
    machine->betIndex = 7;  // 10,000,000 a line
    machine->Bets().SetBet(false);
    machine->SetMoney(1e10_coins);
    start = machine->Money();
    SetWindow(LineWin(A6));
    machine->FindMatch(0, 2);
    EXPECT_EQ(machine->lastWin, 3e8_coins);
    EXPECT_FALSE(machine->Cycle().HandBackPending());
    Run(1.05);
    EXPECT_TRUE(Received(machine->hud.bigWinAnim.Get(), "Open"));
    // Counting from the moment the panel opens, never held at 0.
    Run(0.1);
    EXPECT_GT(machine->Presenter().BigWinShown(), 0);
    EXPECT_NE(Shown(machine->hud.bigWinLabel), "0");
    Run(2.9);  // halfway through the count-up
    EXPECT_GT(machine->Presenter().BigWinShown(), 0);
    EXPECT_LT(machine->Presenter().BigWinShown(), 3e8);
    Run(2.1);
    EXPECT_EQ(machine->Presenter().BigWinShown(), 3e8);
    EXPECT_FALSE(machine->IsSpinning());
    Run(2);  // one second until the hand-back, one more for AutoSpin
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_TRUE(Received(machine->hud.bigWinAnim.Get(), "Close"));
}

TEST_F(EvaluationTest, BonusSymbolsWithoutABonusGameLeaveTheSpinButtonUsable) {
    WithoutBonusGame(SymbolKind::Bonus);
    auto w = Quiet();
    w[0][0] = B;
    w[1][1] = B;
    w[3][2] = B;
    SetWindow(w);
    machine->FindMatch(0, 2);
    Run(1.05);
    EXPECT_TRUE(machine->inBonus);
    EXPECT_TRUE(Cell(1, 1)->IsHighlighted());
    Run(2.1);
    EXPECT_FALSE(machine->inBonus);
    EXPECT_TRUE(machine->hud.butSpin->interactable);
    EXPECT_FALSE(Received(machine->hud.mainGame.Get(), "Hide"));
}

TEST_F(EvaluationTest, AutoPlayGoesOnThroughBonusSymbolsWithoutABonusGame) {
    WithoutBonusGame(SymbolKind::Bonus);
    machine->isAuto = true;
    auto w = Quiet();
    w[0][0] = B;
    w[1][1] = B;
    w[3][2] = B;
    SetWindow(w);
    machine->FindMatch(0, 2);
    Run(1.2);
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_FALSE(machine->inBonus);
}

TEST_F(EvaluationTest, BonusSymbolsOpenThePickBonusAndHoldThePlay) {
    SceneObject* chests = engine->ActiveScene()->CreateObject("Chests");
    for (SettingBonus& entry : machine->payTable->settingBonus) {
        if (entry.tyleStyle == SymbolKind::Bonus) {
            entry.bonusObj = chests;
        }
    }
    int opened = 0;
    machine->openPickBonus = [&] { ++opened; };
    machine->isAuto = true;
    auto w = LineWin();
    w[3][0] = B;
    w[3][1] = B;
    w[4][2] = B;
    SetWindow(w);
    machine->FindMatch(0, 2);
    Run(1.05);
    EXPECT_TRUE(machine->inBonus);
    machine->isInput = true;
    machine->Spin();  // refused while the bonus is about to open
    EXPECT_FALSE(machine->IsSpinning());
    Run(2.1);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(machine->inBonus);  // until the bonus hands back
    EXPECT_EQ(Triggers(machine->hud.mainGame.Get()).back(), "Hide");
    Run(10);
    EXPECT_FALSE(machine->IsSpinning());  // the bonus hands back through CloseBonus
    machine->CloseBonus(SymbolKind::Bonus);
    EXPECT_FALSE(machine->inBonus);
    EXPECT_EQ(Triggers(machine->hud.mainGame.Get()).back(), "Show");
    Run(1.1);
    EXPECT_TRUE(machine->IsSpinning());
}

TEST_F(EvaluationTest, FiveWildsClaimTheJackpot) {
    float burstDuration = 0;
    int burstCount = 0;
    int fairy = 0;
    machine->jackpotBurst = [&](SceneObject&, float d, int n) {
        burstDuration = d;
        burstCount = n;
    };
    machine->jackpotFairy = [&] { ++fairy; };
    auto w = Quiet();
    for (int c = 0; c < 5; ++c) {
        w[static_cast<size_t>(c)][1] = W;
    }
    SetWindow(w);
    machine->FindMatch(0, 2);
    EXPECT_EQ(fairy, 1);
    EXPECT_EQ(burstDuration, 16);
    EXPECT_EQ(burstCount, 400);
    EXPECT_EQ(machine->lastWin, 750000_coins);
    Run(0.2);  // no server configured: the pool reads 0
    EXPECT_EQ(machine->lastWin, 750000_coins);
    EXPECT_EQ(Shown(machine->hud.labelJackpot), "JACKPOT: 0");
}

TEST_F(EvaluationTest, BoosterSymbolStartsTheBoosterWhereItLanded) {
    auto w = Quiet();
    w[2][1] = O;
    SetWindow(w);
    machine->FindMatch(0, 2);
    SceneObject* booster = machine->payTable->settingBonus[2].bonusObj.Get();
    ASSERT_NE(booster, nullptr);
    const Vector3 point = machine->hud.listPoint->Child((2 - 1) * 5 + 2)->WorldPosition();
    EXPECT_NEAR(booster->Child(0)->WorldPosition().x, point.x, 1e-4);
    EXPECT_NEAR(booster->Child(0)->WorldPosition().y, point.y, 1e-4);
    engine->Step(1);
    EXPECT_EQ(machine->timeCounter, 120);
}

TEST_F(EvaluationTest, ExpansionFillsTheFreeSpinSymbolsColumnsAndPaysEveryLine) {
    machine->totalFreeSpins = 5;
    machine->indexRandom = A6;
    auto w = Quiet();
    w[0][0] = A6;
    w[2][2] = A6;
    w[4][1] = A6;
    SetWindow(w);
    machine->Cycle().Stopped().clear();
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            machine->Cycle().Stopped().emplace_back(Cell(c, r));
        }
    }
    machine->StartRoutine(machine->Cycle().Expand());
    Run(1.0);
    EXPECT_EQ(Cell(0, 1)->GetTileType(), A1);
    Run(0.05);
    EXPECT_EQ(Cell(0, 1)->GetTileType(), A6);  // one cell every quarter second
    EXPECT_EQ(Cell(0, 2)->GetTileType(), A1);
    EXPECT_TRUE(machine->Cycle().Expanded());
    Run(1.8);  // six cells changed, then a quarter second more
    EXPECT_TRUE(machine->Cycle().Expanded());
    for (int c : {0, 2, 4}) {
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Cell(c, r)->GetTileType(), A6);
        }
    }
    // every payline crosses columns 0, 2 and 4: nine wins of three
    ASSERT_EQ(machine->Presenter().WinningLines().size(), 9u);
    EXPECT_EQ(machine->Presenter().WinCounts(), std::vector<int>(9, 3));
    EXPECT_EQ(machine->lastWin, 1350000_coins);
    EXPECT_EQ(machine->totalFreeSpins, 4);
    EXPECT_TRUE(Cell(0, 0)->IsHighlighted());
    EXPECT_TRUE(machine->hud.highlightLine->lineRenderers.front()->IsEnabled());
    Run(5.1);  // 0.5 s per line and one more: cleared
    EXPECT_FALSE(machine->Presenter().Highlighting());
    EXPECT_FALSE(machine->hud.highlightLine->lineRenderers.front()->IsEnabled());
}

TEST_F(EvaluationTest, SingleLineHighlightsCycleThroughTheWins) {
    auto& pays = machine->payTable->settingPays;
    pays[A2].soundCash = AudioClip::Silent("long", 2.5);
    pays[A3].soundCash = AudioClip::Silent("short", 2.0);
    LineEvaluator::Result wins;
    wins.wins = {{1, A3, 3}, {0, A2, 3}};
    machine->Presenter().ListWins(wins);
    machine->Presenter().StartLineHighlights(2);
    Audio::ClearRecentOneShots();
    std::vector<Vector3> firstPath;
    for (int call = 0; call < 4; ++call) {
        machine->Presenter().DisplayHighlight(0, 2, true);
        const size_t line = call % 2 == 0 ? 1 : 0;
        EXPECT_EQ(machine->hud.highlightLine->path.front(),
                  Cell(0, PayData::line[line][0])->GetObject()->WorldPosition());
    }
    std::vector<std::string> played;
    for (const auto& shot : Audio::RecentOneShots()) {
        played.push_back(shot.clip);
    }
    // a sound of more than 2 seconds only for the first line of a cycle
    EXPECT_EQ(played, (std::vector<std::string>{"short", "short"}));
    machine->Presenter().ClearHighlight();
    machine->Presenter().DisplayHighlight(0, 2, true);
    EXPECT_EQ(machine->Presenter().HighlightCount(), 0);
}

}  // namespace
}  // namespace nl::test
