#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/SymbolSet.h"

namespace nl {

// The payline evaluation of one settled window, with wild substitution: which played lines pay,
// for which symbol and run, the pay sum in line bets, the jackpot combination, and the scatter,
// bonus and booster symbols counted anywhere in the window.
class LineEvaluator {
public:
    // window[c][r]: column c = 0..4 from the first reel, window row r = 0..2.
    using Window = std::array<std::array<int, 3>, 5>;

    struct LineWin {
        int line = 0;    // payline index
        int symbol = 0;  // the symbol the line pays for
        int count = 0;   // run length; in expansion mode the number of matching cells
    };

    struct Result {
        std::vector<LineWin> wins;  // ascending line order
        int64_t paySum = 0;         // in line bets
        bool jackpot = false;       // a played line of five wilds
        int scatters = 0;
        int bonuses = 0;
        int others = 0;
        int otherRow = -1;  // the last booster cell in row-then-column order
        int otherColumn = -1;
    };

    // Normal mode: the line symbol is the first non-wild cell; its run grows from column 0 over
    // that symbol and wilds and never over a scatter (cell 0 always counts). Expansion mode
    // (`expanded`, with `indexRandom` >= 0): the cells of the line that hold the free-spin symbol
    // or a wild count wherever they are. Lines 0 .. lanes - 1 are played.
    static void Evaluate(const Window& window, const SymbolSet& symbols, int lanes, bool expanded,
                         int indexRandom, Result& out);
};

}  // namespace nl
