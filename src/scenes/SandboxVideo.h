#pragma once

#include <functional>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// The sandbox's rewarded video: a panel counting down `seconds`, then reporting the video as
// watched; "Skip" (or the panel going away with its scene) reports it as not watched. It
// reports once and removes itself.
class SandboxVideo : public Component {
public:
    float seconds = 5;
    Ref<Text> countdown;
    Ref<Image> progress;
    std::function<void(bool watched)> finished;

    void OnFirstActive() override;
    void OnDestroy() override;
    void Skip() { Finish(false); }

private:
    Routine Play();
    void Finish(bool watched);
};

}  // namespace nl
