/*
 * Recomputes the local position of each active child from its place in the child list; children
 * that are off or being destroyed take no cell, so the others close up.
 */
#include "scenes/GridLayout.h"

#include <algorithm>
#include <vector>

#include "platform/core/SceneObject.h"

namespace nl {

void GridLayout::Arrange() {
    std::vector<SceneObject*> placed;
    for (const auto& child : Obj().Children()) {
        if (child->ActiveSelf() && !child->IsDestroying()) {
            placed.push_back(child.get());
        }
    }
    if (placed.empty()) {
        return;
    }
    const int perRow = std::max(columns, 1);
    const int count = static_cast<int>(placed.size());
    // Rounds up: 7 children at 3 per row give (7 + 2) / 3 = 3 rows.
    const int rows = (count + perRow - 1) / perRow;
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int inRow = std::min(perRow, count - row * perRow);
        const int col = i % perRow;
        // Three in a row at spacing 100 get x -100, 0 and 100; a single leftover gets 0.
        const float x = (static_cast<float>(col) - static_cast<float>(inRow - 1) * 0.5f) * spacing.x;
        const float first = fromTop ? 0.0f : static_cast<float>(rows - 1) * 0.5f;
        const float y = (first - static_cast<float>(row)) * spacing.y;
        placed[static_cast<size_t>(i)]->localPosition = {offset.x + x, offset.y + y, 0};
    }
}

}  // namespace nl
