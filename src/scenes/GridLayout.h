#pragma once

#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// Places the active children of its object on a grid centred on the object: `columns` per
// row, left to right, rows from the top, the last row centred when it is short. Lists that
// are rebuilt at any time (the pay table's) stay in place because this runs every frame and
// whenever the object is switched on.
class GridLayout : public Component {
public:
    int columns = 1;
    Vector2 spacing{100, 100};  // from one child's centre to the next
    Vector2 offset;             // where the grid's centre sits in the object's space
    bool fromTop = false;       // the first row at offset, the others below it (not centred)

    void Arrange();
    void OnEnable() override { Arrange(); }
    void OnAfterUpdate() override { Arrange(); }
};

}  // namespace nl
