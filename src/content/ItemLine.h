#pragma once

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Text.h"

namespace nl {

// One entry of the paylines list: a 5 x 3 grid of dots with the cells of one payline lit, and
// the line's number (the lines are played from line 1 up).
class ItemLine : public Component {
public:
    Ref<Text> number;  // "LINE 1" .. "LINE 9"; none: the entry shows no number
    // The placed dot (an object with an image); its parent lays the dots out, row 0 first.
    Ref<SceneObject> pointLine;
    // Builds a copy of the dot.
    Template pointLineRecipe;
    Color colorEnable;   // a cell the payline crosses
    Color colorDisable;  // any other cell

    // Adds the 15 dots of payline `line` (0..8) and hides the placed one.
    void UpdateData(int line);
};

}  // namespace nl
