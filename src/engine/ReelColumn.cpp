#include "engine/ReelColumn.h"

#include <algorithm>
#include <array>

#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "platform/base/Random.h"

namespace nl {

void ReelColumn::RollCells(bool isLinear) {
    if (items.size() < 5) {
        return;
    }
    SlotMachine* m = machine.Get();
    // Old cells 1..6 become 0..5 and the exit cell wraps to the entry end.
    std::rotate(items.begin(), items.begin() + 1, items.end());
    Tile* wrapped = items.back().Get();
    // Watched, the cells glide to their new slots; unwatched, only their symbols change.
    const bool watched = !m || m->hud.viewer;
    if (wrapped) {
        // The entering cell lines up one spacing behind the cell it follows, wherever that one
        // is on its way: the gliding cells trail their slots, and a cell put at the slot past
        // the end would sit on top of its neighbour.
        const Tile* previous = !watched            ? nullptr
                               : items.size() >= 2 ? items[items.size() - 2].Get()
                                                   : nullptr;
        if (previous) {
            wrapped->MoveBehind(*previous);
        } else if (watched) {
            wrapped->MoveTo(static_cast<int>(items.size()));
        }
        int n = m ? m->Symbols().Count() : 0;
        // The last symbol of the list never scrolls into the first and the last column.
        if (m && (idx == 0 || idx == m->totalLine - 1)) {
            n -= 1;
        }
        wrapped->SetTileType(m ? m->Cycle().DrawCell(n) : Random::Range(0, n));
    }
    if (!isLinear && m) {
        m->Cycle().ColumnStopped(idx, {items[2].Get(), items[3].Get(), items[4].Get()});
    }
    for (size_t s = 0; watched && s < items.size(); ++s) {
        if (Tile* t = items[s].Get()) {
            t->TweenMoveTo(static_cast<int>(s), isLinear);
        }
    }
}

}  // namespace nl
