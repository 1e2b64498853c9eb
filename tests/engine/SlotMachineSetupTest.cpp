/*
 * Brings up the whole game through the shared fixture and checks the state the machine starts in,
 * then how it treats stored values and the risk button. Tests about stored values write Prefs
 * before the start, because the machine takes its balance and counters from there while it sets
 * up. The risk tests start first and then change the pay table entry of the wild kind, which
 * decides whether a press opens a card game.
 */
#include <climits>
#include <vector>

#include "CoinsForTests.h"
#include "GameFixture.h"

namespace nl::test {
namespace {

using SlotMachineSetupTest = GameFixture;

// With no balance stored, the machine grants 10,000,000 and writes it at once as plain digits;
// only the label has separators. The bet of 45,000 over 9 lanes comes to 5,000 a lane.
TEST_F(SlotMachineSetupTest, FirstStartLoadsSymbolsBuildsTheGridAndWritesTheBalance) {
    Start();
    EXPECT_EQ(machine->Money(), 10000000_coins);
    EXPECT_EQ(Prefs::GetString("mm", ""), "10000000");
    EXPECT_EQ(machine->totalSymbols, 10);
    EXPECT_EQ(machine->wildIndex, W);
    EXPECT_EQ(machine->scatterIndex, S);
    EXPECT_EQ(machine->bonusIndex, B);
    EXPECT_EQ(machine->otherIndex, O);
    // -1 marks a symbol kind that the loaded set does not have.
    EXPECT_EQ(machine->heartsIndex, -1);
    EXPECT_EQ(machine->lanes, 9);
    EXPECT_EQ(machine->totalBet, 45000_coins);
    EXPECT_EQ(Shown(machine->hud.moneyLabel), "10,000,000");
    EXPECT_EQ(Shown(machine->hud.betLabel), "45,000");
    EXPECT_EQ(Shown(machine->hud.lineLabel), "9");
    EXPECT_EQ(Shown(machine->hud.winLabel), "0");
    for (int c = 0; c < 5; ++c) {
        const ReelColumn* line = machine->columns[static_cast<size_t>(c)].Get();
        ASSERT_NE(line, nullptr);
        // Object names count from one and indexes from zero: column 0 is Line001 under Base001.
        EXPECT_EQ(line->GetObject()->name, "Line00" + std::to_string(c + 1));
        EXPECT_EQ(line->GetObject()->Parent()->name, "Base00" + std::to_string(c + 1));
        ASSERT_EQ(line->items.size(), 7u);
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(line->items[i]->GetObject()->name, "Tile00" + std::to_string(i + 1));
            EXPECT_FALSE(line->items[i]->IsHighlighted());
        }
    }
    EXPECT_EQ(machine->anticipationEffects.size(), 5u);
    EXPECT_TRUE(Received(machine->hud.mainGame.Get(), "Show"));
    EXPECT_TRUE(machine->hud.butSpin->GetObject()->ActiveSelf());
    EXPECT_FALSE(machine->hud.butAutoSpin->GetObject()->ActiveSelf());
}

// A stored balance that is no amount: the machine starts at 0, the text is kept aside, and the
// player is told on the screen instead of finding the coins gone without a word.
TEST_F(SlotMachineSetupTest, AnUnreadableStoredBalanceIsKeptAsideAndShown) {
    for (const char* text : {"NaN", "abc", "", "inf"}) {
        SCOPED_TRACE(text);
        // Clears the text set aside in the previous round, which could otherwise satisfy the check
        // of this one.
        Prefs::DeleteAll();
        Prefs::SetString("mm", text);
        Restart();
        EXPECT_EQ(machine->Money(), 0_coins);
        // The fallback differs from each stored text, so a missing key cannot pass for one that
        // was kept.
        EXPECT_EQ(Prefs::GetString("mm.unreadable", "<none>"), text);
        ASSERT_TRUE(machine->hud.messageLabel);
        EXPECT_TRUE(machine->hud.messageLabel->GetObject()->ActiveSelf());
        EXPECT_EQ(Shown(machine->hud.messageLabel), SlotMachine::kBalanceSetAsideText);
    }
}

// The counters never wrap: the spin count stays at its top (a wrapped count would read as a
// coin buyer's -1 or a new player's first spins), and spin numbers go on past 2^31 - 1.
TEST_F(SlotMachineSetupTest, SpinCountAndSpinNumbersNeverWrapOrRepeat) {
    Prefs::SetInt("totalSpin", INT32_MAX);
    // Stored here as an integer but read back below as text, since the next number no longer fits
    // in 32 bits.
    Prefs::SetInt(SpinLedger::kSpinIdKey, INT32_MAX);
    Start();
    std::vector<int64_t> ids;
    machine->onEvaluated = [&](const SpinRecord& r) { ids.push_back(r.id); };
    for (int spin = 0; spin < 2; ++spin) {
        machine->Spin();
        // Lets the spin roll out and be evaluated, so that its id is recorded before the next one
        // starts.
        Run(6);
    }
    EXPECT_EQ(machine->totalSpin, INT32_MAX);
    EXPECT_EQ(Prefs::GetInt("totalSpin"), INT32_MAX);
    // The stored number is the last one used: from 2147483647 the first spin takes 2147483648 and
    // the second 2147483649.
    EXPECT_EQ(ids, (std::vector<int64_t>{2147483648LL, 2147483649LL}));
    EXPECT_EQ(Prefs::GetString(SpinLedger::kSpinIdKey), "2147483649");
}

// Balances may be stored with a fraction or an exponent, and fifteen digits come back exactly. A
// spin count of -1 must survive the start unchanged, as it marks a coin buyer.
TEST_F(SlotMachineSetupTest, StoredBalanceAndSpinCount) {
    const struct {
        const char* stored;
        Coins money;
    } cases[] = {{"12345.5", Coins::Parse("12345.5").value()},
                 {"1E+15", 1'000'000'000'000'000_coins},
                 {"999999999999999", 999'999'999'999'999_coins}};
    for (const auto& c : cases) {
        Prefs::SetString("mm", c.stored);
        Prefs::SetInt("totalSpin", -1);
        Start();
        EXPECT_EQ(machine->Money(), c.money) << c.stored;
        EXPECT_EQ(machine->totalSpin, -1);
    }
}

TEST_F(SlotMachineSetupTest, RiskButtonDoesNothingWithoutACardGame) {
    Start();
    WithoutBonusGame(SymbolKind::Wild);
    machine->lastWin = 100_coins;  // the button takes a press only with a win to gamble
    // A frame passes between setting the win and the press, so that the button can follow the new
    // win.
    engine->Step(1);
    // The press is accepted, which shows that the missing card game, not a disabled button, keeps
    // the machine out of risk mode. The main game must stay visible, as nothing would take its
    // place.
    EXPECT_TRUE(machine->hud.butRisk->Click());
    EXPECT_FALSE(machine->inRisk);
    EXPECT_FALSE(Received(machine->hud.mainGame.Get(), "Hide"));
}

TEST_F(SlotMachineSetupTest, RiskButtonOpensTheCardGameAndCloseBonusHandsBack) {
    Start();
    SceneObject* cards = engine->ActiveScene()->CreateObject("Cards");
    // The animator records the triggers sent to the object, which is how the Show below is seen.
    cards->AddComponent<Animator>();
    // Entries are taken by reference so that the card object lands in the pay table itself, not in
    // a copy.
    for (SettingBonus& entry : machine->payTable->settingBonus) {
        if (entry.tyleStyle == SymbolKind::Wild) {
            entry.bonusObj = cards;
        }
    }
    machine->lastWin = 100_coins;
    engine->Step(1);
    EXPECT_TRUE(machine->hud.butRisk->Click());
    EXPECT_TRUE(machine->inRisk);
    EXPECT_TRUE(machine->hud.riskBackground->ActiveSelf());
    EXPECT_TRUE(Received(cards, "Show"));
    machine->CloseBonus(SymbolKind::Wild);
    EXPECT_FALSE(machine->inRisk);
    EXPECT_FALSE(machine->hud.riskBackground->ActiveSelf());
    // Only the last trigger counts here: the main game already got a Show at the start, so finding
    // one anywhere in the list would prove nothing about the hand-back.
    EXPECT_EQ(Triggers(machine->hud.mainGame.Get()).back(), "Show");
}

}  // namespace
}  // namespace nl::test
