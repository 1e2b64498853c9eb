#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace nl {

// Plays a clip once each time its object appears (a panel opened by its animator, say), so a
// panel can sound without the code that opens it knowing of any sound.
class SoundOnShow : public Component {
public:
    AudioClipPtr clip;

    void OnEnable() override;
};

}  // namespace nl
