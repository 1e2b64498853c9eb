// The game playing against a game server that keeps its wallet: the real game scene on the
// virtual clock, the real server on 127.0.0.1 with its SQLite files. A thousand spins with gifts
// and a purchase end on the server's balance to the coin; a report the server refuses sets the
// game's balance to the server's; the board shows the server's balance.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "model/OutcomeJournal.h"
#include "online/GameServerClient.h"
#include "online/WalletClient.h"
#include "platform/system/Prefs.h"
#include "scenes/GameContentFixture.h"
#include "server/SqliteWalletStore.h"
#include "server/WalletService.h"
#include "store/GrantJournal.h"

namespace nl {
namespace {

class WalletClientTest : public test::GameContentFixture {
protected:
    void AddServices(HttpServer& server) override {
        std::string error;
        wallets_ = SqliteWalletStore::Open(dir_ / "wallet.sqlite3", &error);
        ASSERT_NE(wallets_, nullptr) << error;
        wallet_ = std::make_unique<WalletService>(*store_, *wallets_);
        server.Add(*wallet_);
        game_->UseWallets(wallets_.get());
    }
    void SetUp() override {
        GameContentFixture::SetUp();
        // A game without the pick bonus, so auto-play never waits on a player's picks.
        test::GameBundleBuilder game("fruits/");
        std::string data;
        for (int i = 1; i <= 6; ++i) {
            game.Picture("avatar/a" + std::to_string(i) + ".png");
            data += "a" + std::to_string(i) + "\n";
        }
        game.Picture("wild.png").Picture("scatter.png").Picture("background-1.png");
        game.Data(data + "WILD\nSCATTER\n");
        test::WriteFile(content_.Folder() + "/Android/fruits", game.Build());
        WalletClient::Install();
    }
    void TearDown() override {
        GameContentFixture::TearDown();
        BalanceStore::onStore = nullptr;
    }

    SlotMachine* Machine() const { return SlotMachine::Instance; }
    // The server's balance for this device, read from its store.
    Coins ServerBalance() {
        std::string error;
        std::optional<HeldWallet> w = wallets_->Find(Device::DeviceId(), &error);
        EXPECT_TRUE(w.has_value()) << error;
        return w ? w->balance : Coins();
    }
    // Frames until every report is sent and answered and no spin is open.
    bool Drain() {
        const bool done = RunUntil([this] {
            WalletClient* c = WalletClient::Instance;
            return c && WalletClient::Queued() == 0 && !Machine()->IsSpinning() &&
                   WalletClient::SeedsHeld() > 0;
        });
        EXPECT_TRUE(done) << "queued " << WalletClient::Queued() << ", seeds " << WalletClient::SeedsHeld()
                          << ", spinning " << Machine()->IsSpinning() << ", ledger "
                          << Prefs::GetString(WalletClient::kKey, "").substr(0, 300);
        return done;
    }
    bool SpinOnce() {
        SlotMachine* m = Machine();
        if (!RunUntil([m] { return m->isInput && !m->IsSpinning() && !m->inBonus; })) {
            return false;
        }
        const int64_t before = m->Ledger().Last().id;
        m->Spin();
        return RunUntil([m, before] { return m->Ledger().Last().id != before && !m->IsSpinning(); });
    }

