#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class SlotMachine;
class Tile;

// One reel column: a strip of cells that scrolls one cell per step. The cell leaving the exit
// end jumps to the entry end with a new random symbol; cells 2, 3 and 4 are the window.
class ReelColumn : public Component {
public:
    // Seconds between two steps of a rolling column; a scrolling step's glide lasts as long, so
    // the strip moves one cell per step and always covers the window.
    static constexpr float kStepSeconds = 0.05f;

    int idx = 0;                   // column index, 0 from the first reel
    std::vector<Ref<Tile>> items;  // strip order: 0 is the exit end
    Ref<SlotMachine> machine;

    // One step; isLinear false for the stopping step, which hands the window to the machine's
    // column stop before the cells glide to rest.
    void RollCells(bool isLinear);
};

}  // namespace nl
