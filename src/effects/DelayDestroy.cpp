#include "effects/DelayDestroy.h"

#include "platform/Engine.h"

namespace nl {

void DelayDestroy::OnFirstActive() {
    Destroy(GetObject(), delayTime);
}

}  // namespace nl
