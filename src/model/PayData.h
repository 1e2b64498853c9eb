#pragma once

#include <array>
#include <cstdint>

namespace nl {

// The fixed frame every game is played on: the base pay table, the nine paylines, the bet
// levels, free spins per award and the highlight time. Constants; nothing writes them.
class PayData {
public:
    PayData() = delete;

    static constexpr int kPayRows = 16;
    static constexpr int kColumns = 5;
    static constexpr int kPaylines = 9;
    static constexpr int kBetLevels = 8;

    // Free spins added by one award.
    static const int32_t totalFreeSpins;
    // Seconds a cell stays highlighted, and the standard wait after a highlight.
    static const float timeShowChoise;
    // Pays in line bets: row = pay row (0 is the wild), column = matching symbols minus 1.
    static const std::array<std::array<int32_t, kColumns>, kPayRows> table;
    // line[L][c] is the window row (0..2) that payline L crosses in column c.
    static const std::array<std::array<int32_t, kColumns>, kPaylines> line;
    // Bet per played line at each bet level, before the level multiplier, in whole coins.
    static const std::array<int64_t, kBetLevels> betline;
};

}  // namespace nl
