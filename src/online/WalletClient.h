#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Routine.h"

namespace nl {

// The game's side of the wallet the game server vouches for ("/PHP/wallet.php"). It holds the
// seeds the server handed out ahead (so a spin never waits on the network and plays the seed the
// server chose), and a queue, kept in the store, of what the server has not yet been told: each
// settled spin's record, and each other change of the balance as a grant with an identifier of
// its own (gifts, bonuses, purchases, a jackpot's pool: whatever BalanceStore writes outside a
// spin). The queue is written in the same commit as the coins it reports, so a kill loses no
// report and sends none twice; it is sent in order, one request at a time, and retried.
//
// The server's word decides: a spin it refuses (a seed the game was not given, a win that does
// not replay, a bet not taken) drops the spins still queued and sets the game's balance and spin
// count to the server's (plus the grants still queued). The first open hands the server the
// game's state (balance, spins played, free-spin series), which a new wallet starts from; it is
// sent again until the game's state did not change while it was on its way. A spin on a seed of
// the game's own (none held) is reported as a grant of what it moved.
//
// The ledger half (Install, NextSeed, Settled) is static and works on the store alone, so the
// lobby's coins are queued too; the component sends the queue from the scene it is on.
class WalletClient : public Component {
public:
    static constexpr const char* kPath = "/PHP/wallet.php";
    static constexpr const char* kKey = "wallet";
    // Fewer seeds than this left: the client asks for more once the queue is sent.
    static constexpr size_t kRefill = 64;
    static constexpr float kRetrySeconds = 2;

    static WalletClient* Instance;
    // Told "wallet-idle" after an answer that leaves nothing to send and no spin open: the game's
    // balance is the server's there. A test build stops the program at it.
    static inline std::function<void(const char* phase)> onPhase;

    // --- set-up
    std::string ServerBaseUrl;
    std::string gameID;
    // The game's symbol table as text (SymbolRules); "" while the game's symbols are not loaded.
    std::function<std::string()> rulesText;
    // Set the game's balance and spin count to the server's (the machine's labels and store);
    // empty: the store alone.
    std::function<void(Coins)> setBalance;
    std::function<void(int)> setTotalSpin;
    // The game's free-spin series (spins left, symbol), sent with the first open, and set to the
    // server's on a correction.
    std::function<std::pair<int, int>()> series;
    std::function<void(int left, int symbol)> setSeries;
    // Told after every answer of the server, with its balance (tests, a view).
    std::function<void(Coins balance, bool refused)> onAnswer;

    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    // --- the ledger
    // Starts keeping account of the balance's changes (BalanceStore::onStore); once per program.
    static void Install();
    static bool Installed();
    // The seed for the next spin: the next one the server handed out, or, with none held, a seed
    // of the game's own. The spin is open from here until Settled.
    static uint64_t NextSeed();
    // A settled spin (inside its settlement's commit): its record is queued, its seed used, and
    // the coins that moved while it was open beyond its own (a gift paid mid-spin) become a grant.
    static void Settled(const std::string& game, const std::string& recordJson, uint64_t seed, Coins net);
    // Reports waiting to be sent, and seeds held.
    static size_t Queued();
    static size_t SeedsHeld();
    // The server's balance in its last answer; nothing before one.
    const std::optional<Coins>& ServerBalance() const { return serverBalance_; }
    // Answers that refused a report or corrected the balance.
    int Corrections() const { return corrections_; }

private:
    static void OnBalance(Coins before, Coins after);
    Routine Run();
    Routine Register();
    // Takes the server's state from a reply; `correct`: the game's balance too.
    void Take(const std::string& reply, bool refused);
    void Correct(Coins serverBalance, int serverSpins, int freeSpins, int symbol);

    std::optional<Coins> serverBalance_;
    int corrections_ = 0;
    static inline bool correcting_ = false;
};

}  // namespace nl
