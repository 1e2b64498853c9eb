// The wallet's ledger in the store and its exchange with the game server.
#include "online/WalletClient.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "model/BalanceStore.h"
#include "online/GameServerClient.h"
#include "platform/base/Random.h"
#include "platform/core/Bind.h"
#include "platform/net/WebRequest.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"

namespace nl {

WalletClient* WalletClient::Instance = nullptr;

namespace {

using Json = nlohmann::json;

// The ledger as stored: {"opened", "next", "seeds": ["<decimal>"], "queue": [...], "open",
// "deferred": "<coins>"}. A value that cannot be read starts a new ledger: the server's word
// then sets the balance again at the next answer.
Json Load() {
    Json j = Json::parse(Prefs::GetString(WalletClient::kKey, "{}"), nullptr, false);
    if (!j.is_object()) {
        j = Json::object();
    }
    if (!j.contains("queue") || !j["queue"].is_array()) {
        j["queue"] = Json::array();
    }
    if (!j.contains("seeds") || !j["seeds"].is_array()) {
        j["seeds"] = Json::array();
    }
    return j;
}

void Save(const Json& j) {
    Prefs::SetString(WalletClient::kKey, j.dump());
}

Coins Deferred(const Json& j) {
    std::optional<Coins> c = Coins::Parse(j.value("deferred", std::string("0")));
    return c ? *c : Coins();
}

// A grant made while the player is marked a coin buyer (a purchase marks it in the commit that
// pays it) carries the mark, so the server plays the buyer's outcome table from then on too.
void QueueGrant(Json& j, Coins amount) {
    Json item = {
        {"t", "grant"}, {"id", "g" + GameServerClient::NewExchangeId()}, {"amount", amount.ToString()}};
    if (Prefs::GetInt("totalSpin", 0) == -1 && !amount.IsNegative()) {
        item["buyer"] = true;
    }
    j["queue"].push_back(item);
}

WebRequestPtr Post(const std::string& base, GameServerClient::Fields fields) {
    const std::string secret = GameServerClient::StoredSecret();
    fields.insert(fields.begin(), {{"device", Device::DeviceId()}, {"secret", secret}});
    return WebRequest::PostForm(GameServerClient::Address(base, WalletClient::kPath), std::move(fields));
}

}  // namespace

void WalletClient::Install() {
    BalanceStore::onStore = &WalletClient::OnBalance;
}

bool WalletClient::Installed() {
    return BalanceStore::onStore != nullptr;
}

void WalletClient::OnBalance(Coins before, Coins after) {
    if (correcting_) {
        return;
    }
    Json j = Load();
    if (!j.value("opened", false)) {
        return;  // no wallet yet: the server takes the balance as it stands when it opens one
    }
    if (j.value("open", false)) {
        j["deferred"] = (Deferred(j) + (after - before)).ToString();
    } else {
        QueueGrant(j, after - before);
    }
    Save(j);
}

uint64_t WalletClient::NextSeed() {
    Json j = Load();
    uint64_t seed = 0;
    if (!j["seeds"].empty()) {
        seed = std::stoull(j["seeds"][0].get<std::string>());
    } else {
        seed = Random::NewSeed();
    }
    j["open"] = true;
    Save(j);
    return seed;
}

void WalletClient::Settled(const std::string& game, const std::string& recordJson, uint64_t seed, Coins net) {
    Prefs::Batch step;
    Json j = Load();
    const Coins moved = Deferred(j);
    j["open"] = false;
    j["deferred"] = "0";
    if (j.value("opened", false)) {
        if (!j["seeds"].empty() && j["seeds"][0].get<std::string>() == std::to_string(seed)) {
            j["seeds"].erase(0);
            j["next"] = j.value("next", int64_t{0}) + 1;
            // Coins that moved while the spin was open and are not the spin's own. A purchase
            // among them that made the player a coin buyer before the spin started goes first,
            // so the server plays the spin on the buyer's table as the game did.
            const Json record = Json::parse(recordJson, nullptr, false);
            const bool buyerFirst = record.is_object() && record.value("totalSpin", 0) == -1;
            if (moved != net && buyerFirst) {
                QueueGrant(j, moved - net);
            }
            j["queue"].push_back({{"t", "spin"}, {"game", game}, {"record", recordJson}});
            if (moved != net && !buyerFirst) {
                QueueGrant(j, moved - net);
            }
        } else if (!moved.IsZero()) {
            // A spin on a seed of the game's own (started before the server's seeds came, or
            // across a correction): nothing the server can replay, so its coins are a grant.
            QueueGrant(j, moved);
        }
    }
    Save(j);
}

size_t WalletClient::Queued() {
    return Load()["queue"].size();
}

size_t WalletClient::SeedsHeld() {
    return Load()["seeds"].size();
}

void WalletClient::OnCreate() {
    Instance = this;
}

void WalletClient::OnFirstActive() {
    if (!ServerBaseUrl.empty()) {
        StartRoutine(Run());
    }
}

void WalletClient::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

Routine WalletClient::Register() {
    if (!GameServerClient::StoredSecret().empty()) {
        co_return;
    }
    WebRequestPtr request = GameServerClient::Registration(ServerBaseUrl, Device::DeviceId());
    co_await GameServerClient::WaitDone(request);
    if (std::optional<std::string> secret = GameServerClient::ReadSecret(*request);
        secret && GameServerClient::StoredSecret().empty()) {
        Prefs::SetString(GameServerClient::kSecretKey, *secret);
        Prefs::Save();
    }
}

Routine WalletClient::Run() {
    co_await Register();
    if (GameServerClient::StoredSecret().empty()) {
        co_return;  // a server without wallets, or a device it does not know: nothing to vouch for
    }
    // The first look of each run asks the server for its state, unless reports wait to be sent
    // first (their answers bring it).
    bool fresh = true;
    for (;;) {
        Json j = Load();
        const Json& queue = j["queue"];
        WebRequestPtr request;
        bool opening = false;
        const Coins sentBalance = BalanceStore::Stored();
        const std::string rules = rulesText ? rulesText() : std::string();
        if (rules.empty()) {
            co_await NextFrame();
            continue;
        }
        const std::pair<int, int> sentSeries = series ? series() : std::pair<int, int>{0, -1};
        const int sentSpins = Prefs::GetInt("totalSpin", 0);
        if (!j.value("opened", false) && j.value("open", false)) {
            // The first open waits for the spin on its way: its state is the one to start from.
            co_await NextFrame();
            continue;
        }
        if (!j.value("opened", false) || (queue.empty() && (fresh || j["seeds"].size() < kRefill))) {
            fresh = false;
            opening = true;
            request = Post(ServerBaseUrl, {{"type", "open"},
                                           {"game", gameID},
                                           {"rules", rules},
                                           {"balance", sentBalance.ToString()},
                                           {"totalSpin", std::to_string(sentSpins)},
                                           {"freeSpins", std::to_string(sentSeries.first)},
                                           {"symbol", std::to_string(sentSeries.second)}});
        } else if (!queue.empty()) {
            const Json& item = queue[0];
            if (item.value("t", "") == "spin") {
                request = Post(ServerBaseUrl, {{"type", "spin"},
                                               {"game", item.value("game", "")},
                                               {"record", item.value("record", "")}});
            } else {
                GameServerClient::Fields fields = {
                    {"type", "grant"}, {"id", item.value("id", "")}, {"amount", item.value("amount", "0")}};
                if (item.value("buyer", false)) {
                    fields.emplace_back("buyer", "1");
                }
                request = Post(ServerBaseUrl, std::move(fields));
            }
        } else {
            co_await Wait(0.25);
            continue;
        }
        co_await GameServerClient::WaitDone(request);
        const long status = request->Status();
        // A refusal is an answer (the request reads as failed for any status from 400 on); no
        // answer, or a server that cannot take it now, is tried again.
        if (status == 0 || status >= 500 || (request->Failed() && status < 400)) {
            co_await Wait(kRetrySeconds);
            continue;
        }
        if (status == 403) {
            std::fprintf(stderr, "wallet: the server does not take this device's secret\n");
            co_return;
        }
        if (opening) {
            if (status != 200) {
                std::fprintf(stderr, "wallet: the server does not open this game's wallet (%ld)\n", status);
                co_return;
            }
            Json state = Load();
            const bool wasOpened = state.value("opened", false);
            // A wallet made by the game's first open starts from the state sent with it: when the
            // game's state moved while the open was on its way (nothing is queued before the
            // first answer), the open goes again, and the untouched wallet takes the newer state.
            const Json reply = Json::parse(request->Text(), nullptr, false);
            const bool moved = BalanceStore::Stored() != sentBalance ||
                               Prefs::GetInt("totalSpin", 0) != sentSpins ||
                               (series && series() != sentSeries) || state.value("open", false);
            if (!wasOpened && reply.is_object() && reply.value("created", false) && moved) {
                continue;
            }
            state["opened"] = true;
            Save(state);
            Take(request->Text(), false);
            continue;
        }
        Json state = Load();
        if (status == 200 || status == 400) {
            if (status == 400) {
                std::fprintf(stderr, "wallet: the server cannot read a report; it is dropped\n");
            }
            if (!state["queue"].empty()) {
                state["queue"].erase(0);
            }
            Save(state);
            Take(request->Text(), false);
        } else {
            Take(request->Text(), true);
        }
    }
}

void WalletClient::Take(const std::string& reply, bool refused) {
    const Json r = Json::parse(reply, nullptr, false);
    if (!r.is_object() || !r.contains("balance")) {
        return;
    }
    const std::optional<Coins> balance = Coins::Parse(r.value("balance", std::string()));
    if (!balance) {
        return;
    }
    serverBalance_ = *balance;
    const int spins = r.value("totalSpin", 0);
    Json state = Load();
    if (r.contains("seeds") && r["seeds"].is_array()) {
        state["seeds"] = r["seeds"];
        state["next"] = r.value("nextSeed", int64_t{0});
    }
    if (refused) {
        // The spins still queued were played on a state the server does not hold: they go, and
        // the game takes the server's balance with the grants still to come.
        Json kept = Json::array();
        Coins grants;
        for (const Json& item : state["queue"]) {
            if (item.value("t", "") == "grant") {
                kept.push_back(item);
                grants += Coins::Parse(item.value("amount", std::string("0"))).value_or(Coins());
            }
        }
        state["queue"] = kept;
        Save(state);
        std::fprintf(stderr, "wallet: the server refused a report (%s); its balance is taken\n",
                     r.value("error", std::string()).c_str());
        Correct(*balance + grants, spins, r.value("freeSpins", 0), r.value("symbol", -1));
    } else {
        Save(state);
        // Nothing on its way and no spin open: the game's balance is the server's, or is made so.
        if (state["queue"].empty() && !state.value("open", false) && BalanceStore::Stored() != *balance) {
            Correct(*balance, spins, r.value("freeSpins", 0), r.value("symbol", -1));
        }
    }
    if (onAnswer) {
        onAnswer(*balance, refused);
    }
    const Json after = Load();
    if (onPhase && after["queue"].empty() && !after.value("open", false)) {
        onPhase("wallet-idle");
    }
}

void WalletClient::Correct(Coins serverBalance, int serverSpins, int freeSpins, int symbol) {
    ++corrections_;
    std::fprintf(stderr, "wallet: the game's balance %s becomes the server's %s\n",
                 BalanceStore::Stored().ToString().c_str(), serverBalance.ToString().c_str());
    Prefs::Batch step;
    correcting_ = true;
    if (setBalance) {
        setBalance(serverBalance);
    } else {
        BalanceStore::Store(serverBalance);
    }
    Prefs::SetInt("totalSpin", serverSpins);
    if (setTotalSpin) {
        setTotalSpin(serverSpins);
    }
    if (setSeries) {
        setSeries(freeSpins, symbol);
    }
    correcting_ = false;
}

}  // namespace nl
