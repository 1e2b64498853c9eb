#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/LineEvaluator.h"
#include "engine/OutcomeState.h"
#include "platform/base/Coins.h"

namespace nl {

// What one spin did, as the machine saw it: who and what it was (number, time, game, seed), the
// state the spin started from (enough to play it again from its seed), the outcome draw, the
// window as it was evaluated, the winning lines, every coin charged or paid and the free spins.
// The simulator writes one per spin; the game keeps the last ones for recall. Amounts in coins.
struct SpinRecord {
    int64_t id = 0;         // the spin's number in this store (the "spinId" it was started under)
    int64_t time = 0;       // UTC seconds when it started; 0 when not known (the simulator)
    std::string game;       // the game (its jackpot pool)
    uint64_t seed = 0;      // the seed of the spin's own stream of draws
    int lanes = 9;          // paylines played
    int betIndex = 0;       // bet level
    int totalSpin = 0;      // spins played before it (-1: a coin buyer), as its outcome draw read it
    float timeCounter = 0;  // booster seconds left when it started
    int freeSpinsBefore = 0;
    bool free = false;      // the spin used up a free spin instead of charging the bet
    OutcomeState state;     // the allow flags drawn for the spin (the counters are not logged)
    int indexRandom = -1;   // the free-spin symbol, -1 when none
    bool expanded = false;  // the free-spin symbol was expanded (keepCheck)
    LineEvaluator::Window window{};
    std::vector<LineEvaluator::LineWin> lines;
    Coins bet;
    Coins totalBet;
    Coins lineWin;
    Coins scatterReturn;       // the total bet handed back by exactly two scatters
    bool jackpot = false;      // a played line of five wilds claimed the pool
    Coins jackpotWin;          // the pool paid by that claim (0 until the claim is answered)
    Coins bonusWin;            // what the pick bonus the spin opened paid
    Coins betReturned;         // the bet handed back unplayed: the spin's game was no longer offered
    Coins balanceBefore;       // before the bet was charged
    Coins balanceAfter;        // after every payment of the spin, the claimed pool included
    int freeSpinsAwarded = 0;  // free spins added during the spin (three or more scatters)
    int freeSpinsLeft = 0;

    // Every coin the spin paid back.
    Coins TotalWin() const { return lineWin + scatterReturn + jackpotWin + bonusWin + betReturned; }
    Coins Charged() const { return free ? Coins() : totalBet; }
    // The cells of the window that show `symbol` (none for a negative one).
    int Cells(int symbol) const;

    // Every field as one line of JSON (no line break), `spin` first when given (the simulator's
    // count). Written by hand rather than through a JSON tree: it runs twice for every spin.
    // An amount is written as the double's shortest text when a double holds it exactly (the
    // amounts of play), else as its exact decimal; both are JSON numbers. FromJson reads a number
    // as the nearest amount, and the exact decimal text of a string.
    std::string ToJson(std::optional<int64_t> spin = std::nullopt) const;
    // One line of JSON with the spin's number first.
    std::string JsonLine(int64_t spin) const { return ToJson(spin); }
    // Reads what ToJson wrote (a log line or a recall entry); missing fields keep their defaults.
    // Nothing for a value that is not such an object.
    static std::optional<SpinRecord> FromJson(const nlohmann::json& json);
};

}  // namespace nl
