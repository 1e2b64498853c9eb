// The wallet's authority, against a real game server on 127.0.0.1 with its SQLite files: a
// session of honest spins, gifts and a purchase ends on the client's balance exactly; a forged
// win, a chosen seed and a skipped bet are refused with the server's state; a grant pays once.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "content/BundleFixture.h"
#include "engine/BetRules.h"
#include "engine/SpinRecord.h"
#include "engine/SpinReplay.h"
#include "engine/SymbolRules.h"
#include "server/HttpServer.h"
#include "server/ServerServices.h"
#include "server/WalletService.h"

namespace nl {
namespace {

using Form = std::vector<std::pair<std::string, std::string>>;
using Json = nlohmann::json;

// Six normal symbols, the wild, the scatter, the bonus and the booster, all tall.
constexpr const char* kRules = "N1L,N2L,N3L,N4L,N5L,N6L,WL,SL,BL,OL";

// What the game holds: the server's last word and the seeds it handed out.
struct Client {
    std::string device;
    std::string secret;
    Coins balance;
    int totalSpin = 0;
    int64_t nextSeed = 0;
    int freeSpins = 0;
    int symbol = -1;
    std::vector<uint64_t> seeds;  // from nextSeed on

    void Take(const Json& j) {
        balance = *Coins::Parse(j.at("balance").get<std::string>());
        totalSpin = j.at("totalSpin").get<int>();
        nextSeed = j.at("nextSeed").get<int64_t>();
        freeSpins = j.at("freeSpins").get<int>();
        symbol = j.at("symbol").get<int>();
        if (!j.contains("seeds")) {
            seeds.erase(seeds.begin());  // a spin taken: the next seed is the one after it
            return;
        }
        seeds.clear();
        for (const auto& s : j.at("seeds")) {
            seeds.push_back(std::stoull(s.get<std::string>()));
        }
    }
};

class WalletServiceTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(services_.Open("", dir_.Path(), SqliteGameStore::Durability::Durable, http_, &error))
            << error;
        ASSERT_TRUE(http_.Start(&error)) << error;
        symbols_ = *SymbolRules::Parse(kRules);
    }
    void TearDown() override { http_.Stop(); }

    httplib::Result Post(const std::string& path, const Form& form) {
        httplib::Params params(form.begin(), form.end());
        httplib::Client client("127.0.0.1", http_.Port());
        return client.Post(path.c_str(), params);
    }
    Json HeldWallet(const Client& c, Form form, int status) {
        form.insert(form.begin(), {{"device", c.device}, {"secret", c.secret}});
        auto r = Post("/PHP/wallet.php", form);
        EXPECT_TRUE(r);
        if (!r) {
            return {};
        }
        EXPECT_EQ(r->status, status) << r->body;
        return Json::parse(r->body, nullptr, false);
    }
    Client Open(const std::string& device, Coins balance) {
        Client c;
        c.device = device;
        auto r = Post("/PHP/register.php", {{"device", device}});
        EXPECT_TRUE(r && r->status == 200);
        c.secret = r ? r->body : "";
        c.Take(HeldWallet(c,
                          {{"type", "open"},
                           {"game", "reels"},
                           {"rules", kRules},
                           {"balance", balance.ToString()},
                           {"totalSpin", "0"}},
                          200));
        return c;
    }
    // The record the game writes for its next spin, played with the game's own rules.
    SpinRecord NextSpin(const Client& c, int lanes, int betIndex) const {
        SpinRecord r;
        r.game = "reels";
        r.seed = c.seeds.at(0);
        r.totalSpin = c.totalSpin;
        r.freeSpinsBefore = c.freeSpins;
        r.free = c.freeSpins > 0;
        r.indexRandom = c.symbol;
        r.lanes = lanes;
        r.betIndex = betIndex;
        r.bet = BetRules::LineBet(betIndex, 1);
        r.totalBet = r.bet.MulDiv(lanes, 1);
        r.balanceBefore = c.balance;
        const SpinReplay::Result p = SpinReplay::Play(symbols_, SpinReplay::StartOf(r));
        r.state = p.state;
        r.window = p.window;
        r.expanded = p.expanded;
        r.lines = p.settled.evaluation.wins;
        r.lineWin = p.settled.lineWin;
        r.scatterReturn = p.settled.scatterReturn;
        r.jackpot = p.settled.evaluation.jackpot;
        r.freeSpinsAwarded = p.freeSpinsAwarded;
        r.freeSpinsLeft = p.freeSpinsLeft;
        r.balanceAfter = c.balance - r.Charged() + p.paid;
        return r;
    }
    Json Report(const Client& c, const SpinRecord& r, int status) {
        return HeldWallet(c, {{"type", "spin"}, {"game", "reels"}, {"record", r.ToJson()}}, status);
    }

    test::TempDir dir_;
    HttpServer http_;
    ServerServices services_;
    SymbolSet symbols_;
};

