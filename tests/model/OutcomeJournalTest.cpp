// The outcome journal on a real store file: each phase is one commit with the caller's writes, a
// settled entry pays once, and a process killed at any phase leaves the store either before or
// after that phase, never between.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/OutcomeJournal.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

Coins C(int64_t coins) {
    return Coins::Whole(coins);
}

Coins Balance() {
    return Coins::Parse(Prefs::GetString("mm", "1000")).value_or(C(-1));
}

void AddToBalance(Coins amount) {
    Prefs::SetString("mm", (Balance() + amount).ToString());
}

class OutcomeJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::Close();
        char pattern[] = "/tmp/nl-journal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/prefs.sqlite3";
        ASSERT_TRUE(Prefs::Open(file_));
    }
    void TearDown() override {
        OutcomeJournal::onPhase = nullptr;
        Prefs::Close();
        fs::remove_all(dir_);
    }

    std::string dir_;
    std::string file_;
};

TEST_F(OutcomeJournalTest, AnEntryIsPaidOnceWithWhatItOwesAndRemembered) {
    const OutcomeJournal wheel("wheel");
    std::vector<std::string> phases;
    OutcomeJournal::onPhase = [&](const std::string& p) { phases.push_back(p); };

    const OutcomeJournal::Entry e =
        wheel.Draw({{"index", 3}}, C(250), C(0), [] { Prefs::SetInt("spins", 0); });
    EXPECT_EQ(e.kind, "wheel");
    ASSERT_EQ(wheel.Pending().size(), 1u);
    EXPECT_EQ(wheel.Pending()[0].record["index"], 3);
    EXPECT_EQ(wheel.Pending()[0].owed, C(250));
    EXPECT_TRUE(OutcomeJournal("pick").Pending().empty());
    wheel.Show(e.id);

    int payments = 0;
    const auto pay = [&](Coins owed) {
        ++payments;
        AddToBalance(owed);
    };
    EXPECT_EQ(wheel.Settle(e.id, pay), C(250));
    EXPECT_EQ(wheel.Settle(e.id, pay), std::nullopt);  // a second settlement pays nothing
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(Balance(), C(1250));
    EXPECT_TRUE(wheel.Pending().empty());
    ASSERT_EQ(OutcomeJournal::History().size(), 1u);
    EXPECT_EQ(OutcomeJournal::History()[0].paid, C(250));
    EXPECT_EQ(OutcomeJournal::History()[0].record["index"], 3);
    EXPECT_EQ(phases, (std::vector<std::string>{"wheel-draw", "wheel-drawn", "wheel-show", "wheel-pay",
                                                "wheel-paid"}));

    // Kept across a reopen, with ids that go on counting.
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(file_));
    const OutcomeJournal::Entry next = wheel.Draw({}, C(1));
    EXPECT_GT(next.id, e.id);
    EXPECT_EQ(Prefs::GetInt("spins", 9), 0);
}

// A kind that keeps its settled records elsewhere settles without joining the settled list: paid
// once all the same, and the others' entries stay in the list however many of it settle.
TEST_F(OutcomeJournalTest, AnEntrySettledUnrememberedPaysOnceAndLeavesTheListToTheOthers) {
    const OutcomeJournal gift("gift");
    gift.Settle(gift.Draw({{"day", 1}}, C(5)).id, AddToBalance);
    const OutcomeJournal spin("spin");
    for (size_t i = 0; i <= OutcomeJournal::kRemembered; ++i) {
        const OutcomeJournal::Entry e = spin.Draw({{"spin", i}}, C(1));
        EXPECT_EQ(spin.Settle(e.id, AddToBalance, false), C(1));
        EXPECT_EQ(spin.Settle(e.id, AddToBalance, false), std::nullopt);
    }
    EXPECT_TRUE(spin.Pending().empty());
    EXPECT_EQ(Balance(), C(1000 + 5 + OutcomeJournal::kRemembered + 1));
    ASSERT_EQ(OutcomeJournal::History().size(), 1u);
    EXPECT_EQ(OutcomeJournal::History()[0].kind, "gift");
}

TEST_F(OutcomeJournalTest, AnUpdateChangesWhatAnOpenEntryOwesAndAnAmountStaysExact) {
    const OutcomeJournal risk("risk");
    const OutcomeJournal::Entry e = risk.Draw({{"cards", 1}}, C(200));
    const Coins exact = *Coins::Parse("999999999999999.000000000000000001");
    EXPECT_TRUE(risk.Update(e.id, {{"cards", 2}}, exact));
    EXPECT_FALSE(risk.Update(e.id + 1, {}, C(5)));
    ASSERT_EQ(risk.Pending().size(), 1u);
    EXPECT_EQ(risk.Pending()[0].record["cards"], 2);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(file_));
    EXPECT_EQ(OutcomeJournal::Find(e.id)->owed, exact);
    // A take-back is paid as a negative amount.
    EXPECT_TRUE(risk.Update(e.id, {}, -C(300)));
    EXPECT_EQ(risk.Settle(e.id, AddToBalance), -C(300));
    EXPECT_EQ(Balance(), C(700));
    EXPECT_FALSE(risk.Update(e.id, {}, C(1)));  // settled: no longer open
}

// Inside a caller's batch (a spin's settlement) the draw is committed with the caller's writes,
// and "-drawn" is told only once that batch has ended.
TEST_F(OutcomeJournalTest, InsideACallersBatchTheCommittedPhaseWaitsForItsEnd) {
    std::vector<std::string> phases;
    OutcomeJournal::onPhase = [&](const std::string& p) { phases.push_back(p); };
    {
        Prefs::Batch settlement;
        OutcomeJournal("pick").Draw({}, C(0));
        EXPECT_EQ(phases, std::vector<std::string>{"pick-draw"});
        Prefs::SetString("mm", "5");
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"pick-draw", "pick-drawn"}));
}

