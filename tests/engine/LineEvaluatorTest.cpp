/*
 * Checks how a window of five columns and three rows turns into line wins, a pay sum, a jackpot
 * flag and symbol counts. Each test starts from a window that pays nothing, overwrites chosen
 * cells and passes it to Evaluate with a number of played lines, so the result comes from those
 * cells. Windows are indexed by column, then row; the payline table gives one row per column.
 */
#include <gtest/gtest.h>

#include <array>

#include "SymbolFixture.h"
#include "engine/LineEvaluator.h"

namespace nl::test {
namespace {

// A window in which no payline pays: every column holds one symbol of its own.
LineEvaluator::Window Quiet() {
    LineEvaluator::Window w;
    for (size_t c = 0; c < 5; ++c) {
        // Neighbouring columns never share a symbol, so on any payline the run from column 0 ends
        // at length one.
        const int face = A1 + static_cast<int>(c);
        w[c] = {face, face, face};
    }
    return w;
}

// The window with `cells` along payline `line`.
LineEvaluator::Window WithLine(int line, std::array<int, 5> cells) {
    LineEvaluator::Window w = Quiet();
    for (size_t c = 0; c < 5; ++c) {
        w[c][static_cast<size_t>(PayData::line[static_cast<size_t>(line)][c])] = cells[c];
    }
    return w;
}

struct LineCase {
    const char* name;
    std::array<int, 5> cells;
    bool expanded;
    int indexRandom;
    int wins;  // 0 or 1
    int symbol;
    int count;
    double pay;
    bool jackpot;
};

TEST(LineEvaluatorTest, PaylineCasesOnTheMiddleRow) {
    // With expansion on, matches count wherever they lie and a wild is one of them: A1, A2, A1,
    // A3, W gives three for A1. With it off the run starts at cell 0, so in W, A1, A1, A2, A1 the
    // last A1 adds nothing.
    const LineCase cases[] = {
        {"five wilds", {W, W, W, W, W}, false, -1, 1, W, 5, 150, true},
        {"wild leads a run of three", {W, A1, A1, A2, A1}, false, -1, 1, A1, 3, 5, false},
        {"wilds inside a run of five", {A1, W, A1, W, W}, false, -1, 1, A1, 5, 15, false},
        {"scatter stops the run", {W, W, S, A1, A1}, false, -1, 0, 0, 0, 0, false},
        {"scatter in cell 0 still leads", {S, W, W, A1, A2}, false, -1, 0, 0, 0, 0, false},
        {"run of one", {A1, A2, A1, A1, A1}, false, -1, 0, 0, 0, 0, false},
        {"run of four", {A6, A6, W, A6, A1}, false, -1, 1, A6, 4, 50, false},
        {"expansion counts matches anywhere", {A1, A2, A1, A3, W}, true, A1, 1, A1, 3, 5, false},
        {"expansion with two matches", {A1, A2, A3, A4, A1}, true, A1, 0, 0, 0, 0, false},
        {"expansion without a free-spin symbol", {W, W, W, W, W}, true, -1, 0, 0, 0, 0, false},
    };
    const SymbolSet symbols = MakeSymbols();
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineEvaluator::Result r;
        LineEvaluator::Evaluate(WithLine(0, c.cells), symbols, 1, c.expanded, c.indexRandom, r);
        // This has to stop the test on a mismatch because wins[0] is read next. In the rows
        // without a win, symbol and count are fillers that nothing compares.
        ASSERT_EQ(static_cast<int>(r.wins.size()), c.wins);
        if (c.wins == 1) {
            EXPECT_EQ(r.wins[0].line, 0);
            EXPECT_EQ(r.wins[0].symbol, c.symbol);
            EXPECT_EQ(r.wins[0].count, c.count);
        }
        EXPECT_EQ(r.paySum, c.pay);
        EXPECT_EQ(r.jackpot, c.jackpot);
    }
}

TEST(LineEvaluatorTest, JackpotOnlyOnAPlayedLine) {
    const SymbolSet symbols = MakeSymbols();
    const auto window = WithLine(3, {W, W, W, W, W});
    LineEvaluator::Result r;
    LineEvaluator::Evaluate(window, symbols, 3, false, -1, r);
    EXPECT_FALSE(r.jackpot);
    LineEvaluator::Evaluate(window, symbols, 9, false, -1, r);
    EXPECT_TRUE(r.jackpot);
    ASSERT_FALSE(r.wins.empty());
    EXPECT_EQ(r.wins.back().line, 3);
    // more lines than the frame has play all nine and no more
    LineEvaluator::Evaluate(window, symbols, 25, false, -1, r);
    EXPECT_TRUE(r.jackpot);
}

TEST(LineEvaluatorTest, WinsListedInLineOrderAndSummed) {
    const SymbolSet symbols = MakeSymbols();
    LineEvaluator::Window w = Quiet();
    w[0] = {A2, A3, A4};
    w[1] = {A2, A3, A4};
    w[2] = {A2, A3, A4};
    // The A1 column ends each run at three, so the rows pay 10 for A3, 8 for A2 and 15 for A4.
    w[3] = {A1, A1, A1};
    LineEvaluator::Result r;
    LineEvaluator::Evaluate(w, symbols, 3, false, -1, r);
    ASSERT_EQ(r.wins.size(), 3u);
    EXPECT_EQ(r.wins[0].line, 0);  // middle row: a3
    EXPECT_EQ(r.wins[0].symbol, A3);
    EXPECT_EQ(r.wins[1].symbol, A2);
    EXPECT_EQ(r.wins[2].symbol, A4);
    EXPECT_EQ(r.paySum, 10 + 8 + 15);
}

TEST(LineEvaluatorTest, WindowCountsAndTheLastBoosterCell) {
    const SymbolSet symbols = MakeSymbols();
    LineEvaluator::Window w = Quiet();
    w[0][0] = S;
    w[3][2] = S;
    w[1][1] = B;
    // The two O cells are placed so that scan order matters: with columns outermost the last one
    // would be column 4, row 0.
    w[4][0] = O;
    w[2][1] = O;
    LineEvaluator::Result r;
    LineEvaluator::Evaluate(w, symbols, 9, false, -1, r);
    EXPECT_EQ(r.scatters, 2);
    EXPECT_EQ(r.bonuses, 1);
    EXPECT_EQ(r.others, 2);
    EXPECT_EQ(r.otherRow, 1);  // rows are scanned outermost, so row 1 comes after row 0
    EXPECT_EQ(r.otherColumn, 2);
}

TEST(LineEvaluatorTest, UnknownSymbolsPayNothing) {
    SymbolSet symbols = MakeSymbols();
    LineEvaluator::Result r;
    // Five equal cells make a full run, yet this symbol has no pay, and its minimum run still
    // reads 3.
    LineEvaluator::Evaluate(WithLine(0, {40, 40, 40, 40, 40}), symbols, 1, false, -1, r);
    EXPECT_TRUE(r.wins.empty());
    EXPECT_EQ(symbols.MinimumRun(40), 3);
    EXPECT_EQ(symbols.MinimumRun(A1), 3);
    EXPECT_EQ(symbols.MinimumRun(S), 3);
}

}  // namespace
}  // namespace nl::test
