#include "engine/ColumnShaper.h"

#include <algorithm>

#include "platform/base/Random.h"

namespace nl {

namespace {

// An index that the code keeps in range, as the containers take it.
constexpr size_t At(int i) {
    return static_cast<size_t>(i);
}

}  // namespace

void ColumnShaper::Set(int row, int symbol, std::array<int, 3>& cells, Listener* listener) {
    cells[At(row)] = symbol;
    if (listener) {
        listener->OnCellSymbol(row, symbol);
    }
}

void ColumnShaper::Replace(int row, std::array<int, 3>& cells, const SymbolSet& symbols, Listener* listener) {
    const int symbol = symbols.RandomNormal();
    if (symbol < 0) {
        return;  // a game without normal symbols cannot be shaped; the cell keeps its symbol
    }
    Set(row, symbol, cells, listener);
}

void ColumnShaper::ReplaceInColumn(int row, std::array<int, 3>& cells, const SymbolSet& symbols,
                                   Listener* listener) {
    Replace(row, cells, symbols, listener);
    result_[result_.size() - 3 + At(row)] = cells[At(row)];
}

int ColumnShaper::FirstInColumn(const std::array<int, 3>& cells, int symbol) const {
    if (symbol < 0) {
        return -1;
    }
    for (int r = 0; r < 3; ++r) {
        if (cells[At(r)] == symbol) {
            return r;
        }
    }
    return -1;
}

void ColumnShaper::Stop(int column, std::array<int, 3>& cells, const SymbolSet& symbols, OutcomeState& state,
                        int indexRandom, std::vector<bool>& anticipationPending, Listener* listener) {
    const int wild = symbols.wildIndex;
    const int scatter = symbols.scatterIndex;
    const int bonus = symbols.bonusIndex;
    const int other = symbols.otherIndex;

    // 1. One scatter per column; the booster symbol only when allowed, and only once a spin.
    bool scatterSeen = false;
    for (int r = 0; r < 3; ++r) {
        if (scatter >= 0 && cells[At(r)] == scatter) {
            if (scatterSeen) {
                Replace(r, cells, symbols, listener);
            }
            scatterSeen = true;
        }
        if (other >= 0 && cells[At(r)] == other) {
            ++state.sOther;
            if (!state.allowOther || state.sOther >= 2) {
                Replace(r, cells, symbols, listener);
            }
        }
    }

    // 2.
    if (column == 0) {
        result_.clear();
    }

    // 3. A spin that may not win loses every wild of its first three columns...
    if (column <= 2 && !state.allowWin && wild >= 0) {
        for (int r = 0; r < 3; ++r) {
            if (cells[At(r)] == wild) {
                Replace(r, cells, symbols, listener);
            }
        }
    }

    // 4. ...and its second column shares no symbol with the first, so no payline reaches two.
    // An active free-spin symbol expands later and would void the guarantee anyway.
    if (column == 1 && !state.allowWin && indexRandom == -1 && result_.size() >= 3) {
        choices_.clear();
        for (int s : symbols.Normals()) {
            if (s != result_[0] && s != result_[1] && s != result_[2]) {
                choices_.push_back(s);
            }
        }
        if (!choices_.empty()) {
            for (int r = 0; r < 3; ++r) {
                Set(r, choices_[At(Random::Range(0, static_cast<int>(choices_.size())))], cells, listener);
            }
        }
    }

    // 5. A tall symbol always rests in the middle row with normal symbols around it. All four
    // kinds test the same top and bottom; a later kind takes the middle over.
    const int top = cells[0];
    const int bottom = cells[2];
    for (int special : {wild, bonus, scatter, other}) {
        if (!symbols.Valid(special) || !symbols.IsLong(special) || (top != special && bottom != special)) {
            continue;
        }
        if (special == wild) {
            Replace(0, cells, symbols, listener);
            Set(1, special, cells, listener);
            Replace(2, cells, symbols, listener);
        } else {
            Replace(0, cells, symbols, listener);
            Replace(2, cells, symbols, listener);
            Set(1, special, cells, listener);
        }
    }

    // 6.
    const int middle = cells[1];
    if (bonus >= 0 && middle == bonus) {
        ++state.sBonus;
    }
    if (wild >= 0 && middle == wild) {
        ++state.sWild;
    }
    if (other >= 0 && middle == other) {
        ++state.sOther;
    }
    if (scatter >= 0 && middle == scatter) {
        ++state.sScatter;
    }

    // 7.
    result_.insert(result_.end(), cells.begin(), cells.end());

    // 8. Window limits over every stopped cell. Earlier columns can no longer change, so each
    // limit is enforced on the stopping column.
    int wilds = 0;
    int scatters = 0;
    int bonuses = 0;
    const int totalLine = static_cast<int>(anticipationPending.size());
    for (size_t i = 0; i < result_.size(); ++i) {
        const int t = result_[i];
        if (wild >= 0 && t == wild) {
            ++wilds;
            if (wilds >= 3 && !state.allowWild) {
                if (int r = FirstInColumn(cells, wild); r >= 0) {
                    ReplaceInColumn(r, cells, symbols, listener);
                }
            }
        }
        if (scatter >= 0 && t == scatter) {
            const int next = scatters + 1;
            const int r = FirstInColumn(cells, scatter);
            if (state.allow2Scatter) {
                if (next >= 3 && r >= 0) {
                    ReplaceInColumn(r, cells, symbols, listener);
                    scatters = next - 1;
                } else {
                    scatters = next;
                }
            } else if (next >= 2 && !state.allowScatter && r >= 0) {
                ReplaceInColumn(r, cells, symbols, listener);
            } else {
                scatters = next;
            }
            if (scatters > state.sScatter) {
                if (listener) {
                    listener->OnScatterLanded(state.sScatter);
                }
                ++state.sScatter;
            }
        }
        if (scatters >= 2 && column >= 0 && column < totalLine && !anticipationPending[At(column)]) {
            anticipationPending[At(column)] = true;
            for (int l = column + 1; l < totalLine; ++l) {
                anticipationPending[At(l)] = true;
            }
            if (listener) {
                listener->OnAnticipation(column);
            }
        }
        if (bonus >= 0 && t == bonus) {
            ++bonuses;
            if (bonuses >= 3 && !state.allowBonus) {
                if (int r = FirstInColumn(cells, bonus); r >= 0) {
                    ReplaceInColumn(r, cells, symbols, listener);
                }
            }
        }
    }
}

}  // namespace nl
