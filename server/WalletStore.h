#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Coins.h"

namespace nl {

// A device's wallet as the server holds it: the balance it vouches for, the spins played (which
// pick the outcome table; -1 a coin buyer) and the index of the next seed of its seed chain.
struct HeldWallet {
    Coins balance;
    int totalSpin = 0;
    int64_t nextSeed = 0;
};

// A device's state in one game: the free spins of the running series, the free-spin symbol the
// next spin plays with, and the game's symbol table as first opened (the rules its spins replay
// under).
struct WalletGame {
    int freeSpins = 0;
    int symbol = -1;
    std::string rules;
};

// Where the wallets are kept. Every call is one transaction and calls from several threads never
// lose each other's writes; failures return false / nothing with a reason.
class WalletStore {
public:
    virtual ~WalletStore() = default;

    // The device's wallet; nothing with an empty error when it has none yet.
    virtual std::optional<HeldWallet> Find(const std::string& device, std::string* error) = 0;
    // Opens the wallet of (device, game): the wallet is made with `start` when the device has
    // none, or takes `start` again while it has taken no spin and no grant yet (an open whose
    // answer was lost), and `*created` says so; the game's state is made from `startGame` (its
    // rules, and its free spins while the wallet is new or untouched) when the device never played
    // it. Both as stored.
    virtual std::optional<std::pair<HeldWallet, WalletGame>> Open(const std::string& device,
                                                                  const std::string& game,
                                                                  const HeldWallet& start,
                                                                  const WalletGame& startGame, bool* created,
                                                                  std::string* error) = 0;
    virtual std::optional<WalletGame> FindGame(const std::string& device, const std::string& game,
                                               std::string* error) = 0;
    // A replayed spin: the wallet and the game's state after it, written only while the wallet's
    // next seed is still `seedIndex` (a spin reported twice at once is taken once). False with an
    // empty error when it was not.
    virtual bool CommitSpin(const std::string& device, const std::string& game, int64_t seedIndex,
                            const HeldWallet& after, const WalletGame& gameAfter, std::string* error) = 0;
    // Adds `amount` (negative takes coins back) under the grant's identifier, once per device:
    // the wallet after it, and whether this call paid it (false: paid before, nothing changed).
    // Nothing with an empty error for a device without a wallet.
    virtual std::optional<std::pair<HeldWallet, bool>> Grant(const std::string& device,
                                                             const std::string& grantId, Coins amount,
                                                             bool marksBuyer, std::string* error) = 0;
};

}  // namespace nl
