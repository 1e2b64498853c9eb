// The wallet exchange: the seed chain, the replay of reported spins and the grants.
#include "server/WalletService.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/BetRules.h"
#include "engine/SpinRecord.h"
#include "engine/SpinReplay.h"
#include "engine/SymbolRules.h"
#include "model/PayData.h"
#include "server/DeviceSecret.h"
#include "server/FormFields.h"

namespace nl {

namespace {

// Answers the wallet's form posts by checking the device and its secret first, then branching on
// the type field to open a wallet, take a spin or pay a grant. A spin passes only if its record
// agrees with the stored wallet and game and gives the same result when played again; the state
// computed from that replay is then committed against the seed index it was read with. The service
// holds no wallet state itself: each request reads it from the two stores. Refusals before the
// wallet is read are plain text, while later ones carry the held state as JSON so the game can
// fall back to it.
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr size_t kMaxRecord = 16u << 10;

void Refuse(HttpResponse& res, int status, const std::string& reason) {
    res.status = status;
    res.SetContent("error: " + reason + "\n", kText);
}

// The store's reason goes to stderr alone; the client gets a fixed text and 503, which sets a
// storage failure apart from a refusal.
void StorageFailed(HttpResponse& res, const std::string& error) {
    std::fprintf(stderr, "game-server: wallet failed: %s\n", error.c_str());
    res.status = 503;
    res.SetContent("error: storage unavailable\n", kText);
}

// Reads can be chained without a test after each: once ok is false, further calls skip the form
// and return an empty string, so why keeps the reason of the first field that failed. Callers must
// look at ok before they use the values.
std::string One(const FormFields& form, const char* name, bool* ok, std::string* why) {
    const FormFields::Field* field = nullptr;
    if (*ok && !form.One(name, &field, why)) {
        *ok = false;
    }
    return *ok ? field->value : std::string();
}

// The whole text has to be one number that fits: "12a", "+5", " 7" and an overflowing value all
// give nothing.
std::optional<int64_t> Integer(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return v;
}

// Accepts 1 to 64 ASCII characters. The ranges are spelled out rather than taken from isalnum, so
// the locale has no say.
bool SafeId(std::string_view id) {
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.' || c == ':';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The seed is the first 16 hex digits of the HMAC, that is 64 bits, so a text starting
// "0000000000000010" gives 16. A device may contain ':' without clashing with another, because the
// digits after the last colon are the index. Changing the message format changes the whole chain
// and makes seeds already handed out useless.
uint64_t WalletService::SeedAt(std::string_view key, std::string_view device, int64_t index) {
    const std::string hex =
        DeviceSecret::HmacHex(key, "seed:" + std::string(device) + ":" + std::to_string(index));
    uint64_t seed = 0;
    std::from_chars(hex.data(), hex.data() + 16, seed, 16);
    return seed;
}

// The replay starts from the record alone, so the tests before it must first tie the record to the
// seed and state the server holds. Both outputs are written only after the last test has passed;
// on a refusal they stay untouched.
std::string WalletService::Check(const SpinRecord& r, const SymbolSet& symbols, uint64_t seed,
                                 const HeldWallet& w, const WalletGame& g, HeldWallet* after,
                                 WalletGame* gameAfter) {
    if (r.seed != seed) {
        return "the spin's seed is not the next of the chain";
    }
    if (r.totalSpin != w.totalSpin) {
        return "the spin's count is not the server's";
    }
    // With 3 free spins held, the record must be marked free, start from 3 and name the held
    // symbol; with 0 held it must be a paid spin.
    if (r.free != (g.freeSpins > 0) || r.freeSpinsBefore != g.freeSpins || r.indexRandom != g.symbol) {
        return "the spin's free spins are not the server's";
    }
    // These bounds come before LineBet gets betIndex. The negated test on timeCounter would refuse
    // a NaN too, which "timeCounter < 0" would let through.
    if (r.lanes < 1 || r.lanes > BetRules::Paylines() || r.betIndex < 0 ||
        r.betIndex >= BetRules::BetLevels() || !(r.timeCounter >= 0)) {
        return "the spin's lines or bet are out of range";
    }
    // The level multiplier is the game's: any of them is a bet the rules offer.
    bool offered = false;
    for (int level : {1, 20, 30}) {
        offered = offered || r.bet == BetRules::LineBet(r.betIndex, level);
    }
    if (!offered || r.totalBet != r.bet.MulDiv(r.lanes, 1)) {
        return "the spin's bet is not one the rules offer";
    }
    // A free spin skips this test. A balance equal to the bet is enough.
    if (!r.free && w.balance < r.totalBet) {
        return "the balance does not cover the bet";
    }
    const SpinReplay::Result replay = SpinReplay::Play(symbols, SpinReplay::StartOf(r));
    // The spin's own coins: what it charged and paid, on whatever the game's balance was. The
    // server applies them to its own balance; grants reach it in their own order.
    const Coins net = replay.paid - r.Charged();
    // Only the difference between the record's balances is compared. With 100 charged and 250
    // paid, net is 150: a record going from 1000 to 1150 agrees, and a held balance of 5000
    // becomes 5150.
    if (replay.window != r.window || replay.expanded != r.expanded || replay.settled.lineWin != r.lineWin ||
        replay.settled.scatterReturn != r.scatterReturn || replay.freeSpinsAwarded != r.freeSpinsAwarded ||
        replay.freeSpinsLeft != r.freeSpinsLeft || replay.settled.evaluation.jackpot != r.jackpot ||
        !r.jackpotWin.IsZero() || !r.bonusWin.IsZero() || r.balanceAfter - r.balanceBefore != net) {
        return "the spin does not replay from its seed";
    }
    *after = w;
    after->balance = w.balance + net;
    // A count of -1 is a marker and must survive the spin, and INT32_MAX stays put instead of
    // overflowing. The seed index below moves on in either case.
    if (w.totalSpin != -1 && w.totalSpin < INT32_MAX) {
        ++after->totalSpin;
    }
    ++after->nextSeed;
    *gameAfter = g;
    gameAfter->freeSpins = replay.freeSpinsLeft;
    gameAfter->symbol = replay.indexRandomAfter;
    return {};
}

// The handler captures a bare this, so the service has to outlive the server's use of the route.
void WalletService::Register(HttpServer& server) {
    server.Post(
        "/PHP/wallet.php", [this](const HttpRequest& req, HttpResponse& res) { Handle(req, res); },
        kMaxRecord);
}

// The credential is checked before the type is looked at, so a caller without a valid secret gets
// 403 even for an unknown type.
void WalletService::Handle(const HttpRequest& req, HttpResponse& res) {
    std::string why;
    std::optional<FormFields> form = FormFields::FromRequest(req, &why);
    bool ok = form.has_value();
    const std::string type = ok ? One(*form, "type", &ok, &why) : "";
    const std::string device = ok ? One(*form, "device", &ok, &why) : "";
    const std::string secret = ok ? One(*form, "secret", &ok, &why) : "";
    if (!ok || !SafeId(device)) {
        Refuse(res, 400, ok ? "the device is out of form" : why);
        return;
    }
    // Only a registered device with its secret has a wallet.
    std::string error;
    std::optional<DeviceCredential> credential = records_.FindCredential(device, &error);
    if (!credential) {
        // An empty error means the lookup worked and found no such device.
        if (!error.empty()) {
            StorageFailed(res, error);
        } else {
            Refuse(res, 403, "the device is not registered");
        }
        return;
    }
    if (!DeviceSecret::Matches(*credential, secret)) {
        Refuse(res, 403, "the device's secret is missing or wrong");
        return;
    }
    std::optional<std::string> key = records_.BoardKey(&error);
    if (!key) {
        StorageFailed(res, error);
        return;
    }
    if (type == "open") {
        const std::string game = One(*form, "game", &ok, &why);
        const std::string rules = One(*form, "rules", &ok, &why);
        const std::string balance = One(*form, "balance", &ok, &why);
        const std::string spins = One(*form, "totalSpin", &ok, &why);
        const std::optional<Coins> start = ok ? Coins::Parse(balance) : std::nullopt;
        const std::optional<int64_t> count = ok ? Integer(spins) : std::nullopt;
        // The rules are parsed here only to test them; the text itself is stored, and Spin parses
        // it again. The range of count keeps the later cast to int exact.
        if (!ok || !SafeId(game) || !SymbolRules::Parse(rules) || !start || start->IsNegative() || !count ||
            *count < -1 || *count > INT32_MAX) {
            Refuse(res, 400, ok ? "a field of the wallet is out of form" : why);
            return;
        }
        // The free-spin series the game is in: taken only by a new or untouched wallet.
        const std::optional<int64_t> freeSpins =
            form->Has("freeSpins") ? Integer(One(*form, "freeSpins", &ok, &why)) : std::optional<int64_t>(0);
        const std::optional<int64_t> symbol =
            form->Has("symbol") ? Integer(One(*form, "symbol", &ok, &why)) : std::optional<int64_t>(-1);
        // Fields left out fall back to 0 and -1, the defaults of WalletGame. Both bounds are
        // inclusive: 1000 free spins pass, 1001 do not.
        if (!ok || !freeSpins || *freeSpins < 0 || *freeSpins > 1000 || !symbol || *symbol < -1 ||
            *symbol > 64) {
            Refuse(res, 400, ok ? "the free spins are out of form" : why);
            return;
        }
        Open(device, game, *key, res,
             WalletGame{static_cast<int>(*freeSpins), static_cast<int>(*symbol), rules},
             HeldWallet{*start, static_cast<int>(*count), 0});
    } else if (type == "spin") {
        const std::string game = One(*form, "game", &ok, &why);
        const std::string record = One(*form, "record", &ok, &why);
        if (!ok || !SafeId(game)) {
            Refuse(res, 400, ok ? "the game is out of form" : why);
            return;
        }
        Spin(device, game, *key, record, res);
    } else if (type == "grant") {
        const std::string id = One(*form, "id", &ok, &why);
        const std::string amount = One(*form, "amount", &ok, &why);
        // Only the field's presence counts, not its value.
        const bool buyer = form->Has("buyer");
        if (!ok || !SafeId(id)) {
            Refuse(res, 400, ok ? "the grant's identifier is out of form" : why);
            return;
        }
        Grant(device, *key, id, amount, buyer, res);
    } else {
        Refuse(res, 400, "unknown type");
    }
}

void WalletService::Reply(HttpResponse& res, int status, const std::string& device, const std::string& key,
                          const HeldWallet& w, const WalletGame& g, const std::string& error, bool withSeeds,
                          bool created) {
    nlohmann::json j;
    if (created) {
        j["created"] = true;
    }
    j["balance"] = w.balance.ToString();
    j["totalSpin"] = w.totalSpin;
    j["nextSeed"] = w.nextSeed;
    j["freeSpins"] = g.freeSpins;
    j["symbol"] = g.symbol;
    if (withSeeds) {
        std::vector<std::string> seeds;
        seeds.reserve(kSeedsAhead);
        for (int i = 0; i < kSeedsAhead; ++i) {
            // Seeds are sent as decimal strings because many JSON readers keep numbers as doubles,
            // which are exact only up to 2^53. With nextSeed at 10 the list covers indexes 10 to
            // 265.
            seeds.push_back(std::to_string(SeedAt(key, device, w.nextSeed + i)));
        }
        j["seeds"] = seeds;
    }
    if (!error.empty()) {
        j["error"] = error;
    }
    res.status = status;
    res.SetContent(j.dump(), "application/json; charset=utf-8");
}

void WalletService::Open(const std::string& device, const std::string& game, const std::string& key,
                         HttpResponse& res, const WalletGame& startGame, const HeldWallet& start) {
    std::string error;
    bool created = false;
    auto opened = wallets_.Open(device, game, start, startGame, &created, &error);
    if (!opened) {
        StorageFailed(res, error);
        return;
    }
    // A game's symbols are the ones it first played under: another table is refused.
    const bool same = opened->second.rules == startGame.rules;
    // The comparison is on the exact text, so the same table written differently is refused as
    // well. Even then the reply carries the stored state and seeds.
    Reply(res, same ? 200 : 409, device, key, opened->first, opened->second,
          same ? "" : "the game's symbols are not the ones it was opened with", true, created);
}

void WalletService::Spin(const std::string& device, const std::string& game, const std::string& key,
                         const std::string& record, HttpResponse& res) {
    std::string error;
    std::optional<HeldWallet> wallet = wallets_.Find(device, &error);
    // FindGame runs only when the wallet was found, so an error left by Find is not overwritten.
    std::optional<WalletGame> state = wallet ? wallets_.FindGame(device, game, &error) : std::nullopt;
    if (!wallet || !state) {
        if (!error.empty()) {
            StorageFailed(res, error);
        } else {
            Refuse(res, 409, "the game's wallet is not open");
        }
        return;
    }
    // With exceptions turned off, malformed text yields a discarded value, which is tested on the
    // next line.
    const nlohmann::json json = nlohmann::json::parse(record, nullptr, false);
    std::optional<SpinRecord> r = json.is_discarded() ? std::nullopt : SpinRecord::FromJson(json);
    if (!r || r->game != game) {
        Reply(res, 409, device, key, *wallet, *state, "the spin's record cannot be read", true);
        return;
    }
    // The last spin taken, sent again because its answer was lost: it is taken already.
    if (wallet->nextSeed > 0 && r->seed == SeedAt(key, device, wallet->nextSeed - 1)) {
        // This has to come before Check, which would refuse the record: with nextSeed at 8 it
        // expects seed 8, while the repeat carries seed 7. Nothing is written, so the spin is not
        // counted twice.
        Reply(res, 200, device, key, *wallet, *state, "", false);
        return;
    }
    const std::optional<SymbolSet> symbols = SymbolRules::Parse(state->rules);
    HeldWallet after;
    WalletGame gameAfter;
    const std::string refused = symbols ? Check(*r, *symbols, SeedAt(key, device, wallet->nextSeed), *wallet,
                                                *state, &after, &gameAfter)
                                        : "the game's symbols cannot be read";
    if (!refused.empty()) {
        Reply(res, 409, device, key, *wallet, *state, refused, true);
        return;
    }
    // Two requests can both read nextSeed 8 and pass Check. The first commit moves it to 9, so the
    // second no longer finds 8 and returns false with an empty error.
    if (!wallets_.CommitSpin(device, game, wallet->nextSeed, after, gameAfter, &error)) {
        if (!error.empty()) {
            StorageFailed(res, error);
            return;
        }
        // The same seed was reported twice at once: the first one counted.
        Reply(res, 409, device, key, *wallets_.Find(device, &error), *wallets_.FindGame(device, game, &error),
              "the spin's seed was used already", true);
        return;
    }
    // The game holds the seeds ahead already; it opens again for more.
    Reply(res, 200, device, key, after, gameAfter, "", false);
}

void WalletService::Grant(const std::string& device, const std::string& key, const std::string& id,
                          const std::string& amount, bool buyer, HttpResponse& res) {
    const std::optional<Coins> coins = Coins::Parse(amount);
    // The limit holds in both directions, as a negative amount takes coins back; exactly
    // kMaxGrantWhole still passes.
    if (!coins || *coins > Coins::Whole(kMaxGrantWhole) || *coins < -Coins::Whole(kMaxGrantWhole)) {
        Refuse(res, 400, "the grant's amount is out of form or above the limit");
        return;
    }
    std::string error;
    auto granted = wallets_.Grant(device, id, *coins, buyer, &error);
    if (!granted) {
        if (!error.empty()) {
            StorageFailed(res, error);
        } else {
            Refuse(res, 409, "the device has no wallet");
        }
        return;
    }
    nlohmann::json j;
    j["balance"] = granted->first.balance.ToString();
    j["totalSpin"] = granted->first.totalSpin;
    // A repeated identifier still gets a normal answer, with paid false and the balance unchanged
    // by this call, so a client can resend a grant whose answer was lost.
    j["paid"] = granted->second;
    (void)key;
    res.SetContent(j.dump(), "application/json; charset=utf-8");
}

}  // namespace nl
