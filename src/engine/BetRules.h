#pragma once

#include <optional>

#include "platform/base/Coins.h"

namespace nl {

// The rules of the line and bet controls and of the line bet: the wraps at the ends of the
// ranges, the fits to a short balance and the level multiplier.
class BetRules {
public:
    static int Paylines();   // the number of paylines (9)
    static int BetLevels();  // the number of bet levels (8)

    // The level multiplier of the line bet: 1 below level 20, 2 for 20 to 29, 5 from 30 on.
    static int Multiplier(int level);
    static Coins LineBet(int betIndex, int level);
    // The largest total bet there is: the top level with the top multiplier on every payline.
    static Coins MostTotalBet();

    // PlusLine: one more, 9 wraps to 1.
    static int NextLines(int lanes);
    // MinusLine: one fewer, but from 2 or 1 back to 9, so 1 is reached only by wrapping up.
    static int PreviousLines(int lanes);
    // AutoLine: the lines the balance pays at the base bet of the level (without the multiplier),
    // never more than the paylines there are; may be 0.
    static int FitLines(Coins money, int betIndex);

    // PlusBet: the next level, 7 wraps to 0; back to 0 when the current total is unaffordable.
    static int NextBet(int betIndex, Coins money, Coins totalBet);
    // MinusBet: the level below, 0 wraps to the top level.
    static int PreviousBet(int betIndex);
    // AutoBet: the first level i whose next level would cost more than the balance on `lanes`
    // lines (base values); nothing when even the top level fits.
    static std::optional<int> FitBet(Coins money, int lanes);

    // The store prompt opens at or below the least total bet of the frame (5,000 x 9 lines).
    static bool IsLowBalance(Coins money);
};

}  // namespace nl
