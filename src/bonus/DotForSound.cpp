/*
 * Passes a pin's touch on to the current wheel, which plays the tick; without a wheel nothing
 * sounds.
 */
#include "bonus/DotForSound.h"

#include "bonus/FortuneWheel.h"
#include "platform/core/SceneObject.h"

namespace nl {

void DotForSound::OnCreate() {
    if (!pointSprite) {
        pointSprite = Obj().GetComponent<Image>();
    }
}

void DotForSound::PointerTouched() {
    if (FortuneWheel* wheel = FortuneWheel::Instance) {
        wheel->PlayHitClip();
    }
}

}  // namespace nl
