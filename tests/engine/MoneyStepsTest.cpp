// The money steps of a spin: what the store holds after its start and after its settlement, and
// what a new start does with a spin, a free-spin series or a jackpot claim left behind.
#include <nlohmann/json.hpp>

#include "CoinsForTests.h"
#include "GameFixture.h"
#include "ScriptedJackpot.h"
#include "engine/GameRecall.h"
#include "model/BalanceStore.h"
#include "model/JackpotService.h"
#include "model/OutcomeJournal.h"
#include "online/GameServerClient.h"
#include "platform/base/Format.h"
#include "server/AvatarStore.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/SqliteGameStore.h"

namespace nl::test {
namespace {

using Json = nlohmann::json;

Coins StoredBalance() {
    return BalanceStore::Stored();
}

class MoneyStepsTest : public GameFixture {
protected:
    // Starts a spin from its own seeded stream; the seed comes from a default source seeded with
    // `seed`, so the same number gives the same spin.
    void SpinSeeded(uint64_t seed) {
        Random::Seed(seed);
        machine->isInput = true;
        machine->Spin();
        ASSERT_TRUE(machine->IsSpinning());
    }
    void Settle() {
        for (int i = 0; i < 200 && (machine->IsSpinning() || PendingSpin()); ++i) {
            Run(0.1);
        }
        ASSERT_FALSE(PendingSpin());
        ASSERT_FALSE(Prefs::HasKey(SpinLedger::kPendingKey));
    }
    // The pending spin's record, wherever the store keeps it: the journal's open entry, or the
    // single record of an older build.
    static std::optional<Json> PendingSpin() {
        const std::vector<OutcomeJournal::Entry> open = OutcomeJournal(SpinLedger::kJournalKind).Pending();
        EXPECT_LE(open.size(), 1u);
        if (!open.empty()) {
            return open.front().record;
        }
        if (Prefs::HasKey(SpinLedger::kPendingKey)) {
            return Json::parse(Prefs::GetString(SpinLedger::kPendingKey));
        }
        return std::nullopt;
    }
    // Rewrites the store as an older build left it: the pending spin `record` under its own key,
    // outside the journal (whose only open entry was that spin).
    static void StoreAsAnOlderBuild(const Json& record) {
        Prefs::Batch step;
        Prefs::DeleteKey(OutcomeJournal::kKey);
        Prefs::SetString(SpinLedger::kPendingKey, record.dump());
    }
    // The store forms a pending spin is found in at start-up.
    static constexpr bool kOlderBuild[] = {false, true};
};

TEST_F(MoneyStepsTest, ASpinQuitMidRollIsChargedAndSettledOnTheNextStartWithTheWinItsSeedGives) {
    const Coins kNewPlayer = 10000000_coins;
    scriptSpins = false;
    // The spin played through, for reference.
    Start();
    const Coins totalBet = machine->totalBet;
    SpinSeeded(42);
    Settle();
    const SpinRecord whole = machine->Ledger().Last();
    const Coins wholeBalance = StoredBalance();
    ASSERT_GT(whole.lineWin, 0_coins);  // a spin that pays: the win is what must not be lost
    EXPECT_EQ(whole.balanceBefore, kNewPlayer);
    EXPECT_EQ(wholeBalance, kNewPlayer - totalBet + whole.TotalWin());

    // The same spin, quit while the reels turn; the store as this build and as an older one
    // leaves it.
    for (const bool older : kOlderBuild) {
        SCOPED_TRACE(older ? "an older build's store" : "this build's store");
        Prefs::DeleteAll();
        Restart();
        SpinSeeded(42);
        Run(0.5);
        EXPECT_EQ(StoredBalance(), kNewPlayer - totalBet);  // charged when it started
        EXPECT_EQ(Prefs::GetInt("totalSpin"), 1);
        EXPECT_FALSE(Prefs::HasKey(SpinLedger::kPendingKey));
        const std::optional<Json> pending = PendingSpin();
        ASSERT_TRUE(pending);
        EXPECT_EQ((*pending)["seed"].get<uint64_t>(), whole.seed);
        EXPECT_EQ((*pending)["balanceBefore"].get<double>(), kNewPlayer.ToDouble());
        if (older) {
            StoreAsAnOlderBuild(*pending);
        }
        const std::string experience = Prefs::GetString("playerEXP");

        Restart();  // the next start settles it before anything else
        EXPECT_FALSE(machine->isInput);
        Settle();  // and the record is gone, in either form
        const SpinRecord replayed = machine->Ledger().Last();
        EXPECT_EQ(replayed.id, 1);
        EXPECT_EQ(replayed.window, whole.window);
        EXPECT_EQ(replayed.lineWin, whole.lineWin);
        EXPECT_EQ(replayed.scatterReturn, whole.scatterReturn);
        EXPECT_EQ(replayed.balanceAfter, whole.balanceAfter);
        EXPECT_EQ(StoredBalance(), wholeBalance);
        // Nothing of the start happens twice.
        EXPECT_EQ(Prefs::GetInt("totalSpin"), 1);
        EXPECT_EQ(Prefs::GetString("playerEXP"), experience);
        const std::vector<SpinRecord> recall = GameRecall::Load();
        ASSERT_EQ(recall.size(), 1u);
        EXPECT_EQ(recall[0].seed, whole.seed);
        Run(4);
        EXPECT_TRUE(machine->isInput);
    }
}

TEST_F(MoneyStepsTest, ASpinPendingInAnotherGameWaitsForItAndNoSpinStartsMeanwhile) {
    scriptSpins = false;
    for (const bool older : kOlderBuild) {
        SCOPED_TRACE(older ? "an older build's store" : "this build's store");
        Prefs::DeleteAll();
        Restart();
        SpinSeeded(5);
        Run(0.3);
        std::optional<Json> pending = PendingSpin();
        ASSERT_TRUE(pending);
        (*pending)["game"] = "gems";
        if (older) {
            StoreAsAnOlderBuild(*pending);
        } else {
            // The same entry, of another game.
            OutcomeJournal::Entry entry = OutcomeJournal(SpinLedger::kJournalKind).Pending().front();
            ASSERT_TRUE(OutcomeJournal(SpinLedger::kJournalKind).Update(entry.id, *pending, entry.owed));
        }
        const Coins balance = StoredBalance();
        Restart();
        Run(5);
        machine->Spin();
        EXPECT_FALSE(machine->IsSpinning());
        EXPECT_EQ(Shown(machine->hud.messageLabel), "FINISH THE LAST SPIN IN gems");
        EXPECT_EQ(StoredBalance(), balance);
        EXPECT_EQ(PendingSpin(), pending);
        EXPECT_EQ(Prefs::HasKey(SpinLedger::kPendingKey), older);
    }
}

TEST_F(MoneyStepsTest, TheSettlementKeepsTheLastTenSpinsNewestFirst) {
    scriptSpins = false;
    Start();
    Random::Seed(7);
    for (int spin = 1; spin <= 12; ++spin) {
        machine->isInput = true;
        machine->Spin();
        Settle();
        Run(12);  // any presentation and hand-back are over
        // A free-spin series the spin awarded plays itself out: its spins are recalled too.
        for (int wait = 0; wait < 100 && machine->totalFreeSpins > 0; ++wait) {
            Run(5);
        }
        ASSERT_EQ(machine->totalFreeSpins, 0);
    }
    const std::vector<SpinRecord> recall = GameRecall::Load();
    ASSERT_EQ(recall.size(), GameRecall::kKept);
    ASSERT_GE(recall[0].id, 12);
    for (size_t i = 0; i < recall.size(); ++i) {
        EXPECT_EQ(recall[i].id, recall[0].id - static_cast<int64_t>(i));
    }
    // Each entry's balances follow on from the one before it.
    for (size_t i = 0; i + 1 < recall.size(); ++i) {
        EXPECT_EQ(recall[i].balanceBefore, recall[i + 1].balanceAfter) << i;
        EXPECT_EQ(recall[i].balanceAfter,
                  recall[i].balanceBefore - recall[i].Charged() + recall[i].TotalWin());
    }
    EXPECT_EQ(StoredBalance(), recall[0].balanceAfter);
}

TEST_F(MoneyStepsTest, AFreeSpinSeriesGoesOnAfterARestartWithItsSymbolAndBet) {
    Start();
    machine->betIndex = 2;
    machine->Bets().SetLine();
    const Coins totalBet = machine->totalBet;
    SetWindow({{{S, A1, A2}, {A3, S, A4}, {A5, A6, S}, {A1, A2, A3}, {A4, A5, A6}}});
    machine->FindMatch(0, 2);
    ASSERT_EQ(machine->totalFreeSpins, 10);
    const Json series =
        Json::parse(Prefs::GetString(std::string(FreeSpinSeries::kKey) + ":" + machine->gameID));
    EXPECT_EQ(series["left"], 10);
    const int symbol = series["symbol"].get<int>();
    EXPECT_GE(symbol, A1);
    EXPECT_LE(symbol, A6);
    // The card ends on the symbol the settlement committed.
    Run(8);
    EXPECT_EQ(machine->indexRandom, symbol);

    Restart();
    EXPECT_EQ(machine->totalFreeSpins, 10);
    EXPECT_EQ(machine->indexRandom, symbol);
    EXPECT_EQ(machine->totalBet, totalBet);
    const Coins balance = StoredBalance();
    Run(1.1);
    EXPECT_TRUE(machine->IsSpinning());   // the series plays on by itself
    EXPECT_EQ(StoredBalance(), balance);  // and costs nothing
    EXPECT_EQ(
        Json::parse(Prefs::GetString(std::string(FreeSpinSeries::kKey) + ":" + machine->gameID))["left"], 9);
}

class JackpotClaimTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        GameSceneConfig().jackpotService = service;
    }
    void TearDown() override {
        GameFixture::TearDown();
        GameSceneConfig() = GameSceneSettings{};
    }
    std::shared_ptr<ScriptedJackpot> service = std::make_shared<ScriptedJackpot>();
};

