#pragma once

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// Draws a sprite in the world at its object's transform, tinted by `color`. Higher
// `sortingOrder` draws over lower.
class SpriteRenderer : public Component {
public:
    SpritePtr sprite;
    Color color;
    bool visible = true;
    int sortingOrder = 0;
    bool flipX = false;
    bool flipY = false;
    // Drawn at its object's position and scale without the object's own rotation, a plain
    // copy: for a sprite whose picture already shows how the object is turned.
    bool upright = false;

    // Whether the renderer draws now: visible, enabled, active, with a sprite.
    bool IsDrawn() const;
};

}  // namespace nl
