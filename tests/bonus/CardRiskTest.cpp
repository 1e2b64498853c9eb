// The card risk game in a real game scene on the virtual clock, with the built-in card faces and
// scripted cards: the money of every way a game ends, when the result is committed, and the
// presses that must do nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoinsForTests.h"
#include "bonus/Poker.h"
#include "bonus/PokerController.h"
#include "engine/GameFixture.h"
#include "model/OutcomeJournal.h"
#include "platform/assets/Resources.h"
#include "platform/base/Format.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

const Coins kBalance = Coins::Whole(100000);  // the spin's win already in it
const Coins kWin = Coins::Whole(1000);

class CardRiskTest : public test::GameFixture {
protected:
    void SetUp() override {
        Resources::SetFolder(NINELINES_TEST_BINARY_DIR "/resources");
        GameFixture::SetUp();
        Start();
        SceneObject* holder = engine->ActiveScene()->Find("Canvas/RiskGame");
        ASSERT_NE(holder, nullptr);
        game = holder->GetComponent<PokerController>();
        ASSERT_NE(game, nullptr);
        ASSERT_EQ(game->pokers.size(), 52u);
        ASSERT_NE(game->faceDown, nullptr);
    }
    void TearDown() override {
        GameFixture::TearDown();
        Resources::SetFolder("");
    }

