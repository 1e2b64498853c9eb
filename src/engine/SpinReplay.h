#pragma once

#include <array>
#include <vector>

#include "engine/LineEvaluator.h"
#include "engine/OutcomeState.h"
#include "engine/SpinSettlement.h"
#include "engine/SymbolSet.h"
#include "platform/base/Coins.h"

namespace nl {

struct SpinRecord;

// A spin played again from its seed and the state it started from, with nothing around it: the
// outcome draw, the roll of every column in the order the machine's columns draw their cells,
// each column stop's shaping, the free-spin symbol's expansion, the settlement and the free
// spins it awards, all from one stream seeded with the spin's seed. It gives what the slot
// machine gives for the same start, so whoever holds only a spin's seed and its starting state
// (the game server checking a reported spin) finds the same window and the same coins.
//
// Pure and reentrant: the draws come from a stream of the call's own, routed to the rules only
// on the calling thread, so several threads may replay at once beside a running game.
class SpinReplay {
public:
    // What a spin starts from: the seed and every value its draws or its settlement read.
    struct Start {
        uint64_t seed = 0;
        int totalSpin = 0;      // spins played before it (-1: a coin buyer): picks the outcome table
        float timeCounter = 0;  // booster seconds left
        int freeSpinsBefore = 0;
        int indexRandom = -1;  // the free-spin symbol it plays with, -1 when none
        int lanes = 9;
        Coins bet;
        Coins totalBet;
        bool free = false;  // it uses up a free spin instead of charging the bet
    };

    // What the spin did.
    struct Result {
        OutcomeState state;  // the outcome draw (the counters as the stops left them)
        LineEvaluator::Window window{};
        bool expanded = false;
        SpinSettlement::Outcome settled;
        int freeSpinsAwarded = 0;   // during the spin, both awards together
        int freeSpinsLeft = 0;      // after the spin
        int indexRandomAfter = -1;  // the free-spin symbol the next spin starts with
        Coins paid;                 // every coin the spin paid back (line win and scatter return)
    };

    // The machine's roll: each column rolls this many cells, the later ones longer.
    static constexpr int kRollBase = 8;
    static constexpr int kRollStep = 5;
    static constexpr int kColumns = 5;

    static Result Play(const SymbolSet& symbols, const Start& start);
    // The start as a spin's record holds it.
    static Start StartOf(const SpinRecord& record);
};

}  // namespace nl
