#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/SpinRecord.h"
#include "platform/base/Random.h"
#include "platform/core/SceneObject.h"

namespace nl {

// The seams of a slot machine to the subsystems outside the slot engine, filled by the scene
// set-up (or a test, or the simulator): an empty hook skips its step.
struct MachineHooks {
    // The leaderboard's request ("update" after every spin, "getrank" when it opens).
    std::function<void(const std::string& type)> rankingRequest;
    // The coin shower of a rising balance, for `seconds` (fxCoin).
    std::function<void(float seconds)> coinShower;
    // The jackpot's particle burst on effectWin[0] (its duration and particle count).
    std::function<void(SceneObject& effect, float duration, int count)> jackpotBurst;
    // The fairy's answer to a jackpot.
    std::function<void()> jackpotFairy;
    // Opens the pick bonus (UpdateData(0) of the bonus game).
    std::function<void()> openPickBonus;
    // Told inside the settlement's commit of a spin that opens the pick bonus, so the game it
    // opens is stored with the spin that won it (a kill before it opens loses nothing).
    std::function<void()> pickBonusWon;
    // Told once about every evaluated spin (the simulator's log). A spin that claims the jackpot
    // is told when the claim has been paid, with the pool in it; should another spin be
    // evaluated first, the earlier one is told as it stands.
    std::function<void(const SpinRecord&)> onEvaluated;
    // The wallet's authority over spins (empty: a seed of the game's own, and nobody told):
    // where each spin's seed comes from (the server's seed chain), and who hears of each settled
    // spin's record, inside the settlement's commit (the report to the server).
    std::function<uint64_t()> spinSeed;
    std::function<void(const SpinRecord&)> spinSettled;
    // While it answers true (a popup waits for the player), auto-play and free spins hold their
    // next spin; they go on once it answers false.
    std::function<bool()> holdPlay;
    // Where a spin's outcome draws come from (the rolling cells, the outcome state, the column
    // stops, a new series' free-spin symbol); empty: the spin's own stream, seeded from the seed in
    // its record, so a spin can be played again from it. Tests put a script here.
    RandomSource* spinDraws = nullptr;
};

}  // namespace nl
