/*
 * Works out line counts, bet levels and bet amounts from the tables in PayData, keeping no state
 * of its own. Callers pass in the current values and store what comes back, as BetPanel does. The
 * level multiplier enters only through LineBet, while the fits and the low-balance test compare
 * plain table values.
 */
#include "engine/BetRules.h"

#include <algorithm>

#include "model/PayData.h"

namespace nl {

int BetRules::Paylines() {
    return static_cast<int>(PayData::line.size());
}

int BetRules::BetLevels() {
    return static_cast<int>(PayData::betline.size());
}

int BetRules::Multiplier(int level) {
    if (level >= 30) {
        return 5;
    }
    return level >= 20 ? 2 : 1;
}

Coins BetRules::LineBet(int betIndex, int level) {
    // An index outside the table takes the nearest end, which needs at least one bet level to
    // exist.
    const int i = std::clamp(betIndex, 0, BetLevels() - 1);
    return Coins::Whole(PayData::betline[static_cast<size_t>(i)]) * Multiplier(level);
}

Coins BetRules::MostTotalBet() {
    return LineBet(BetLevels() - 1, 30) * Paylines();
}

int BetRules::NextLines(int lanes) {
    return lanes < Paylines() ? lanes + 1 : 1;
}

int BetRules::PreviousLines(int lanes) {
    return lanes >= 3 ? lanes - 1 : Paylines();
}

int BetRules::FitLines(Coins money, int betIndex) {
    const int64_t baseCoins = PayData::betline[static_cast<size_t>(std::clamp(betIndex, 0, BetLevels() - 1))];
    const Coins base = Coins::Whole(baseCoins);
    // Integer division drops the remainder: 12,000 coins at a base of 5,000 pay for 2 lines.
    const int64_t fit = money.WholeCoins() / baseCoins;
    if (fit <= 0) {
        return 0;
    }
    // With the level multiplier the total can be unaffordable while the base fits on more lines
    // than exist; more lines than paylines would make the evaluation read past the frame.
    int lanes = fit >= Paylines() ? Paylines() : static_cast<int>(fit);
    // Starting at 2 lines keeps this step from turning a fit of one line into none.
    if (lanes >= 2 && base * lanes > money) {
        --lanes;
    }
    return lanes;
}

int BetRules::NextBet(int betIndex, Coins money, Coins totalBet) {
    if (money < totalBet) {
        return 0;
    }
    return (betIndex + 1) % BetLevels();
}

int BetRules::PreviousBet(int betIndex) {
    // Adding the level count first keeps the remainder from going negative: with 8 levels, index 0
    // gives 7 % 8 = 7.
    return (betIndex + BetLevels() - 1) % BetLevels();
}

std::optional<int> BetRules::FitBet(Coins money, int lanes) {
    // Only the next level's cost is tested, so level 0 comes back even when the balance cannot pay
    // for it.
    for (int i = 0; i + 1 < BetLevels(); ++i) {
        if (Coins::Whole(PayData::betline[static_cast<size_t>(i + 1)]) * lanes > money) {
            return i;
        }
    }
    return std::nullopt;
}

bool BetRules::IsLowBalance(Coins money) {
    // The limit itself counts as low: exactly 45,000 coins with a lowest bet of 5,000 on 9 lines.
    return money <= Coins::Whole(PayData::betline[0]) * Paylines();
}

}  // namespace nl