TEST_F(OutcomeJournalTest, AGrantIsOneTransactionAndLeavesNothingOpen) {
    const OutcomeJournal gift("freeCoins");
    const OutcomeJournal::Settled s = gift.Grant(
        {{"gift", "coins"}}, C(250000), [] { Prefs::SetString("lastGetCoins", "today"); }, AddToBalance);
    EXPECT_EQ(s.paid, C(250000));
    EXPECT_EQ(Balance(), C(251000));
    EXPECT_EQ(Prefs::GetString("lastGetCoins"), "today");
    EXPECT_TRUE(gift.Pending().empty());
    EXPECT_EQ(OutcomeJournal::History().back().id, s.id);
}

TEST_F(OutcomeJournalTest, ARecordDrawnAsTextIsStoredAsTheWriterWouldAndReadsBack) {
    const OutcomeJournal spin("spin");
    const int64_t id = spin.DrawText(R"({"reels":[1,2],"seed":7})", C(3), C(2));
    const Json stored = Json::parse(Prefs::GetString(OutcomeJournal::kKey));
    EXPECT_EQ(Prefs::GetString(OutcomeJournal::kKey), stored.dump());
    EXPECT_EQ(stored["open"][0]["record"], Json({{"reels", {1, 2}}, {"seed", 7}}));
    ASSERT_EQ(spin.PendingIds(), std::vector<int64_t>{id});
    EXPECT_EQ(spin.Pending()[0].record["seed"], 7);
    EXPECT_EQ(spin.Pending()[0].cost, C(2));

    // Another writer's text (a step rolled back, a file put back) is what the next phase reads.
    Json other = stored;
    other["open"][0]["owed"] = "9";
    Prefs::SetString(OutcomeJournal::kKey, other.dump());
    EXPECT_EQ(spin.Settle(id, AddToBalance, false), C(9));
    EXPECT_TRUE(spin.PendingIds().empty());
    EXPECT_EQ(Json::parse(Prefs::GetString(OutcomeJournal::kKey))["next"], id + 1);
}

TEST_F(OutcomeJournalTest, AJournalThatCannotBeReadIsKeptAsideAndReadsEmpty) {
    Prefs::SetString(OutcomeJournal::kKey, "{\"next\": 3, \"open\": [{\"id\": 1}]}");
    EXPECT_TRUE(OutcomeJournal("pick").Pending().empty());
    EXPECT_EQ(Prefs::GetString(OutcomeJournal::kUnreadableKey), "{\"next\": 3, \"open\": [{\"id\": 1}]}");
    EXPECT_FALSE(Prefs::HasKey(OutcomeJournal::kKey));
    const OutcomeJournal::Entry e = OutcomeJournal("pick").Draw({}, C(10));
    EXPECT_EQ(OutcomeJournal::Find(e.id)->owed, C(10));
}

// The real file after a process was killed at each phase: a draw and its cost, a payment and its
// clearing, a grant's mark and its payment, are each all there or all absent.
TEST_F(OutcomeJournalTest, AKillAtEveryPhaseLeavesTheStoreBeforeOrAfterIt) {
    struct Case {
        const char* phase;
        bool drawn;  // the entry and its cost are stored
        bool paid;   // the payment is made and the entry cleared
        bool granted;
    };
    const std::vector<Case> cases = {
        {"wheel-draw", false, false, false}, {"wheel-drawn", true, false, false},
        {"wheel-show", true, false, false},  {"wheel-pay", true, false, false},
        {"wheel-paid", true, true, false},   {"gift-draw", true, true, false},
        {"gift-paid", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        Prefs::DeleteAll();
        Prefs::SetString("mm", "1000");
        Prefs::Close();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!Prefs::Open(file_)) {
                _exit(2);
            }
            const std::string at = c.phase;
            OutcomeJournal::onPhase = [at](const std::string& p) {
                if (p == at) {
                    raise(SIGKILL);
                }
            };
            const OutcomeJournal wheel("wheel");
            // A spin costs 100 and wins 400.
            const OutcomeJournal::Entry e =
                wheel.Draw({{"index", 2}}, C(400), C(100), [] { AddToBalance(-C(100)); });
            wheel.Show(e.id);
            wheel.Settle(e.id, AddToBalance);
            OutcomeJournal("gift").Grant(
                {}, C(50), [] { Prefs::SetInt("giftTaken", 1); }, AddToBalance);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        ASSERT_TRUE(Prefs::Open(file_));
        const OutcomeJournal wheel("wheel");
        const std::vector<OutcomeJournal::Entry> open = wheel.Pending();
        EXPECT_EQ(open.size(), c.drawn && !c.paid ? 1u : 0u);
        EXPECT_EQ(Balance(), C(1000) - (c.drawn ? C(100) : C(0)) + (c.paid ? C(400) : C(0)) +
                                 (c.granted ? C(50) : C(0)));
        EXPECT_EQ(Prefs::GetInt("giftTaken", 0), c.granted ? 1 : 0);
        // What a restart does with an open entry: pays it, once.
        for (const OutcomeJournal::Entry& e : open) {
            EXPECT_EQ(wheel.Settle(e.id, AddToBalance), C(400));
            EXPECT_EQ(wheel.Settle(e.id, AddToBalance), std::nullopt);
        }
        EXPECT_EQ(Balance(), C(1000) - (c.drawn ? C(100) : C(0)) + (c.drawn ? C(400) : C(0)) +
                                 (c.granted ? C(50) : C(0)));
    }
}

}  // namespace
}  // namespace nl
