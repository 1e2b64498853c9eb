#pragma once

#include <cstdint>

#include "platform/base/Coins.h"

namespace nl {

// How an evaluated spin is presented and when play goes on: the big-win panel's mode and sound
// tier, and the delay of the hand-back to auto-play.
class WinRules {
public:
    enum class Presentation { None = 0, BigWin = 1, FreeSpinTotal = 2 };

    // A big win pays on the lines, is no jackpot, beats the total bet and reaches 100,000,000.
    static bool IsBigWin(int64_t paySum, bool jackpot, Coins lastWin, Coins totalBet);
    // The series total comes first; a big win is shown only outside free spins.
    static Presentation Mode(bool showTotalWin, bool bigWin, int totalFreeSpins);
    // 0 below 500,000,000; 1 up to and including 1,000,000,000; 2 above.
    static int SoundTier(Coins amount);
    // The hand-back waits for the jackpot effect and the line highlights; nothing when nothing won.
    static double HandBackDelay(bool jackpot, bool anyLineWin, Coins lastWin);
};

}  // namespace nl
