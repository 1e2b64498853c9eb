#pragma once

#include "platform/core/Component.h"

namespace nl {

// Places the active children of its object on an arc around it: from `minAngle` to
// `maxAngle` degrees (counter-clockwise from the right), `radius` canvas units out, evenly
// spaced; a full circle does not put the last child on the first. Runs after every frame's
// updates, so children added or shown during a frame are placed before it is drawn.
class RadialLayout : public Component {
public:
    float radius = 100;
    float minAngle = 0;
    float maxAngle = 360;
    float startAngle = 0;  // added to every child's angle

    void OnAfterUpdate() override { Apply(); }
    void Apply();
};

}  // namespace nl