TEST_F(JackpotClaimTest, AClaimIsStoredBeforeItIsSentRetriedUnderItsNameAndPaidOnceAfterARestart) {
    Start();
    Run(0.05);
    service->AnswerLast(700_coins);  // the pool asked for at the start
    SetWindow({{{W, W, W}, {W, W, W}, {W, W, W}, {W, W, W}, {W, W, W}}});
    machine->FindMatch(0, 2);
    const Coins settled = StoredBalance();
    EXPECT_TRUE(Prefs::HasKey(JackpotClaims::kKey));  // stored before it goes
    Run(0.02);
    const Json claims = Json::parse(Prefs::GetString(JackpotClaims::kKey))["claims"];
    ASSERT_EQ(claims.size(), 1u);
    const std::string name = claims[0]["id"].get<std::string>();
    EXPECT_EQ(name.size(), 16u);
    ASSERT_EQ(service->Claims().size(), 1u);
    EXPECT_EQ(service->Claims()[0].claimId, name);

    service->AnswerLast(0_coins, true);  // the reply is lost
    Run(0.2);
    EXPECT_EQ(StoredBalance(), settled);
    Run(JackpotExchange::kClaimRetrySeconds);
    ASSERT_EQ(service->Claims().size(), 2u);  // the same claim again
    EXPECT_EQ(service->Claims()[1].claimId, name);

    Restart();  // quit before that answer came
    Run(0.05);
    ASSERT_EQ(service->Claims().size(), 3u);
    EXPECT_EQ(service->Claims()[2].claimId, name);
    EXPECT_EQ(StoredBalance(), settled);
    service->AnswerLast(5000_coins);
    Run(0.2);
    EXPECT_EQ(StoredBalance(), settled + 5000_coins);
    EXPECT_FALSE(Prefs::HasKey(JackpotClaims::kKey));
    EXPECT_EQ(GameRecall::Load()[0].jackpotWin, 5000_coins);
    EXPECT_EQ(GameRecall::Load()[0].balanceAfter, settled + 5000_coins);

    Restart();  // nothing is claimed or paid again
    Run(6);
    EXPECT_EQ(service->Claims().size(), 3u);
    EXPECT_EQ(StoredBalance(), settled + 5000_coins);
}

