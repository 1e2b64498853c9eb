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
    // exact. Nothing when the pool would reach 10^20 coins.
    virtual std::optional<Coins> AddToPool(const std::string& game, Coins add, Coins seed,
                                           std::string* error) = 0;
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
};

}  // namespace nl
