/*
 * Scores one window in two passes: the first counts special symbols in all fifteen cells, the
 * second walks the played lines and adds up their pays. The result object is reset at the start,
 * so callers can reuse one between spins. Expansion mode with a negative indexRandom still counts
 * the specials but scores no line.
 */
#include "engine/LineEvaluator.h"

#include <algorithm>

#include "model/PayData.h"

namespace nl {

void LineEvaluator::Evaluate(const Window& window, const SymbolSet& symbols, int lanes, bool expanded,
                             int indexRandom, Result& out) {
    out.wins.clear();
    out.paySum = 0;
    out.jackpot = false;
    out.scatters = out.bonuses = out.others = 0;
    out.otherRow = out.otherColumn = -1;

    const int wild = symbols.wildIndex;
    const int scatter = symbols.scatterIndex;
    for (size_t r = 0; r < 3; ++r) {
        for (size_t c = 0; c < 5; ++c) {
            const int t = window[c][r];
            // The index test matters because ReelGrid::Read marks a missing cell with -1, which
            // would otherwise match a negative symbol index.
            if (scatter >= 0 && t == scatter) {
                ++out.scatters;
            }
            if (symbols.bonusIndex >= 0 && t == symbols.bonusIndex) {
                ++out.bonuses;
            }
            if (symbols.otherIndex >= 0 && t == symbols.otherIndex) {
                ++out.others;
                out.otherRow = static_cast<int>(r);
                out.otherColumn = static_cast<int>(c);
            }
        }
    }

    // More lines than the frame has would read past the paylines: play at most all of them.
    const int played = std::clamp(lanes, 0, static_cast<int>(PayData::line.size()));
    for (int L = 0; L < played; ++L) {
        const auto& rows = PayData::line[static_cast<size_t>(L)];
        std::array<int, 5> s{};
        bool allWild = wild >= 0;
        for (size_t c = 0; c < 5; ++c) {
            s[c] = window[c][static_cast<size_t>(rows[c])];
            allWild = allWild && s[c] == wild;
        }
        if (!expanded) {
            // Stays the wild when no other symbol turns up, so five wilds pay as the wild itself.
            // Wild, A, wild, A, B gives symbol A and a run of 4.
            int sym = wild;
            for (size_t c = 0; c < 5; ++c) {
                if (s[c] != wild) {
                    sym = s[c];
                    break;
                }
            }
            int n = 1;
            for (size_t c = 1; c < 5; ++c) {
                if (s[c] == scatter || (s[c] != wild && s[c] != sym)) {
                    break;
                }
                ++n;
            }
            if (allWild) {
                // Set apart from the pay test below, so the jackpot does not depend on the wild
                // having a pay of its own.
                out.jackpot = true;
            }
            const int p = symbols.Pay(sym, n);
            if (n >= 2 && p >= 1) {
                out.wins.push_back({L, sym, n});
                out.paySum += p;
            }
        } else if (indexRandom >= 0) {
            // Position does not matter here: with A as the free-spin symbol, A, B, A, C, wild
            // counts 3, where a run would end at 1.
            int k = 0;
            for (size_t c = 0; c < 5; ++c) {
                if (s[c] == indexRandom || (wild >= 0 && s[c] == wild)) {
                    ++k;
                }
            }
            if (indexRandom == wild && allWild) {
                out.jackpot = true;
            }
            const int p = symbols.Pay(indexRandom, k);
            if (k >= 2 && p >= 1) {
                out.wins.push_back({L, indexRandom, k});
                out.paySum += p;
            }
        }
    }
}

}  // namespace nl
