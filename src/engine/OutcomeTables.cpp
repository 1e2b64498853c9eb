/*
 * Turns one value into the six outcome flags in two stages: the player's table sets them, then the
 * booster timer and the free spins left take some back. The withdrawals must come after the table,
 * since they correct what it granted.
 */
#include "engine/OutcomeTables.h"

#include "platform/base/Random.h"

namespace nl {

OutcomeTables::Table OutcomeTables::TableFor(int totalSpin) {
    // Tested first, because -1 would also pass the <= 100 test. A count of 100 still gives
    // Starter, which makes that the 101st spin.
    if (totalSpin == -1) {
        return Table::Buyer;
    }
    return totalSpin <= 100 ? Table::Starter : Table::Regular;
}

void OutcomeTables::Draw(float v, int totalSpin, float timeCounter, int totalFreeSpins, OutcomeState& s) {
    s.allowWin = s.allowWild = s.allowScatter = s.allow2Scatter = s.allowBonus = s.allowOther = false;
    // The thresholds are single-precision constants compared with a single-precision value.
    switch (TableFor(totalSpin)) {
        case Table::Buyer:
            // Exactly one feature at most: the first band that v falls in.
            if (v <= 0.1f) {
                s.allowScatter = true;
            } else if (v <= 0.25f) {
                s.allowWild = true;
            } else if (v <= 0.4f) {
                s.allowBonus = true;
            } else if (v <= 0.55f) {
                s.allow2Scatter = true;
            } else if (v <= 0.7f) {
                s.allowOther = true;
            }
            // Stands outside the chain, so winning is decided separately from the feature: 0.3
            // allows the bonus without a win, 0.8 a win without a feature.
            s.allowWin = v >= 0.7f;
            break;
        case Table::Starter:
            // Each flag on its own threshold: a new player sees several features at once.
            s.allowScatter = v <= 0.6f;
            // At 0.5 the scatter, bonus, two-scatter and booster flags are set but not wild or
            // win; at 0.9 it is wild, two-scatter, booster and win.
            s.allowWild = v >= 0.87f;
            s.allowBonus = v <= 0.6f;
            s.allow2Scatter = v >= 0.4f;
            s.allowOther = v <= 0.95f;
            s.allowWin = v >= 0.6f;
            break;
        case Table::Regular:
            if (v <= 0.03f) {
                s.allowScatter = true;
            } else if (v <= 0.08f) {
                s.allowWild = true;
            } else if (v <= 0.13f) {
                s.allowBonus = true;
            } else if (v <= 0.18f) {
                s.allow2Scatter = true;
            } else if (v <= 0.23f) {
                s.allowOther = true;
            }
            s.allowWin = v >= 0.9f;
            break;
    }
    if (timeCounter > 0) {
        s.allowOther = false;
    }
    // Withdrawing the unlimited scatters leaves a drawn two-scatter flag in force. Otherwise
    // unlimited scatters clear that flag, as the cap would contradict them.
    if (totalFreeSpins >= 5) {
        s.allowScatter = false;
    } else if (s.allowScatter) {
        s.allow2Scatter = false;
    }
    s.sScatter = s.sWild = s.sOther = s.sBonus = 0;
}

void OutcomeTables::DrawRandom(int totalSpin, float timeCounter, int totalFreeSpins, OutcomeState& state) {
    Draw(Random::Value(), totalSpin, timeCounter, totalFreeSpins, state);
}

}  // namespace nl
