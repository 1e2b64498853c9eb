/*
 * Checks the two steps that decide what a spin may show. OutcomeTables::Draw turns a number v into
 * the allow flags of an OutcomeState, and ColumnShaper::Stop then rewrites the three cells of a
 * stopping column to fit those flags. The draw cases are independent of each other, while the
 * shaper tests stop columns from left to right over one shared state, so a later column is judged
 * by what earlier ones already hold. Replacement symbols come from integers queued beforehand, so
 * their order in a test must match the order in which cells are replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SymbolFixture.h"
#include "engine/ColumnShaper.h"
#include "engine/OutcomeTables.h"

namespace nl::test {
namespace {

// Flags in the order win, wild, scatter, 2scatter, bonus, other.
struct Flags {
    // The case rows fill these by position, so swapping two fields would change what the rows
    // expect without a compile error.
    bool win, wild, scatter, scatter2, bonus, other;
};

// The spin count picks the table: -1 for coin buyers, 0 to 100 for the first spins, 101 and up for
// later ones. A positive timeCounter means a running booster.
struct DrawCase {
    int totalSpin;
    float v;
    float timeCounter;
    int freeSpins;
    Flags expect;
};

// Gives the smallest float greater than v, for v below 2. It pins down inclusive limits: a buyer's
// 0.1f still gives a scatter, and the very next float already gives a wild.
float Above(float v) {
    return std::nextafter(v, 2.0f);
}

// Buyers and later spins take one band at a time, while in the first 101 spins several flags can
// hold at once. At spin 100, 0.6f allows win, scatter, bonus and other; one float higher, scatter
// gives way to 2scatter and the rest stay.
TEST(OutcomeTablesTest, FlagsAtTheThresholdsOfEachTable) {
    const DrawCase cases[] = {
        // coin buyers: the first band that v falls in, winning from 0.7
        {-1, 0.1f, 0, 0, {false, false, true, false, false, false}},
        {-1, Above(0.1f), 0, 0, {false, true, false, false, false, false}},
        {-1, 0.25f, 0, 0, {false, true, false, false, false, false}},
        {-1, 0.4f, 0, 0, {false, false, false, false, true, false}},
        {-1, 0.55f, 0, 0, {false, false, false, true, false, false}},
        {-1, 0.7f, 0, 0, {true, false, false, false, false, true}},
        {-1, Above(0.7f), 0, 0, {true, false, false, false, false, false}},
        // the first 101 spins: each flag on its own threshold
        {0, 0.4f, 0, 0, {false, false, true, false, true, true}},  // scatters on drop the 2-scatter limit
        {50, 0.7f, 0, 0, {true, false, false, true, false, true}},
        {100, 0.6f, 0, 0, {true, false, true, false, true, true}},
        {100, Above(0.6f), 0, 0, {true, false, false, true, false, true}},
        {100, 0.87f, 0, 0, {true, true, false, true, false, true}},
        {100, 0.95f, 0, 0, {true, true, false, true, false, true}},
        {100, Above(0.95f), 0, 0, {true, true, false, true, false, false}},
        // later spins
        {101, 0.03f, 0, 0, {false, false, true, false, false, false}},
        {150, 0.05f, 0, 0, {false, true, false, false, false, false}},
        {150, 0.13f, 0, 0, {false, false, false, false, true, false}},
        {150, 0.18f, 0, 0, {false, false, false, true, false, false}},
        {150, 0.23f, 0, 0, {false, false, false, false, false, true}},
        {150, Above(0.23f), 0, 0, {false, false, false, false, false, false}},
        {150, 0.9f, 0, 0, {true, false, false, false, false, false}},
        {150, std::nextafter(0.9f, 0.0f), 0, 0, {false, false, false, false, false, false}},
        // a running booster withdraws the booster symbol; five free spins left withdraw the scatters
        {150, 0.2f, 1.0f, 0, {false, false, false, false, false, false}},
        {50, 0.1f, 0, 5, {false, false, false, false, true, true}},
        {50, 0.5f, 0, 5, {false, false, false, true, true, true}},
        {50, 0.1f, 0, 4, {false, false, true, false, true, true}},
    };
    for (const DrawCase& c : cases) {
        OutcomeState s;
        // The counts start above zero so that the sum at the end of the loop is 0 only if Draw
        // resets them.
        s.sScatter = s.sWild = s.sOther = s.sBonus = 3;
        OutcomeTables::Draw(c.v, c.totalSpin, c.timeCounter, c.freeSpins, s);
        SCOPED_TRACE(testing::Message() << "totalSpin " << c.totalSpin << " v " << c.v << " booster "
                                        << c.timeCounter << " free " << c.freeSpins);
        EXPECT_EQ(s.allowWin, c.expect.win);
        EXPECT_EQ(s.allowWild, c.expect.wild);
        EXPECT_EQ(s.allowScatter, c.expect.scatter);
        EXPECT_EQ(s.allow2Scatter, c.expect.scatter2);
        EXPECT_EQ(s.allowBonus, c.expect.bonus);
        EXPECT_EQ(s.allowOther, c.expect.other);
        EXPECT_EQ(s.sScatter + s.sWild + s.sOther + s.sBonus, 0);
    }
}

// Records what a column stop tells the cells.
struct Recorder : ColumnShaper::Listener {
    std::vector<int> scatterSounds;
    std::vector<int> anticipations;
    // Counts the cell notifications only; their arguments are dropped, since the tests compare the
    // shaped window itself.
    int cellChanges = 0;
    void OnCellSymbol(int, int) override { ++cellChanges; }
    void OnScatterLanded(int landed) override { scatterSounds.push_back(landed); }
    void OnAnticipation(int column) override { anticipations.push_back(column); }
};

class ColumnShaperTest : public testing::Test {
protected:
    // Stops the columns in order with the given window cells; returns the shaped window.
    std::vector<std::array<int, 3>> StopAll(std::vector<std::array<int, 3>> columns, int indexRandom = -1) {
        // Stop edits columns[c] in place, and the parameter is a copy, so the caller's data stays
        // as it was. The state is not reset here: a second call in the same test goes on from the
        // counts of the first.
        for (size_t c = 0; c < columns.size(); ++c) {
            shaper.Stop(static_cast<int>(c), columns[c], symbols, state, indexRandom, anticipationPending,
                        &recorder);
        }
        return columns;
    }

    SymbolSet symbols = MakeSymbols();
    OutcomeState state;
    // The size and value need parentheses, as braces would choose the initializer-list constructor
    // instead of making five flags, one per column.
    std::vector<bool> anticipationPending = std::vector<bool>(5, false);
    ColumnShaper shaper;
    Recorder recorder;
    ScriptedDraws draws;
};

// allowScatter lifts the limit across the window but not within a column: the scatter in row 0
// stays and the one in row 1 is replaced.
TEST_F(ColumnShaperTest, AColumnKeepsOneScatterWhateverTheState) {
    state.allowWin = state.allowScatter = true;
    draws.random.PushInts({3});  // the second scatter becomes normals()[3] = a4
    auto window = StopAll({{S, S, A1}});
    EXPECT_EQ(window[0], (std::array<int, 3>{S, A4, A1}));
}

TEST_F(ColumnShaperTest, BoosterSymbolOnlyWhenAllowedAndOnlyOnce) {
    state.allowWin = true;
    draws.random.PushInts({0});
    EXPECT_EQ(StopAll({{O, A2, A3}})[0], (std::array<int, 3>{A1, A2, A3}));

    // A fresh state drops the flags and counts of the first half, so the booster symbol of column
    // 0 below is the first one seen.
    state = OutcomeState{};
    state.allowWin = state.allowOther = true;
    // One draw is enough: the first O stays, and only the O in column 1 is replaced, by index 1,
    // which is a2.
    draws.random.PushInts({1});
    auto window = StopAll({{O, A2, A3}, {A4, A5, O}});
    EXPECT_EQ(window[0][0], O);
    EXPECT_EQ(window[1][2], A2);
}

TEST_F(ColumnShaperTest, NoWinSpinClearsWildsAndGivesColumnOneOtherSymbols) {
    state.allowWin = false;
    // Has no effect on a losing spin: the wilds go although this flag is set.
    state.allowWild = true;
    // column 0: the wild becomes a3; column 1 loses its wild, then draws from {a4, a5, a6}, the
    // symbols column 0 lacks
    draws.random.PushInts({2, /*column 1*/ 0, 2, 0, 1});
    auto window = StopAll({{A1, W, A2}, {A1, A2, W}});
    EXPECT_EQ(window[0], (std::array<int, 3>{A1, A3, A2}));
    EXPECT_EQ(window[1], (std::array<int, 3>{A6, A4, A5}));
}

