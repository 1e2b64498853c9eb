/*
 * Spreads the active children over an arc by writing their local x and y; z is left alone.
 * Inactive children take no slot, so hiding one closes its gap at the next pass.
 */
#include "lobby/RadialLayout.h"

#include <cmath>
#include <vector>

#include "platform/core/SceneObject.h"

namespace nl {

void RadialLayout::Apply() {
    std::vector<SceneObject*> children;
    for (const auto& child : GetObject()->Children()) {
        if (child->ActiveSelf()) {
            children.push_back(child.get());
        }
    }
    if (children.empty()) {
        return;
    }
    const float arc = maxAngle - minAngle;
    const bool fullCircle = std::fabs(arc) >= 360.0f;
    // An open arc has one gap fewer than children, so both ends are filled: 0 to 90 with three
    // children gives 0, 45 and 90. A full circle needs a gap per child: four stand 90 apart.
    const size_t gaps = fullCircle ? children.size() : (children.size() > 1 ? children.size() - 1 : 1);
    const float step = arc / static_cast<float>(gaps);
    const float first = children.size() == 1 && !fullCircle ? minAngle + arc * 0.5f : minAngle;
    for (size_t i = 0; i < children.size(); ++i) {
        const float degrees = startAngle + first + step * static_cast<float>(i);
        const float radians = degrees * 0.017453292f;
        children[i]->localPosition.x = std::cos(radians) * radius;
        children[i]->localPosition.y = std::sin(radians) * radius;
    }
}

}  // namespace nl
