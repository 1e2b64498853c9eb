#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/LineEvaluator.h"
#include "engine/OutcomeState.h"

namespace nl {

// What one evaluated spin did, as the machine saw it: the outcome draw, the window as it was
// evaluated, the winning lines, every coin charged or paid and the free spins. The simulator
// writes one per spin; amounts are in coins.
struct SpinRecord {
    bool free = false;      // the spin used up a free spin instead of charging the bet
    OutcomeState state;     // the allow flags drawn for the spin (the counters are not logged)
    int indexRandom = -1;   // the free-spin symbol, -1 when none
    bool expanded = false;  // the free-spin symbol was expanded (keepCheck)
    LineEvaluator::Window window{};
    std::vector<LineEvaluator::LineWin> lines;
    double bet = 0;
    double totalBet = 0;
    double lineWin = 0;
    double scatterReturn = 0;  // the total bet handed back by exactly two scatters
    bool jackpot = false;      // a played line of five wilds claimed the pool
    double jackpotWin = 0;     // the pool paid by that claim
    double bonusWin = 0;       // what the pick bonus the spin opened paid
    double balanceBefore = 0;  // before the bet was charged
    double balanceAfter = 0;   // after every payment of the spin, the claimed pool included
    int freeSpinsAwarded = 0;  // free spins added during the spin (three or more scatters)
    int freeSpinsLeft = 0;

    // Every coin the spin paid back.
    double TotalWin() const { return lineWin + scatterReturn + jackpotWin + bonusWin; }
    double Charged() const { return free ? 0 : totalBet; }

    // One line of JSON (no line break) with the spin's number first.
    std::string JsonLine(int64_t spin) const;
};

}  // namespace nl
