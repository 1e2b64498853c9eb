// An unfinished spin of a game the content list no longer offers, in the real game scene with a
// real content server and store: the scene shows the choice, and each way out settles the spin
// once, with the balance, the pending record and HISTORY agreeing.
#include <gtest/gtest.h>

#include "CoinsForTests.h"
#include "engine/GameRecall.h"
#include "engine/PendingRecord.h"
#include "engine/SlotMachine.h"
#include "model/BalanceStore.h"
#include "platform/system/Prefs.h"
#include "scenes/GameContentFixture.h"
#include "scenes/HistoryPanel.h"
#include "scenes/PendingSpinPanel.h"

namespace nl::test {
namespace {

class PendingSpinPanelTest : public GameContentFixture {
protected:
    // A spin of "oldgame" charged and committed, and never settled: the store as a kill left it.
    void LeaveUnfinishedSpin() {
        SpinRecord started;
        started.id = 5;
        started.time = 1700000000;
        started.game = "oldgame";
        started.seed = 77;
        started.lanes = 9;
        started.betIndex = 2;
        started.bet = 100_coins;
        started.totalBet = 900_coins;
        started.balanceBefore = 10000000_coins;
        Prefs::SetString("mm", "9999100");
        Prefs::SetInt("totalSpin", 5);
        Prefs::SetInt("spinId", 5);
        // Left as an older build kept a pending spin: under its own key, outside the journal.
        PendingRecord(SpinLedger::kPendingKey).Put(started.ToJson());
    }

    SceneObject* Panel() const { return engine->ActiveScene()->FindDeep("PendingSpin"); }
    bool PanelShown() const { return Panel() != nullptr && Panel()->ActiveInHierarchy(); }
    std::string Message() const {
        SceneObject* panel = Panel();
        SceneObject* o = panel != nullptr ? panel->Find("Message") : nullptr;
        Text* t = o != nullptr ? o->GetComponent<Text>() : nullptr;
        return t != nullptr ? t->text : "";
    }
};

TEST_F(PendingSpinPanelTest, TheBetOfASpinWhoseGameIsGoneIsReturnedOnceAndShownInHistory) {
    LeaveUnfinishedSpin();
    OpenGame();
    ASSERT_TRUE(PanelShown());
    EXPECT_NE(Message().find("A SPIN OF OLDGAME IS UNFINISHED"), std::string::npos) << Message();
    EXPECT_NE(Message().find("BET OF 900"), std::string::npos) << Message();
    EXPECT_EQ(SlotMachine::Instance->Ledger().WaitingGame(), "oldgame");
    Shot("pending_spin_panel");

    ASSERT_TRUE(Input::Instance().Click("PendingSpin/ReturnBet"));
    RunSeconds(0.2);
    EXPECT_FALSE(PanelShown());
    EXPECT_FALSE(SpinLedger::Pending().has_value());
    EXPECT_EQ(BalanceStore::Stored(), 10000000_coins);
    EXPECT_EQ(SlotMachine::Instance->Money(), 10000000_coins);
    std::vector<SpinRecord> recall = GameRecall::Load();
    ASSERT_EQ(recall.size(), 1u);
    EXPECT_EQ(recall[0].id, 5);
    EXPECT_EQ(recall[0].game, "oldgame");
    EXPECT_EQ(recall[0].betReturned, 900_coins);
    EXPECT_EQ(recall[0].balanceAfter, 10000000_coins);
    EXPECT_EQ(HistoryPanel::WinsText(recall[0]), "BET RETURNED 900 (oldgame IS NO LONGER OFFERED)");
    // A second press returns nothing more.
    EXPECT_FALSE(SlotMachine::Instance->Ledger().ReturnWaitingBet());
    EXPECT_EQ(BalanceStore::Stored(), 10000000_coins);

    // Play goes on here.
    ASSERT_TRUE(Input::Instance().Click("Spin"));
    RunSeconds(6);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 6);
    EXPECT_EQ(GameRecall::Load().size(), 2u);
}

TEST_F(PendingSpinPanelTest, GettingTheGameBackPlaysTheSpinOutThere) {
    LeaveUnfinishedSpin();
    OpenGame();
    ASSERT_TRUE(PanelShown());
    // First the server does not have it: the choice stays, with why.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Input::Instance().Click("PendingSpin/GetGame"));
    ASSERT_TRUE(RunUntil([this] { return Message().find("COULD NOT BE DOWNLOADED") != std::string::npos; }));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(SpinLedger::Pending().has_value());

    WriteFile(dir_ / "content/Android/oldgame", SampleGame("oldgame"));
    ASSERT_TRUE(Input::Instance().Click("PendingSpin/GetGame"));
    ASSERT_TRUE(RunUntil([this] {
        return InGame() && SlotMachine::Instance->gameID == "oldgame" && !SpinLedger::Pending().has_value();
    }));
    RunSeconds(1);
    EXPECT_FALSE(PanelShown());
    std::vector<SpinRecord> recall = GameRecall::Load();
    ASSERT_FALSE(recall.empty());
    EXPECT_EQ(recall[0].id, 5);
    EXPECT_EQ(recall[0].game, "oldgame");
    EXPECT_EQ(recall[0].betReturned, Coins());
    EXPECT_EQ(recall[0].balanceAfter, 9999100_coins + recall[0].TotalWin());
}

}  // namespace
}  // namespace nl::test
