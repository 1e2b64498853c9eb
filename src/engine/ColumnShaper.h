#pragma once

#include <array>
#include <vector>

#include "engine/OutcomeState.h"
#include "engine/SymbolSet.h"

namespace nl {

// The column stop of outcome shaping: rewrites the three window cells of a stopping column so
// that the window obeys the spin's outcome state, counts the special symbols that land, and arms
// the longer roll of later columns once two scatters show. Works on symbol indices; whatever
// shows the cells hears of every change through the Listener.
class ColumnShaper {
public:
    // What a column stop does beyond the symbols; every method may be left as is.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Row r (0..2) of the stopping column now holds `symbol`.
        virtual void OnCellSymbol(int /*row*/, int /*symbol*/) {}
        // A scatter counts for the first time; `landed` is how many had counted before it.
        virtual void OnScatterLanded(int /*landed*/) {}
        // Two scatters show once `column` has stopped: the later columns are armed.
        virtual void OnAnticipation(int /*column*/) {}
    };

    // The window cells stopped so far this spin, column by column, rows 0..2.
    const std::vector<int>& Result() const { return result_; }

    // ChangeResult for column `column` with its window symbols `cells` (rows 0, 1, 2), which are
    // rewritten in place. `anticipationPending` holds one pending-extension flag per column (totalLine of
    // them).
    void Stop(int column, std::array<int, 3>& cells, const SymbolSet& symbols, OutcomeState& state,
              int indexRandom, std::vector<bool>& anticipationPending, Listener* listener);

private:
    void Replace(int row, std::array<int, 3>& cells, const SymbolSet& symbols, Listener* listener);
    void Set(int row, int symbol, std::array<int, 3>& cells, Listener* listener);
    // Keeps the walk of the window limits and the stopping column's cells in step.
    void ReplaceInColumn(int row, std::array<int, 3>& cells, const SymbolSet& symbols, Listener* listener);
    int FirstInColumn(const std::array<int, 3>& cells, int symbol) const;

    std::vector<int> result_;
    std::vector<int> choices_;  // reused by the no-win second column
};

}  // namespace nl
