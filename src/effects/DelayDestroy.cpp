/*
 * Schedules its own object's removal once, on first activation.
 */
#include "effects/DelayDestroy.h"

#include "platform/core/Engine.h"

namespace nl {

void DelayDestroy::OnFirstActive() {
    Destroy(GetObject(), delayTime);
}

}  // namespace nl