TEST_F(JackpotClaimTest, EveryClaimLeftPendingGoesAgainUnderItsOwnName) {
    Prefs::SetString(
        JackpotClaims::kKey,
        R"({"claims":[{"id":"aaaa","game":"fruits","spin":4},{"id":"bbbb","game":"gems","spin":5}]})");
    Start();
    Run(0.05);
    const std::vector<JackpotService::Exchange> claims = service->Claims();
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0].claimId, "aaaa");
    EXPECT_EQ(claims[0].gameID, "fruits");
    EXPECT_EQ(claims[1].claimId, "bbbb");
    EXPECT_EQ(claims[1].gameID, "gems");
}

// The game server itself on 127.0.0.1, with its store in a temporary folder; it can be stopped
// and started again on the same port and store.
class LocalGameServer {
public:
    bool Start(int port = 0) {
        std::string error;
        store_ = SqliteGameStore::Open(dir_.Path() + "/server.sqlite3", &error);
        avatars_ = std::make_unique<AvatarStore>(dir_.Path() + "/avatars");
        if (!store_ || !avatars_->Init(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        service_ = std::make_unique<GameService>(*store_, *avatars_);
        HttpServer::Settings settings;
        settings.port = port;
        settings.quiet = true;
        server_ = std::make_unique<HttpServer>(settings);
        server_->Add(*service_);
        if (!server_->Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    void Stop() {
        if (server_) {
            server_->Stop();
        }
        server_.reset();
        service_.reset();
        avatars_.reset();
        store_.reset();
    }
    ~LocalGameServer() { Stop(); }
    int Port() const { return server_->Port(); }
    std::string Url() const { return server_->Url(); }

private:
    TempDir dir_;
    std::unique_ptr<SqliteGameStore> store_;
    std::unique_ptr<AvatarStore> avatars_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<HttpServer> server_;
};

class ClaimOverHttpTest : public GameFixture {
protected:
    void TearDown() override {
        GameFixture::TearDown();
        GameSceneConfig() = GameSceneSettings{};
    }
    LocalGameServer server;
};

TEST_F(ClaimOverHttpTest, AClaimWhoseReplyIsLostIsCreditedOnceAfterARestart) {
    ASSERT_TRUE(server.Start());
    const int port = server.Port();
    GameSceneConfig().serverBaseUrl = server.Url();
    GameSceneConfig().gameIds["Game"] = "fruits";
    Start();
    const Coins pool = Coins::FromDouble(GameService::Settings{}.poolSeed).value();
    ASSERT_TRUE(Await([&] { return machine->Jackpot().Pool() == pool; }));

    // The server goes away as the jackpot lands: the claim gets no reply.
    server.Stop();
    SetWindow({{{W, W, W}, {W, W, W}, {W, W, W}, {W, W, W}, {W, W, W}}});
    machine->FindMatch(0, 2);
    const Coins settled = StoredBalance();
    ASSERT_TRUE(Prefs::HasKey(JackpotClaims::kKey));
    Run(1);
    EXPECT_EQ(StoredBalance(), settled);

    // The player quits; the server comes back; the game starts again and claims once.
    engine.reset();
    ASSERT_TRUE(server.Start(port));
    NewEngine();
    Start();
    ASSERT_TRUE(Await([&] { return !Prefs::HasKey(JackpotClaims::kKey); }));
    EXPECT_EQ(StoredBalance(), settled + pool);
    EXPECT_EQ(GameRecall::Load()[0].jackpotWin, pool);
    // Nothing more is claimed: the pool stays as the claim left it, and the balance too.
    Run(JackpotExchange::kClaimRetrySeconds * 2);
    WebClient::Instance().PollUntilIdle(5);
    EXPECT_EQ(StoredBalance(), settled + pool);
}

}  // namespace
}  // namespace nl::test