    std::unique_ptr<SqliteWalletStore> wallets_;
    std::unique_ptr<WalletService> wallet_;
};

TEST_F(WalletClientTest, AThousandSpinsWithGiftsAndAPurchaseEndOnTheServersBalance) {
    Prefs::SetString(BalanceStore::kKey, "500000000");
    OpenGame();
    ASSERT_TRUE(Drain());
    SlotMachine* m = Machine();
    int wins = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(SpinOnce()) << "spin " << i;
        wins += m->Ledger().Last().lineWin.IsZero() ? 0 : 1;
        if (i % 150 == 75) {
            // A gift, paid the way the timed gifts pay.
            OutcomeJournal("gift").Grant({}, Coins::Whole(40'000), {}, [m](Coins a) { m->PlusMoney(a); });
        }
        if (i == 500) {
            BalanceOwner owner;
            owner.owner = Ref<Component>(m);
            owner.balance = [m] { return m->Money(); };
            owner.add = [m](Coins c) { m->PlusMoney(c); };
            owner.markBuyer = [m] { m->totalSpin = -1; };
            ASSERT_TRUE(
                GrantJournal::Commit({"purchase-1", Coins::Whole(2'000'000), 0, true, false}, &owner));
        }
    }
    ASSERT_TRUE(Drain());
    EXPECT_GT(wins, 20);
    EXPECT_EQ(WalletClient::Instance->Corrections(), 0);
    EXPECT_EQ(ServerBalance(), m->Money());
    EXPECT_EQ(ServerBalance(), BalanceStore::Stored());
    EXPECT_EQ(m->totalSpin, -1);
}

// A modified game: it pays itself a win the spin never had. The server refuses the report and
// the game's balance becomes the server's.
TEST_F(WalletClientTest, AForgedWinIsRefusedAndTheGameTakesTheServersBalance) {
    Prefs::SetString(BalanceStore::kKey, "50000000");
    OpenGame();
    ASSERT_TRUE(Drain());
    SlotMachine* m = Machine();
    ASSERT_TRUE(SpinOnce());
    ASSERT_TRUE(Drain());
    const Coins vouched = ServerBalance();
    ASSERT_EQ(vouched, m->Money());
    // The forged client pays itself a million inside the spin's settlement and reports the spin
    // with that win in it.
    m->spinSettled = [](const SpinRecord& real) {
        SlotMachine& sm = *SlotMachine::Instance;
        sm.SetMoney(sm.Money() + Coins::Whole(1'000'000));
        SpinRecord r = real;
        r.lineWin += Coins::Whole(1'000'000);
        r.balanceAfter += Coins::Whole(1'000'000);
        WalletClient::Settled(r.game, r.ToJson(), r.seed, r.balanceAfter - r.balanceBefore);
    };
    ASSERT_TRUE(SpinOnce());
    EXPECT_GT(m->Money(), vouched);  // what the forged game shows until the server answers
    ASSERT_TRUE(Drain());
    EXPECT_GE(WalletClient::Instance->Corrections(), 1);
    EXPECT_EQ(m->Money(), ServerBalance());
    EXPECT_EQ(BalanceStore::Stored(), ServerBalance());
    EXPECT_LE(ServerBalance(), vouched);  // the spin's own coins count only once it replays
}

// The board takes the balance from the wallet, not from what a device sends.
TEST_F(WalletClientTest, TheBoardShowsTheServersBalanceWhateverTheDeviceSends) {
    Prefs::SetString(BalanceStore::kKey, "50000000");
    OpenGame();
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(SpinOnce());
    ASSERT_TRUE(Drain());
    httplib::Client client("127.0.0.1", server_->Port());
    const httplib::Params form = {{"type", "getrank"},
                                  {"game", "fruits"},
                                  {"name", "me"},
                                  {"device", Device::DeviceId()},
                                  {"exp", "1"},
                                  {"level", "1"},
                                  {"credit", "9999999999.0"},
                                  {"avatar", "0"},
                                  {"secret", GameServerClient::StoredSecret()}};
    auto r = client.Post(GameServerClient::kRecordPath, form);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const nlohmann::json board = nlohmann::json::parse(r->body);
    bool found = false;
    for (const auto& row : board["Items"]) {
        if (row.value("Own", false)) {
            found = true;
            EXPECT_DOUBLE_EQ(row["Credit"].get<double>(), ServerBalance().ToDouble());
        }
    }
    EXPECT_TRUE(found) << r->body;
}

}  // namespace
}  // namespace nl