// The shared symbols would make a losing spin redraw column 1, but with a free spin symbol given,
// the column stays as it landed and no cell is notified.
TEST_F(ColumnShaperTest, FreeSpinSymbolLeavesColumnOneAsItLands) {
    state.allowWin = false;
    auto window = StopAll({{A1, A2, A3}, {A1, A2, A3}}, /*indexRandom*/ A2);
    EXPECT_EQ(window[1], (std::array<int, 3>{A1, A2, A3}));
    EXPECT_EQ(recorder.cellChanges, 0);
}

// The wild lands in row 0 and is moved to row 1. Both outer rows are then drawn anew, 4 giving a5
// and 5 giving a6, so a1 and a2 disappear. It counts as one wild.
TEST_F(ColumnShaperTest, TallWildRestsInTheMiddleRow) {
    symbols = MakeSymbols(/*tallWild*/ true);
    state.allowWin = state.allowWild = true;
    draws.random.PushInts({4, 5});
    auto window = StopAll({{W, A1, A2}});
    EXPECT_EQ(window[0], (std::array<int, 3>{A5, W, A6}));
    EXPECT_EQ(state.sWild, 1);
}

// Without the matching flag a window holds at most two wilds, one scatter and two bonus symbols;
// allow2Scatter raises the scatter limit to two. The surplus symbol is replaced in the column that
// brings it, and columns already stopped keep their cells.
TEST_F(ColumnShaperTest, WindowLimitsAreEnforcedOnTheStoppingColumn) {
    struct Case {
        const char* name;
        OutcomeState state;
        std::vector<std::array<int, 3>> columns;
        std::vector<std::array<int, 3>> expect;
    };
    OutcomeState base;
    // Wins are allowed in each case, because a losing spin would clear wilds and redraw column 1,
    // hiding the limits under test.
    base.allowWin = true;
    OutcomeState twoScatters = base;
    twoScatters.allow2Scatter = true;
    OutcomeState anyScatters = base;
    anyScatters.allowScatter = true;
    OutcomeState anyWilds = base;
    anyWilds.allowWild = true;
    const Case cases[] = {
        {"third wild",
         base,
         {{W, A1, A2}, {A3, W, A4}, {A5, A6, W}},
         {{W, A1, A2}, {A3, W, A4}, {A5, A6, A1}}},
        {"wilds allowed",
         anyWilds,
         {{W, A1, A2}, {A3, W, A4}, {A5, A6, W}},
         {{W, A1, A2}, {A3, W, A4}, {A5, A6, W}}},
        {"second scatter", base, {{S, A1, A2}, {A3, S, A4}}, {{S, A1, A2}, {A3, A1, A4}}},
        {"third scatter",
         twoScatters,
         {{S, A1, A2}, {A3, S, A4}, {A5, A6, S}},
         {{S, A1, A2}, {A3, S, A4}, {A5, A6, A1}}},
        {"scatters allowed",
         anyScatters,
         {{S, A1, A2}, {A3, S, A4}, {A5, A6, S}},
         {{S, A1, A2}, {A3, S, A4}, {A5, A6, S}}},
        {"third bonus",
         base,
         {{B, A1, A2}, {A3, B, A4}, {A5, A6, B}},
         {{B, A1, A2}, {A3, B, A4}, {A5, A6, A1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying the case's state also sets the counts back; otherwise symbols of the previous
        // case would use up the limits of this one.
        state = c.state;
        draws.random.PushInts({0});
        auto window = StopAll(c.columns);
        EXPECT_EQ(window, c.expect);
        // Cases that replace nothing leave their 0 in the queue, so it is emptied before the next
        // case.
        draws.random = ScriptedRandom{};
    }
}

TEST_F(ColumnShaperTest, TwoScattersArmEveryLaterColumnAndSoundOncePerScatter) {
    state.allowWin = state.allowScatter = true;
    // The columns are stopped one by one rather than through StopAll, because the flags have to be
    // read and cleared between stops.
    std::array<int, 3> col0{S, A1, A2}, col1{S, A3, A4}, col2{A5, A6, A1};
    shaper.Stop(0, col0, symbols, state, -1, anticipationPending, &recorder);
    EXPECT_EQ(anticipationPending, std::vector<bool>(5, false));
    shaper.Stop(1, col1, symbols, state, -1, anticipationPending, &recorder);
    EXPECT_EQ(recorder.scatterSounds, (std::vector<int>{0, 1}));
    EXPECT_EQ(recorder.anticipations, (std::vector<int>{1}));
    EXPECT_EQ(anticipationPending, (std::vector<bool>{false, true, true, true, true}));

    // the rolling columns take their flags; the next stop arms the columns after it again
    anticipationPending[2] = anticipationPending[3] = anticipationPending[4] = false;
    // This column brings no scatter, yet the two already counted arm the flags again. Index 2,
    // cleared above, is set once more, so arming starts at the stopping column itself; index 1 is
    // still set from the stop before.
    shaper.Stop(2, col2, symbols, state, -1, anticipationPending, &recorder);
    EXPECT_EQ(recorder.anticipations, (std::vector<int>{1, 2}));
    EXPECT_EQ(anticipationPending, (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(recorder.scatterSounds.size(), 2u);
}

}  // namespace
}  // namespace nl::test
