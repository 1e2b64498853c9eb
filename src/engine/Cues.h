#pragma once

#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Text.h"

namespace nl {

// The small scene calls of the machine's pieces, each skipped when its object is missing.
class Cues {
public:
    static const std::string kOpen;
    static const std::string kClose;
    static const std::string kShow;
    static const std::string kHide;

    // Sends `trigger` to the object's animator.
    static void Trigger(SceneObject* object, const std::string& trigger);
    // Plays a one-shot clip at the camera.
    static void PlayAtCamera(const AudioClipPtr& clip);
    static void Play(const Ref<AudioSource>& source);
    static void SetLabel(const Ref<Text>& label, std::string text);
    static SceneObject* ChildOf(const Ref<SceneObject>& parent, size_t index);
};

}  // namespace nl
