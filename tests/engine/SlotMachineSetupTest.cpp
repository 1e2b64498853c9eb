/*
 * Starts a whole slot machine from a test bundle and checks the state it reaches: symbols, grid,
 * labels, balance, risk button and background picture. What start-up reads, such as Prefs or the
 * bundle, has to be in place before Start; fields set by hand come after it. Screen changes are
 * judged by the triggers an object received, and timed changes by running the engine forward.
 */
#include "GameFixture.h"

namespace nl::test {
namespace {

using SlotMachineSetupTest = GameFixture;

TEST_F(SlotMachineSetupTest, FirstStartLoadsSymbolsBuildsTheGridAndWritesTheBalance) {
    Start();
    EXPECT_EQ(machine->money, 10000000);
    EXPECT_EQ(Prefs::GetString("mm", ""), "10000000");
    // Indices follow the order of the symbol set: six normal symbols take 0 to 5, then W is 6, S
    // 7, B 8 and O 9, which makes ten. A kind the set lacks, here hearts, has index -1.
    EXPECT_EQ(machine->totalSymbols, 10);
    EXPECT_EQ(machine->wildIndex, W);
    EXPECT_EQ(machine->scatterIndex, S);
    EXPECT_EQ(machine->bonusIndex, B);
    EXPECT_EQ(machine->otherIndex, O);
    EXPECT_EQ(machine->heartsIndex, -1);
    EXPECT_EQ(machine->lanes, 9);
    EXPECT_EQ(machine->totalBet, 45000);
    EXPECT_EQ(Shown(machine->moneyLabel), "10,000,000");
    EXPECT_EQ(Shown(machine->betLabel), "45,000");
    EXPECT_EQ(Shown(machine->lineLabel), "9");
    EXPECT_EQ(Shown(machine->winLabel), "0");
    for (int c = 0; c < 5; ++c) {
        const Line* line = machine->lineList[static_cast<size_t>(c)].Get();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetObject()->name, "Line00" + std::to_string(c + 1));
        EXPECT_EQ(line->GetObject()->Parent()->name, "Base00" + std::to_string(c + 1));
        ASSERT_EQ(line->items.size(), 7u);
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(line->items[i]->GetObject()->name, "Tile00" + std::to_string(i + 1));
            EXPECT_FALSE(line->items[i]->IsHighlighted());
        }
    }
    EXPECT_EQ(machine->objsc.size(), 5u);
    EXPECT_TRUE(Received(machine->mainGame.Get(), "Show"));
    EXPECT_TRUE(machine->butSpin->GetObject()->ActiveSelf());
    EXPECT_FALSE(machine->butAutoSpin->GetObject()->ActiveSelf());
}

TEST_F(SlotMachineSetupTest, StoredBalanceAndSpinCount) {
    const struct {
        const char* stored;
        // A stored text that is no number reads as 0, not as the 10000000 a first start gives.
        double money;
    } cases[] = {{"12345.5", 12345.5}, {"lots", 0}};
    for (const auto& c : cases) {
        Prefs::SetString("mm", c.stored);
        Prefs::SetInt("totalSpin", -1);
        Start();
        EXPECT_EQ(machine->money, c.money) << c.stored;
        EXPECT_EQ(machine->totalSpin, -1);
    }
}

TEST_F(SlotMachineSetupTest, RiskButtonDoesNothingWithoutACardGame) {
    Start();
    WithoutBonusGame(TyleStyle::Wild);
    machine->lastWin = 100;  // the button takes a press only with a win to gamble
    engine->Step(1);
    EXPECT_TRUE(machine->butRisk->Click());
    EXPECT_FALSE(machine->inRisk);
    EXPECT_FALSE(Received(machine->mainGame.Get(), "Hide"));
}

TEST_F(SlotMachineSetupTest, RiskButtonOpensTheCardGameAndCloseBonusHandsBack) {
    Start();
    SceneObject* cards = engine->ActiveScene()->CreateObject("Cards");
    // The Animator takes the "Show" trigger that is looked for below.
    cards->AddComponent<Animator>();
    for (SettingBonus& entry : machine->payTable->settingBonus) {
        if (entry.tyleStyle == TyleStyle::Wild) {
            entry.bonusObj = cards;
        }
    }
    machine->lastWin = 100;
    engine->Step(1);
    EXPECT_TRUE(machine->butRisk->Click());
    EXPECT_TRUE(machine->inRisk);
    EXPECT_TRUE(machine->riskBackground->ActiveSelf());
    EXPECT_TRUE(Received(cards, "Show"));
    machine->CloseBonus(TyleStyle::Wild);
    EXPECT_FALSE(machine->inRisk);
    EXPECT_FALSE(machine->riskBackground->ActiveSelf());
    // Start has already sent mainGame one "Show", so finding any would prove little; the last
    // trigger is the one that counts.
    EXPECT_EQ(Triggers(machine->mainGame.Get()).back(), "Show");
}

using BackgroundTest = GameFixture;

class TwoBackgroundsTest : public GameFixture {
protected:
    // Extends the base bundle instead of replacing it, so Start finds two pictures and the rest of
    // the game is unchanged.
    GameBundleBuilder MakeBundle() override {
        GameBundleBuilder b = GameFixture::MakeBundle();
        b.Picture("background/background2.png");
        return b;
    }
};

TEST_F(BackgroundTest, OnePictureStaysForGood) {
    Start();
    ASSERT_EQ(machine->background.size(), 1u);
    EXPECT_EQ(machine->lastBG, 0);
    EXPECT_EQ(machine->BG->sprite, machine->background[0]);
    EXPECT_FALSE(machine->IsInvoking("UpdateBackground"));
}

// The change is due every 180 s. At 179 s the first picture still stands, at 181 s the other one
// has come, and at 361 s the second change has brought the first back.
TEST_F(TwoBackgroundsTest, TwoPicturesAlternateEveryThreeMinutes) {
    Start();
    ASSERT_EQ(machine->background.size(), 2u);
    // Either picture may come first, so the index is read rather than assumed; 1 - first is then
    // the other one.
    const int first = machine->lastBG;
    ASSERT_GE(first, 0);
    Run(179);
    EXPECT_EQ(machine->lastBG, first);
    Run(2);
    EXPECT_EQ(machine->lastBG, 1 - first);
    EXPECT_EQ(machine->BG->sprite, machine->background[static_cast<size_t>(1 - first)]);
    Run(180);
    EXPECT_EQ(machine->lastBG, first);
}

TEST_F(BackgroundTest, NoUsablePictureShowsNothingAndReturns) {
    Start();
    // Two entries but no picture in either: the search for a different one has to end by itself
    // and leave lastBG at -1.
    machine->background = {nullptr, nullptr};
    machine->lastBG = -1;
    machine->UpdateBackground();
    EXPECT_EQ(machine->lastBG, -1);
    machine->background.clear();
    machine->UpdateBackground();
    EXPECT_EQ(machine->lastBG, -1);
}

}  // namespace
}  // namespace nl::test
