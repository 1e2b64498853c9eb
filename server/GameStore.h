#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Coins.h"

namespace nl {

// One player's record for one game, as the leaderboard exchange sends it (already checked).
struct PlayerRecord {
    std::string game;
    std::string device;
    std::string name;
    int64_t exp = 0;
    int level = 0;
    double credit = 0;
    std::string avatar;
};

// What the store keeps of a device's secret: a random salt and the SHA-256 of salt and
// secret, both as hex; never the secret itself.
struct DeviceCredential {
    std::string salt;
    std::string hash;
};

// A record with its position on the game's board (1 for the top).
struct RankedPlayer {
    PlayerRecord record;
    int64_t rank = 0;
};

// Where the game server keeps player records and jackpot pools. Every call is one
// transaction: it either happens whole or changes nothing, and calls from several threads
// at once never lose each other's writes. Failures return false / nothing with a reason.
//
// The board order: more total experience first, then the higher level, then the larger
// balance, then the device identifier in byte order, so every player has a distinct rank.
class GameStore {
public:
    virtual ~GameStore() = default;

    // Inserts or replaces the record of (game, device).
    virtual bool SaveRecord(const PlayerRecord& record, std::string* error) = 0;
    // Saves the record, then returns the first `topCount` players of its game and, when the
    // saving player is not among them, that player's row with its true rank last.
    virtual std::optional<std::vector<RankedPlayer>> SaveAndRank(const PlayerRecord& record, int topCount,
                                                                 std::string* error) = 0;

    // Adds `add` to the game's pool (a pool first touched starts at `seed`); the new amount,
    // exact. Nothing, with the error kPoolFull, when the pool would reach 10^20 coins.
    // A contribution with an identifier (not empty) counts once per game: sent again (a retry
    // after a lost answer) it changes nothing and returns the pool's amount. Identifiers are
    // remembered for kAddIdLifetimeSeconds at least, which is far longer than any retry waits.
    virtual std::optional<Coins> AddToPool(const std::string& game, Coins add, Coins seed,
                                           const std::string& addId, std::string* error) = 0;
    std::optional<Coins> AddToPool(const std::string& game, Coins add, Coins seed, std::string* error) {
        return AddToPool(game, add, seed, std::string(), error);
    }
    // The error of a contribution or claim refused because its pool is full; any other error is
    // the storage failing.
    static constexpr const char* kPoolFull = "the pool cannot grow past 10^20 coins";
    static constexpr int64_t kAddIdLifetimeSeconds = 15 * 60;

    // Adds `add`, then pays out the whole pool and starts it again at `seed`; the amount paid.
    // A claim with an identifier (not empty) is made once per game: asked again, it changes
    // nothing and returns what the first one paid.
    virtual std::optional<Coins> ClaimPool(const std::string& game, Coins add, Coins seed,
                                           const std::string& claimId, std::string* error) = 0;

    // The pool's amount without touching it; nothing (with an empty error) when the game has no
    // pool yet.
    virtual std::optional<Coins> PoolAmount(const std::string& game, std::string* error) = 0;
    // How many claims the game's pool has paid, and their sum (for audits and tests).
    virtual std::optional<std::pair<int64_t, Coins>> ClaimTotals(const std::string& game,
                                                                 std::string* error) = 0;

    // The key the board's public identifiers are made with: random, made when the store was first
    // set up, the same for every server sharing the database, never sent to anyone.
    virtual std::optional<std::string> BoardKey(std::string* error) = 0;
    // The credential of a registered device; nothing with an empty error for a device that
    // never registered (new, or with rows from before devices had secrets).
    virtual std::optional<DeviceCredential> FindCredential(const std::string& device, std::string* error) = 0;
    // Registers the device with the credential, once: true when it is registered now; false
    // with an empty error when it had a credential already (which stays as it was).
    virtual bool RegisterDevice(const std::string& device, const DeviceCredential& credential,
                                std::string* error) = 0;

    // Every record's game, device and avatar (the other fields left empty), for a look over
    // the pictures the records name.
    virtual std::optional<std::vector<PlayerRecord>> AvatarsOfRecords(std::string* error) = 0;

    // Whether the store can take calls now (the database is there, reachable and ours), for a
    // readiness probe; it changes nothing.
    virtual bool Ready() = 0;
};

}  // namespace nl
