// The machine's record of each evaluated spin, which the simulator logs: told once per spin,
// with the window and the amounts as evaluated, and for a jackpot only once the pool is paid.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "CoinsForTests.h"
#include "engine/GameFixture.h"
#include "online/GameServerClient.h"
#include "platform/net/TestHttpServer.h"
#include "scenes/GameScene.h"

namespace nl::test {
namespace {

class EvaluatedSpinTest : public GameFixture {
protected:
    void Listen() {
        machine->onEvaluated = [this](const SpinRecord& r) { told.push_back(r); };
        machine->isInput = false;  // as after the reels have rolled
    }

    std::vector<SpinRecord> told;
};

TEST_F(EvaluatedSpinTest, EachSpinIsToldOnceAsEvaluated) {
    Start();
    Listen();
    // a6 on the middle row of the first three reels, and two scatters.
    auto window = Quiet();
    for (int c = 0; c < 3; ++c) {
        window[static_cast<size_t>(c)][1] = A6;
    }
    window[3][0] = S;
    window[4][2] = S;
    SetWindow(window);
    const Coins before = machine->Money();
    machine->FindMatch(0, 2);
    ASSERT_EQ(told.size(), 1u);
    const SpinRecord& paid = told[0];
    EXPECT_FALSE(paid.free);
    EXPECT_EQ(paid.window, window);
    ASSERT_EQ(paid.lines.size(), 1u);
    EXPECT_EQ(paid.lines[0].line, 0);
    EXPECT_EQ(paid.lines[0].symbol, A6);
    EXPECT_EQ(paid.lines[0].count, 3);
    EXPECT_EQ(paid.lineWin, 150000_coins);
    EXPECT_EQ(paid.scatterReturn, 45000_coins);
    EXPECT_EQ(paid.balanceBefore, before);
    EXPECT_EQ(paid.balanceAfter, before - 45000_coins + 150000_coins + 45000_coins);
    EXPECT_EQ(paid.balanceAfter, machine->Money());

    // The last free spin of a series with a1 expanded: the series' end drops the symbol, but the
    // record keeps the one the spin was evaluated with.
    Run(20);
    machine->isInput = false;
    machine->totalFreeSpins = 1;
    machine->indexRandom = A1;
    machine->Cycle().SetExpanded(true);
    window = Quiet();
    window[0] = {A1, A1, A1};
    window[2] = {A1, A1, A1};
    window[4] = {W, W, W};
    SetWindow(window);
    machine->FindMatch(0, 2);
    ASSERT_EQ(told.size(), 2u);
    const SpinRecord& free = told[1];
    EXPECT_TRUE(free.free);
    EXPECT_TRUE(free.expanded);
    EXPECT_EQ(free.indexRandom, A1);
    EXPECT_EQ(machine->indexRandom, -1);
    EXPECT_EQ(free.freeSpinsLeft, 0);
    EXPECT_EQ(free.lines.size(), 9u);
    EXPECT_EQ(free.balanceAfter, free.balanceBefore + free.lineWin);
}

// A free spin pressed while the free-spin card still turns: the card changes the symbol it shows
// while the reels roll, but the spin plays with the symbol it started with from its first column
// to its evaluation, records that one, and plays the same again from its record.
// A spin pressed while a new series' card turns waits for the card: the first free spin plays
// the symbol the card ends on, records it, and plays the same again from its record.
TEST_F(EvaluatedSpinTest, AFreeSpinPressedWhileTheCardTurnsWaitsAndRecordsTheSymbolItPlayedWith) {
    scriptSpins = false;
    Start();
    machine->onEvaluated = [this](const SpinRecord& r) { told.push_back(r); };
    auto window = Quiet();
    window[0][0] = S;
    window[2][1] = S;
    window[4][2] = S;
    SetWindow(window);
    machine->FindMatch(0, 2);  // a new series, and its card
    ASSERT_EQ(machine->totalFreeSpins, 10);
    Run(1.1);  // input is back; the card turns from the third second on
    machine->Spin();
    EXPECT_FALSE(machine->IsSpinning());
    Run(2.5);  // the card is turning
    machine->Spin();
    EXPECT_FALSE(machine->IsSpinning());
    for (int step = 0; step < 60 && told.size() < 2; ++step) {
        Run(0.5);
    }
    ASSERT_EQ(told.size(), 2u);
    const SpinRecord first = told[1];
    EXPECT_TRUE(first.free);
    EXPECT_GE(first.indexRandom, 0);
    EXPECT_EQ(first.indexRandom, machine->indexRandom);  // the card's symbol, kept by the series

    machine->StopPlay();
    machine->ResumeSpin(first);
    for (int step = 0; step < 60 && told.size() < 3; ++step) {
        Run(0.5);
    }
    ASSERT_GE(told.size(), 3u);
    const SpinRecord& again = told[2];
    EXPECT_EQ(again.indexRandom, first.indexRandom);
    EXPECT_EQ(again.expanded, first.expanded);
    EXPECT_EQ(again.window, first.window);
    EXPECT_EQ(again.lines.size(), first.lines.size());
    EXPECT_EQ(again.lineWin, first.lineWin);
}

// A game server whose jackpot claims wait until the test lets them go, in turn; claim n pays
// n x 100,000.
class JackpotRecordTest : public EvaluatedSpinTest {
protected:
    void SetUp() override {
        EvaluatedSpinTest::SetUp();
        server.server().Post(
            GameServerClient::kJackpotPath, [this](const httplib::Request& req, httplib::Response& res) {
                std::unique_lock<std::mutex> lock(mutex);
                if (req.body.find("isJackpot=False") != std::string::npos) {
                    res.set_content("250000", "text/plain");
                    return;
                }
                const int claim = ++claims;
                released.wait_for(lock, std::chrono::seconds(10), [this, claim] { return allowed >= claim; });
                res.set_content(std::to_string(claim * 100000), "text/plain");
            });
        ASSERT_TRUE(server.Start());
        GameSceneConfig().serverBaseUrl = server.Url();
        Start();
        Listen();
    }
    void TearDown() override {
        Release(1000);
        GameFixture::TearDown();
        GameSceneConfig() = GameSceneSettings{};
    }
    // Lets the claims up to the n-th be answered.
    void Release(int n) {
        std::lock_guard<std::mutex> lock(mutex);
        allowed = n;
        released.notify_all();
    }
    void FiveWilds() {
        auto window = Quiet();
        for (auto& column : window) {
            column[1] = W;
        }
        SetWindow(window);
    }

