// Plays a spin again from its seed as the slot machine plays it: the same rule classes, called
// in the same order with the same stream of draws, without cells, routines or a clock.
#include "engine/SpinReplay.h"

#include <algorithm>

#include "engine/ColumnShaper.h"
#include "engine/OutcomeTables.h"
#include "engine/SpinRecord.h"
#include "model/PayData.h"
#include "platform/base/Random.h"

namespace nl {

namespace {

// Routes this thread's rule draws to `source` while it lives.
class DrawsFrom {
public:
    explicit DrawsFrom(RandomSource* source) : previous_(Random::Replaced()) { Random::SetSource(source); }
    ~DrawsFrom() { Random::SetSource(previous_); }
    DrawsFrom(const DrawsFrom&) = delete;
    DrawsFrom& operator=(const DrawsFrom&) = delete;

private:
    RandomSource* previous_;
};

// One rolling column: the cells it drew, newest last, and the rolls it has left.
struct Column {
    std::vector<int> drawn;
    int count = 0;
    bool stopped = false;
};

}  // namespace

SpinReplay::Start SpinReplay::StartOf(const SpinRecord& r) {
    Start s;
    s.seed = r.seed;
    s.totalSpin = r.totalSpin;
    s.timeCounter = r.timeCounter;
    s.freeSpinsBefore = r.freeSpinsBefore;
    s.indexRandom = r.indexRandom;
    s.lanes = r.lanes;
    s.bet = r.bet;
    s.totalBet = r.totalBet;
    s.free = r.free;
    return s;
}

SpinReplay::Result SpinReplay::Play(const SymbolSet& symbols, const Start& start) {
    Result out;
    SeededRandom stream(start.seed);
    DrawsFrom draws(&stream);
    int freeSpins = start.freeSpinsBefore;
    int symbol = start.indexRandom;
    int awarded = -1;
    // Free spins added during the spin; a new series draws its symbol at once.
    auto award = [&](int spins) {
        freeSpins += spins;
        out.freeSpinsAwarded += spins;
        if (freeSpins <= PayData::totalFreeSpins) {
            awarded = symbols.RandomNormal();
        }
    };

    OutcomeTables::DrawRandom(start.totalSpin, start.timeCounter, freeSpins, out.state);

    // The columns roll together, one cell each per step, column 0 first. A column's last step
    // draws its cell and stops it; the window is its cells drawn four, three and two steps
    // before that last draw. Two scatters lengthen the later columns' rolls as they go.
    ColumnShaper shaper;
    std::vector<bool> pending(kColumns, false);
    std::array<Column, kColumns> columns;
    for (int c = 0; c < kColumns; ++c) {
        columns[static_cast<size_t>(c)].count = kRollBase + kRollStep * c;
    }
    const int count = symbols.Count();
    for (int left = kColumns; left > 0;) {
        for (int c = 0; c < kColumns; ++c) {
            Column& col = columns[static_cast<size_t>(c)];
            if (col.stopped) {
                continue;
            }
            if (col.count >= 2 && pending[static_cast<size_t>(c)]) {
                col.count += 7 * c;
                pending[static_cast<size_t>(c)] = false;
            }
            // The last symbol never scrolls into the outer columns.
            const int n = c == 0 || c == kColumns - 1 ? count - 1 : count;
            col.drawn.push_back(Random::Range(0, n));
            if (col.count < 2) {
                const size_t last = col.drawn.size() - 1;
                std::array<int, 3> cells = {col.drawn[last - 4], col.drawn[last - 3], col.drawn[last - 2]};
                shaper.Stop(c, cells, symbols, out.state, symbol, pending, nullptr);
                out.window[static_cast<size_t>(c)] = cells;
            }
            if (--col.count < 1) {
                col.stopped = true;
                --left;
            }
        }
    }

    // The free-spin symbol expands over every column that shows it, once enough columns do.
    if (symbol >= 0) {
        int showing = 0;
        int scatters = 0;
        std::array<bool, kColumns> in{};
        for (size_t c = 0; c < kColumns; ++c) {
            for (int s : out.window[c]) {
                in[c] = in[c] || s == symbol;
                scatters += symbols.scatterIndex >= 0 && s == symbols.scatterIndex ? 1 : 0;
            }
            showing += in[c] ? 1 : 0;
        }
        if (showing >= symbols.MinimumRun(symbol)) {
            if (scatters >= 3) {
                award(PayData::totalFreeSpins);
            }
            out.expanded = true;
            for (size_t c = 0; c < kColumns; ++c) {
                if (in[c]) {
                    out.window[c] = {symbol, symbol, symbol};
                }
            }
        }
    }

    out.settled = SpinSettlement::Settle(
        out.window, symbols, {start.lanes, start.bet, start.totalBet, start.free, out.expanded, symbol});
    if (start.free) {
        if (--freeSpins <= 0) {
            symbol = -1;
        }
    }
    if (out.settled.evaluation.scatters >= 3) {
        award(out.settled.freeSpinsAwarded);
    }
    out.freeSpinsLeft = freeSpins;
    out.indexRandomAfter = awarded >= 0 ? awarded : symbol;
    out.paid = out.settled.lineWin + out.settled.scatterReturn;
    return out;
}

}  // namespace nl
