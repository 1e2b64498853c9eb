#pragma once
// The rules of a spin with nothing around them, for the benchmarks that compare against them: the
// outcome draw, five columns of random cells each shaped by the column stop, the free-spin
// symbol's expansion, and the settlement, on plain arrays: no scene, no clock, no routines, no
// store and no jackpot exchange.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "engine/ColumnShaper.h"
#include "engine/OutcomeTables.h"
#include "engine/SpinSettlement.h"
#include "engine/SymbolSet.h"
#include "model/PayData.h"
#include "platform/base/Random.h"

namespace nl::bench {

// The sample games' symbols: a1..a9, the wild, the scatter, the bonus and the booster.
inline nl::SymbolSet SampleSymbols() {
    nl::SymbolSet s;
    for (size_t row = 1; row <= 9; ++row) {
        s.Add(nl::SymbolKind::Normal, nl::PayData::table[row]);
    }
    s.Add(nl::SymbolKind::Wild, nl::PayData::table[0]);
    s.Add(nl::SymbolKind::Scatter, {});
    s.Add(nl::SymbolKind::Bonus, {});
    s.Add(nl::SymbolKind::Other, {});
    return s;
}

struct BareMachine {
    nl::SymbolSet symbols = SampleSymbols();
    nl::ColumnShaper shaper;
    nl::OutcomeState state;
    std::vector<bool> anticipationPending = std::vector<bool>(5, false);
    int totalSpin = 101;
    int freeSpins = 0;
    int indexRandom = -1;
    nl::Coins totalWin;

    void Spin() {
        nl::OutcomeTables::DrawRandom(totalSpin, 0, freeSpins, state);
        ++totalSpin;
        nl::LineEvaluator::Window window{};
        const int count = symbols.Count();
        for (int c = 0; c < 5; ++c) {
            // The last symbol never scrolls into the outer columns.
            const int n = c == 0 || c == 4 ? count - 1 : count;
            std::array<int, 3> cells = {nl::Random::Range(0, n), nl::Random::Range(0, n),
                                        nl::Random::Range(0, n)};
            shaper.Stop(c, cells, symbols, state, indexRandom, anticipationPending, nullptr);
            window[static_cast<size_t>(c)] = cells;
        }
        bool expanded = false;
        if (indexRandom >= 0) {
            int columns = 0;
            for (auto& column : window) {
                bool has = false;
                for (int s : column) {
                    has = has || s == indexRandom;
                }
                if (has) {
                    column = {indexRandom, indexRandom, indexRandom};
                    ++columns;
                }
            }
            expanded = columns >= symbols.MinimumRun(indexRandom);
        }
        const bool free = freeSpins > 0;
        const nl::SpinSettlement::Outcome o = nl::SpinSettlement::Settle(
            window, symbols,
            {9, nl::Coins::Whole(5000), nl::Coins::Whole(45000), free, expanded, indexRandom});
        totalWin += o.lineWin + o.scatterReturn;
        if (free && --freeSpins == 0) {
            indexRandom = -1;
        }
        if (o.freeSpinsAwarded > 0) {
            freeSpins += o.freeSpinsAwarded;
            if (indexRandom < 0) {
                indexRandom = symbols.RandomNormal();
            }
        }
    }
};

// Spins of the bare rules per second; the argument is the spins played before (-1 a coin buyer).
inline void BM_BareRules(benchmark::State& state) {
    nl::Random::Seed(1);
    BareMachine m;
    m.totalSpin = static_cast<int>(state.range(0));
    const int start = m.totalSpin;
    int64_t spins = 0;
    for (auto _ : state) {
        m.Spin();
        if (start == -1) {
            m.totalSpin = -1;
        }
        ++spins;
    }
    benchmark::DoNotOptimize(m.totalWin);
    state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
}

}  // namespace nl::bench
