/*
 * Pure decisions about a spin's presentation, worked out from the arguments and fixed thresholds.
 * Nothing is stored, so the calls may come in any order.
 */
#include "engine/WinRules.h"

#include "model/PayData.h"

namespace nl {

bool WinRules::IsBigWin(int64_t paySum, bool jackpot, Coins lastWin, Coins totalBet) {
    return paySum > 0 && !jackpot && lastWin > totalBet && lastWin >= Coins::Whole(100'000'000);
}

WinRules::Presentation WinRules::Mode(bool showTotalWin, bool bigWin, int totalFreeSpins) {
    if (showTotalWin) {
        return Presentation::FreeSpinTotal;
    }
    return bigWin && totalFreeSpins < 1 ? Presentation::BigWin : Presentation::None;
}

int WinRules::SoundTier(Coins amount) {
    if (amount > Coins::Whole(1'000'000'000)) {
        return 2;
    }
    return amount >= Coins::Whole(500'000'000) ? 1 : 0;
}

// A zero win returns before the base second is added. A jackpot with a line win waits 3 seconds
// plus timeShowChoise.
double WinRules::HandBackDelay(bool jackpot, bool anyLineWin, Coins lastWin) {
    if (lastWin.IsZero()) {
        return 0;
    }
    double d = 1;
    if (jackpot) {
        d += 2;
    }
    if (anyLineWin) {
        d += PayData::timeShowChoise;
    }
    return d;
}

}  // namespace nl
