/*
 * Plays the clip through a static call on enabling; without one it stays silent.
 */
#include "scenes/SoundOnShow.h"

#include "platform/audio/AudioSource.h"

namespace nl {

void SoundOnShow::OnEnable() {
    if (clip) {
        AudioSource::PlayClipAtPoint(clip, Vector3{}, 1.0f);
    }
}

}  // namespace nl
