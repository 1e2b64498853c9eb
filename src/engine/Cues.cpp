/*
 * Resolves a possibly missing object, clip or reference, tests it, and only then makes the
 * platform call, so callers need no null checks of their own.
 */
#include "engine/Cues.h"

#include <utility>

#include "platform/base/Math.h"
#include "platform/ui/Animator.h"

namespace nl {

const std::string Cues::kOpen = "Open";
const std::string Cues::kClose = "Close";
const std::string Cues::kShow = "Show";
const std::string Cues::kHide = "Hide";

void Cues::Trigger(SceneObject* object, const std::string& trigger) {
    if (object) {
        if (Animator* animator = object->GetComponent<Animator>()) {
            animator->SetTrigger(trigger);
        }
    }
}

// The position is the world origin rather than a camera lookup, and 1.0f is the volume.
void Cues::PlayAtCamera(const AudioClipPtr& clip) {
    if (clip) {
        AudioSource::PlayClipAtPoint(clip, Vector3{}, 1.0f);
    }
}

void Cues::Play(const Ref<AudioSource>& source) {
    if (AudioSource* s = source.Get()) {
        s->Play();
    }
}

void Cues::SetLabel(const Ref<Text>& label, std::string text) {
    if (Text* t = label.Get()) {
        t->SetText(std::move(text));
    }
}

// A missing parent gives null, which Trigger accepts, so the two calls can be chained.
SceneObject* Cues::ChildOf(const Ref<SceneObject>& parent, size_t index) {
    SceneObject* p = parent.Get();
    return p ? p->Child(index) : nullptr;
}

}  // namespace nl