TEST_F(WalletServiceTest, AThousandSpinsWithGiftsAndAPurchaseEndOnTheClientsBalance) {
    Client c = Open("player-1", Coins::Whole(200'000'000));
    Coins tally = c.balance;  // what the game's own balance became, step by step
    int wins = 0, free = 0;
    for (int i = 0; i < 1000; ++i) {
        const SpinRecord r = NextSpin(c, 1 + i % 9, i % 3);
        tally = tally - r.Charged() + r.lineWin + r.scatterReturn;
        wins += r.lineWin.IsZero() ? 0 : 1;
        free += r.free ? 1 : 0;
        c.Take(Report(c, r, 200));
        ASSERT_EQ(c.balance, tally) << "spin " << i;
        if (c.seeds.size() < 16) {
            c.Take(HeldWallet(c,
                              {{"type", "open"},
                               {"game", "reels"},
                               {"rules", kRules},
                               {"balance", "1"},
                               {"totalSpin", "0"}},
                              200));
        }
        if (i % 100 == 50) {
            const Json g = HeldWallet(
                c, {{"type", "grant"}, {"id", "gift-" + std::to_string(i)}, {"amount", "25000"}}, 200);
            tally += Coins::Whole(25'000);
            c.balance = *Coins::Parse(g.at("balance").get<std::string>());
        }
        if (i == 600) {
            const Json g = HeldWallet(
                c, {{"type", "grant"}, {"id", "store-1"}, {"amount", "500000"}, {"buyer", "1"}}, 200);
            tally += Coins::Whole(500'000);
            c.balance = *Coins::Parse(g.at("balance").get<std::string>());
            c.totalSpin = g.at("totalSpin").get<int>();
            EXPECT_EQ(c.totalSpin, -1);  // a buyer plays the buyer's table from now on
        }
    }
    EXPECT_GT(wins, 20);
    EXPECT_GT(free, 0);
    // The server's word, asked afresh, is the client's balance to the coin.
    Client again = c;
    again.Take(HeldWallet(
        c, {{"type", "open"}, {"game", "reels"}, {"rules", kRules}, {"balance", "1"}, {"totalSpin", "0"}},
        200));
    EXPECT_EQ(again.balance, tally);
    EXPECT_EQ(again.nextSeed, 1000);
}

// Every way a modified game might report a spin is refused, changes nothing on the server, and
// carries the server's state back; the honest report of the same spin is taken afterwards.
TEST_F(WalletServiceTest, AForgedWinAChosenSeedOrASkippedBetIsRefusedWithTheServersState) {
    Client c = Open("player-2", Coins::Whole(1'000'000));
    // Play until a spin that charges and wins nothing, so a forged win is clearly forged.
    const SpinRecord first = NextSpin(c, 9, 0);
    c.Take(Report(c, first, 200));
    SpinRecord honest = NextSpin(c, 9, 0);
    while (!honest.lineWin.IsZero() || honest.free) {
        c.Take(Report(c, honest, 200));
        honest = NextSpin(c, 9, 0);
    }
    struct Forgery {
        const char* name;
        void (*forge)(SpinRecord&);
    };
    const Forgery forgeries[] = {
        {"forged win",
         [](SpinRecord& r) {
             r.lineWin += Coins::Whole(100'000);
             r.balanceAfter += Coins::Whole(100'000);
         }},
        {"forged window",
         [](SpinRecord& r) {
             r.window[0] = {6, 6, 6};
         }},
        {"chosen seed", [](SpinRecord& r) { r.seed ^= 1; }},
        {"skipped bet", [](SpinRecord& r) { r.balanceAfter += r.totalBet; }},
        {"free spin never won",
         [](SpinRecord& r) {
             r.free = true;
             r.freeSpinsBefore = 10;
         }},
        {"a bet the rules do not offer",
         [](SpinRecord& r) {
             r.bet = Coins::Whole(1);
             r.totalBet = Coins::Whole(9);
         }},
        {"another outcome table", [](SpinRecord& r) { r.totalSpin = -1; }},
    };
    for (const Forgery& f : forgeries) {
        SCOPED_TRACE(f.name);
        SpinRecord forged = honest;
        f.forge(forged);
        const Json j = Report(c, forged, 409);
        ASSERT_TRUE(j.contains("error"));
        EXPECT_EQ(*Coins::Parse(j.at("balance").get<std::string>()), c.balance);
        EXPECT_EQ(j.at("nextSeed").get<int64_t>(), c.nextSeed);
        EXPECT_EQ(j.at("seeds").at(0).get<std::string>(), std::to_string(c.seeds[0]));
    }
    c.Take(Report(c, honest, 200));
    const Coins after = c.balance;
    // The same report again (its answer was lost) is taken already and pays nothing more; a spin
    // on an older seed is refused.
    const Json again = Report(c, honest, 200);
    EXPECT_EQ(*Coins::Parse(again.at("balance").get<std::string>()), after);
    Report(c, first, 409);
}

TEST_F(WalletServiceTest, AGrantPaysOnceAndOnlyTheDeviceWithItsSecretReachesTheWallet) {
    Client c = Open("player-3", Coins::Whole(100));
    const Json first = HeldWallet(c, {{"type", "grant"}, {"id", "daily-7"}, {"amount", "5000"}}, 200);
    const Json again = HeldWallet(c, {{"type", "grant"}, {"id", "daily-7"}, {"amount", "5000"}}, 200);
    EXPECT_TRUE(first.at("paid").get<bool>());
    EXPECT_FALSE(again.at("paid").get<bool>());
    EXPECT_EQ(again.at("balance"), "5100");

    Client stranger = c;
    stranger.secret = std::string(64, 'a');
    HeldWallet(stranger, {{"type", "grant"}, {"id", "daily-8"}, {"amount", "5000"}}, 403);
    Client unknown = c;
    unknown.device = "never-registered";
    HeldWallet(unknown, {{"type", "grant"}, {"id", "daily-8"}, {"amount", "5000"}}, 403);
    // A game reopened with another symbol table is refused: its spins replay under the first.
    HeldWallet(
        c,
        {{"type", "open"}, {"game", "reels"}, {"rules", "WL,WL,WL,SL"}, {"balance", "1"}, {"totalSpin", "0"}},
        409);
    const Json state = HeldWallet(
        c,
        {{"type", "open"}, {"game", "reels"}, {"rules", kRules}, {"balance", "99999999"}, {"totalSpin", "0"}},
        200);
    EXPECT_EQ(state.at("balance"), "5100");  // an open never resets a wallet
}

}  // namespace
}  // namespace nl
