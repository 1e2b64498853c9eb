#pragma once

#include "platform/base/Math.h"
#include "platform/core/Template.h"

namespace nl {

// How a slot machine builds its reels, filled by the scene set-up: the cell's recipe, the
// number of columns and cells, their spacing, scale and axes.
struct ReelSetup {
    Template cellItemPrefab;      // one cell: a Tile with the children "Shape" and "Choice"
    Template anticipationEffect;  // the anticipation effect over a column; optional
    int totalLine = 5;
    int totalCell = 7;
    Vector3 cellSize{1.6f, 1.4f, 1.0f};   // x: column spacing; y: cell spacing along a column
    Vector3 cellScale{1.4f, 1.0f, 1.4f};  // local scale of every cell
    // The column axes in the holders' space: columns are placed along the right axis, cells
    // along the forward axis (index 0, the exit end, first).
    Vector3 rightAxis{1, 0, 0};
    Vector3 forwardAxis{0, 1, 0};
    // Off, the cells jump to their slots instead of gliding: the same spins with far fewer
    // tweens (the simulator).
    bool animateCells = true;
};

}  // namespace nl
