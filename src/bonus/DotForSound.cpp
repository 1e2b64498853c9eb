/*
 * Fills in a missing picture from the pin's own object and passes pointer hits to its wheel, if
 * set.
 */
#include "bonus/DotForSound.h"

#include "bonus/CoinWheel.h"
#include "platform/core/SceneObject.h"

namespace nl {

void DotForSound::OnCreate() {
    if (!pointSprite) {
        pointSprite = Obj().GetComponent<Image>();
    }
}

void DotForSound::PointerTouched() {
    if (CoinWheel* w = wheel.Get()) {
        w->PlayHitClip();
    }
}

}  // namespace nl