    // The machine after a spin that won kWin, and the press of RISK.
    void OpenAfterAWin() {
        machine->SetMoney(kBalance);
        machine->ShowWin(kWin, kWin);
        engine->Step(1);
        ASSERT_TRUE(machine->hud.butRisk->Click());
        ASSERT_TRUE(machine->inRisk);
    }
    Button* Control(const std::string& name) const {
        SceneObject* o = engine->ActiveScene()->Find("Canvas/RiskBackground/CardTable/" + name);
        return o ? o->GetComponent<Button>() : nullptr;
    }
    int FaceOf(PokerType suit) const {
        for (size_t i = 0; i < game->pokers.size(); ++i) {
            if (game->pokers[i].pokerType == suit) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Bets on `bet` with the next card of `suit`, and lets the card land.
    void Deal(const std::string& bet, PokerType suit) {
        draws.random.PushInt(FaceOf(suit));
        ASSERT_TRUE(Control(bet)->Click()) << bet;
        Run(2.1);
    }
    // What the open game of the journal owes; 0 when none is open.
    static Coins Committed() {
        const std::vector<OutcomeJournal::Entry> open = OutcomeJournal(PokerController::kKind).Pending();
        return open.empty() ? Coins() : open.back().owed;
    }

    PokerController* game = nullptr;
};

TEST_F(CardRiskTest, TheBalanceAfterEveryWayAGameEnds) {
    struct Card {
        const char* bet;
        PokerType suit;
    };
    struct Case {
        const char* name;
        std::vector<Card> cards;
        bool collect;   // pressed after the cards; otherwise the game closed itself
        Coins balance;  // after the close
        Coins shownWin;
    };
    const Case cases[] = {
        {"a red heart", {{"Red", PokerType::Hearts}}, true, kBalance + kWin * 2, kWin * 2},
        {"then a club on clubs",
         {{"Red", PokerType::Hearts}, {"Clubs", PokerType::Clubs}},
         true,
         kBalance + kWin * 8,
         kWin * 8},
        {"then a wrong colour",
         {{"Red", PokerType::Diamonds}, {"Red", PokerType::Spade}},
         false,
         kBalance - kWin,
         Coins()},
        {"a wrong suit first", {{"Spade", PokerType::Hearts}}, false, kBalance - kWin, Coins()},
        {"six right in a row", std::vector<Card>(6, Card{"Black", PokerType::Clubs}), false,
         kBalance + kWin * 64, kWin * 64},
        {"collect before any card", {}, true, kBalance, Coins()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAfterAWin();
        for (size_t i = 0; i < c.cards.size(); ++i) {
            Deal(c.cards[i].bet, c.cards[i].suit);
            if (i + 1 < c.cards.size()) {
                // Between cards the pot is committed and the balance waits for the close.
                EXPECT_EQ(machine->Money(), kBalance);
                EXPECT_EQ(Committed(), game->lastWin);
                EXPECT_EQ(game->riskTimes, static_cast<int>(i + 1));
            }
        }
        if (c.collect) {
            EXPECT_TRUE(machine->inRisk);
            EXPECT_TRUE(Control("RiskCollect")->Click());
        }
        EXPECT_FALSE(machine->inRisk);
        EXPECT_EQ(machine->Money(), c.balance);
        EXPECT_EQ(Prefs::GetString("mm"), c.balance.ToString());
        EXPECT_EQ(machine->lastWin, c.shownWin);
        Run(5);  // the WIN label counts up to what is shown
        EXPECT_EQ(Shown(machine->hud.winLabel), Format::Grouped(c.shownWin));
        EXPECT_FALSE(Prefs::HasKey(PokerController::kPotKey));
        EXPECT_TRUE(OutcomeJournal(PokerController::kKind).Pending().empty());
        EXPECT_EQ(game->riskTimes, 0);
        // A second close (collect pressed again) changes nothing.
        game->Close();
        EXPECT_EQ(machine->Money(), c.balance);
        Run(1);
    }
    // The row keeps the last five cards.
    EXPECT_EQ(game->cards.size(), 5u);
}

TEST_F(CardRiskTest, TheCardIsCommittedBeforeItTurnsFaceUp) {
    OpenAfterAWin();
    draws.random.PushInt(FaceOf(PokerType::Spade));
    ASSERT_TRUE(Control("Red")->Click());
    // Still face down: the loss is already in the store, the balance not yet touched.
    EXPECT_EQ(Committed(), -kWin);
    EXPECT_EQ(machine->Money(), kBalance);
    EXPECT_EQ(game->riskTimes, 1);
    Run(0.3);
    // Bets and the collect while the card moves do nothing.
    Control("Black")->Click();
    Control("RiskCollect")->Click();
    EXPECT_TRUE(machine->inRisk);
    EXPECT_EQ(game->riskTimes, 1);
    Run(1.8);
    EXPECT_FALSE(machine->inRisk);
    EXPECT_EQ(machine->Money(), kBalance - kWin);
}

TEST_F(CardRiskTest, RiskTakesAPressOnlyWhileTheMachineRestsWithAWin) {
    engine->Step(1);
    EXPECT_FALSE(machine->hud.butRisk->interactable);  // no win yet
    machine->ShowWin(kWin, kWin);
    engine->Step(1);
    EXPECT_TRUE(machine->hud.butRisk->interactable);
    machine->isAuto = true;
    engine->Step(1);
    EXPECT_FALSE(machine->hud.butRisk->interactable);
    machine->isAuto = false;
    machine->Spin();
    engine->Step(1);
    EXPECT_FALSE(machine->hud.butRisk->interactable);
}

TEST_F(CardRiskTest, AGameLeftOpenIsSettledOnItsCardsByTheNextScene) {
    struct Case {
        const char* entry;
        int64_t expected;
    };
    const Case cases[] = {{"-1000", 4000}, {"8000", 13000}, {"8000 13000", 13000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Prefs::SetString("mm", "5000");
        Prefs::SetString(PokerController::kPotKey, c.entry);
        Start();
        EXPECT_EQ(machine->Money(), Coins::Whole(c.expected));
        EXPECT_FALSE(Prefs::HasKey(PokerController::kPotKey));
    }
    // The same from the journal, whichever way the card went, and once.
    for (const int64_t owed : {-1000, 8000}) {
        SCOPED_TRACE(owed);
        Prefs::SetString("mm", "5000");
        OutcomeJournal(PokerController::kKind).Draw({{"card", 1}}, Coins::Whole(owed));
        Start();
        EXPECT_EQ(machine->Money(), Coins::Whole(5000 + owed));
        EXPECT_TRUE(OutcomeJournal(PokerController::kKind).Pending().empty());
        Start();
        EXPECT_EQ(machine->Money(), Coins::Whole(5000 + owed));
    }
}

TEST(PokerTest, SuitsFromNamesAndBetsAgainstSuits) {
    EXPECT_EQ(Poker::SuitOf("Cards/Hearts_Q"), PokerType::Hearts);
    EXPECT_EQ(Poker::SuitOf("Spades_10"), PokerType::Spade);
    EXPECT_EQ(Poker::SuitOf("Joker"), PokerType::Diamonds);      // no suit word
    EXPECT_EQ(Poker::SuitOf("hearts_2"), PokerType::Diamonds);   // the words are case-sensitive
    EXPECT_EQ(Poker::SuitOf("Hearts_Clubs"), PokerType::Clubs);  // a later word wins
    EXPECT_EQ(PokerController::Judge("red", PokerType::Diamonds), 2);
    EXPECT_EQ(PokerController::Judge("black", PokerType::Hearts), 0);
    EXPECT_EQ(PokerController::Judge("spade", PokerType::Spade), 4);
    EXPECT_EQ(PokerController::Judge("clubs", PokerType::Spade), 0);
    EXPECT_EQ(PokerController::Judge("Red", PokerType::Hearts), -1);
}

// A stored pot outside what the card game can pay on the balance it found (a take-back larger
// than the balance, a pot beyond six right cards) is kept aside instead of paid.
TEST_F(CardRiskTest, APotNoCardGameCanReachIsKeptAsideNotPaid) {
    for (const char* entry : {"-1000000000000", "1e300", "30000000", "-5000.5 0"}) {
        SCOPED_TRACE(entry);
        Prefs::DeleteAll();
        Prefs::SetString("mm", "5000");
        Prefs::SetString(PokerController::kPotKey, entry);
        Restart();
        EXPECT_EQ(machine->Money(), 5000_coins);
        EXPECT_FALSE(Prefs::HasKey(PokerController::kPotKey));
        EXPECT_EQ(Prefs::GetString(std::string(PokerController::kPotKey) + ".unreadable"), entry);
    }
}

}  // namespace
}  // namespace nl