    std::mutex mutex;
    std::condition_variable released;
    int claims = 0;
    int allowed = 0;
    TestHttpServer server;  // last, so it stops before what its handler uses goes
};

TEST_F(JackpotRecordTest, AJackpotSpinIsToldWhenThePoolIsPaid) {
    ASSERT_TRUE(Await([&] { return machine->Jackpot().Pool() > 0_coins; }));  // the start-up fetch
    FiveWilds();
    const Coins before = machine->Money();
    machine->FindMatch(0, 2);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(machine->Ledger().ClaimHeld());
    Release(1);
    ASSERT_TRUE(Await([&] { return !told.empty(); }));
    ASSERT_EQ(told.size(), 1u);
    const SpinRecord& r = told[0];
    EXPECT_TRUE(r.jackpot);
    EXPECT_EQ(r.jackpotWin, 100000_coins);
    EXPECT_EQ(r.balanceAfter, before - 45000_coins + r.lineWin + 100000_coins);
    EXPECT_EQ(r.balanceAfter, machine->Money());
    EXPECT_FALSE(machine->Ledger().ClaimHeld());
}

TEST_F(JackpotRecordTest, AClaimStillOutWhenTheNextJackpotIsEvaluatedStaysWithItsOwnSpin) {
    ASSERT_TRUE(Await([&] { return machine->Jackpot().Pool() > 0_coins; }));
    FiveWilds();
    machine->FindMatch(0, 2);
    Run(12);  // the claim is still held by the server
    ASSERT_TRUE(told.empty());
    machine->isInput = false;
    machine->FindMatch(0, 2);
    // The first spin is told as it stands, without the pool it has not been paid yet.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].jackpot);
    EXPECT_EQ(told[0].jackpotWin, 0_coins);
    // The late pool is paid but belongs to no spin still waiting; the second claim's does.
    const Coins before = machine->Money();
    Release(1);
    ASSERT_TRUE(Await([&] { return machine->Money() == before + 100000_coins; }));
    Run(1);
    EXPECT_EQ(told.size(), 1u);
    Release(2);
    ASSERT_TRUE(Await([&] { return told.size() == 2; }));
    EXPECT_TRUE(told[1].jackpot);
    EXPECT_EQ(told[1].jackpotWin, 200000_coins);
    EXPECT_EQ(told[1].balanceAfter, machine->Money());
}

}  // namespace
}  // namespace nl::test
