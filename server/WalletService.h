#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/SymbolSet.h"
#include "server/GameStore.h"
#include "server/HttpServer.h"
#include "server/WalletStore.h"

namespace nl {

struct SpinRecord;

// The server as the authority of a player's wallet ("/PHP/wallet.php", form posts of a
// registered device with its secret; nothing of the older exchanges changes).
//
// Each device has a seed chain: seed i is an HMAC of the device and i under the store's key, so
// the server hands out the next seeds ahead of use ("open" replies kSeedsAhead of them) and a
// game can start a spin without waiting on the network, but no game can pick its seed. The game
// reports each settled spin's record ("spin"); the server plays it again with the game's own rule
// code (SpinReplay) from the next seed of the chain and the state it holds (balance, spins
// played, the free-spin series and its symbol), and takes it only when every coin and the window
// agree. Any other report is refused with 409 and the server's state, which the game takes.
// Coins that do not come from a spin (gifts, bonuses, purchases) are grants with an identifier,
// paid once per device.
//
// Replies are JSON: {"balance": "<exact decimal>", "totalSpin", "nextSeed", "freeSpins",
// "symbol"}, with "seeds": ["<decimal>", ...] (from nextSeed on) on an open and a refusal, and
// "error" on a refusal; "created": true on the open that made the wallet.
class WalletService : public Service {
public:
    static constexpr int kSeedsAhead = 256;
    // The most one grant may add: above any gift or purchase the game offers.
    static constexpr int64_t kMaxGrantWhole = 1'000'000'000'000;

    WalletService(GameStore& records, WalletStore& wallets) : records_(records), wallets_(wallets) {}
    void Register(HttpServer& server) override;
    void Handle(const HttpRequest& req, HttpResponse& res);

    // Seed `index` of the device's chain under `key`.
    static uint64_t SeedAt(std::string_view key, std::string_view device, int64_t index);
    // Why the record does not replay from `seed` on the held state; empty when it does.
    static std::string Check(const SpinRecord& r, const SymbolSet& symbols, uint64_t seed,
                             const HeldWallet& w, const WalletGame& g, HeldWallet* after,
                             WalletGame* gameAfter);

private:
    void Open(const std::string& device, const std::string& game, const std::string& key, HttpResponse& res,
              const WalletGame& startGame, const HeldWallet& start);
    void Spin(const std::string& device, const std::string& game, const std::string& key,
              const std::string& record, HttpResponse& res);
    void Grant(const std::string& device, const std::string& key, const std::string& id,
               const std::string& amount, bool buyer, HttpResponse& res);
    void Reply(HttpResponse& res, int status, const std::string& device, const std::string& key,
               const HeldWallet& w, const WalletGame& g, const std::string& error, bool withSeeds,
               bool created = false);

    GameStore& records_;
    WalletStore& wallets_;
};

}  // namespace nl
