/*
 * Plain functions of a spin's totals that keep nothing between calls; the caller passes the result
 * of the big-win test on to the choice of presentation.
 */
#include "engine/WinRules.h"

#include "model/PayData.h"

namespace nl {

bool WinRules::IsBigWin(double paySum, bool jackpot, double lastWin, double totalBet) {
    return paySum > 0 && !jackpot && lastWin > totalBet && lastWin >= 1e8;
}

WinRules::Presentation WinRules::Mode(bool showTotalWin, bool bigWin, int totalFreeSpins) {
    if (showTotalWin) {
        return Presentation::FreeSpinTotal;
    }
    return bigWin && totalFreeSpins < 1 ? Presentation::BigWin : Presentation::None;
}

int WinRules::SoundTier(double amount) {
    if (amount > 1e9) {
        return 2;
    }
    return amount >= 5e8 ? 1 : 0;
}

// A jackpot with a winning line waits 1 + 2 + PayData::timeShowChoise; a lastWin of 0 returns
// before any part is added.
double WinRules::HandBackDelay(bool jackpot, bool anyLineWin, double lastWin) {
    if (lastWin == 0) {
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
