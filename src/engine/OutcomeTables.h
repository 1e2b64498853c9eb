#pragma once

#include "engine/OutcomeState.h"

namespace nl {

// The three tables that decide a spin's outcome state from one random value: coin buyers,
// a player's first 101 spins, and every later spin.
class OutcomeTables {
public:
    enum class Table { Buyer, Starter, Regular };

    // totalSpin is the count before this spin; -1 marks a player who has bought coins.
    static Table TableFor(int totalSpin);

    // Fills the six flags for the value v in [0, 1] and resets the four counters. A running
    // booster (timeCounter > 0) withdraws the booster symbol; five or more free spins left
    // withdraw the unlimited scatters, so a long series cannot keep renewing itself.
    static void Draw(float v, int totalSpin, float timeCounter, int totalFreeSpins, OutcomeState& state);

    // RandomStateResult: one Random::Value() draw, then Draw.
    static void DrawRandom(int totalSpin, float timeCounter, int totalFreeSpins, OutcomeState& state);
};

}  // namespace nl
