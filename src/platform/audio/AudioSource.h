#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// A sound player on a scene object. Whether it is playing follows the engine clock: a clip
// plays from Play() until its length has passed (a looping one until Stop()), in silent
// and real mode alike; the real back end only mirrors that on a mixer channel. Disabling
// or destroying the source stops it.
class AudioSource : public Component {
public:
    AudioClipPtr clip;
    float volume = 1;   // 0..1; changes reach a playing sound at the end of the frame
    bool loop = false;  // read when Play() starts the clip
    // Starts the clip each time the source becomes active and enabled.
    bool playOnEnable = false;
    bool mute = false;  // silences the mix only; the timing runs on
    // Music follows the player's music volume; every other sound the effects volume.
    bool music = false;

    ~AudioSource() override;

    // Starts `clip` from the beginning (restarting it if it plays). Ignored while the source
    // is disabled or its object inactive, or without a clip.
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    // True while the clip or a one-shot of this source plays. A clip started in this frame
    // counts as playing for the rest of the frame, even one of length 0.
    bool IsPlaying() const;
    // Plays a clip once over whatever this source plays, at volume * volumeScale.
    void PlayOneShot(AudioClipPtr oneShot, float volumeScale = 1);
    // Seconds into the playing clip (wrapping for a loop); 0 when stopped.
    double GetTime() const;

    // A one-shot that needs no source object. The mix is 2D, so `position` only keeps the
    // call's shape; the sound is recorded in Audio::RecentOneShots().
    static void PlayClipAtPoint(AudioClipPtr oneShot, Vector3 position, float volume = 1);

    void OnEnable() override;
    void OnDisable() override;
    void OnAfterUpdate() override;
    void OnDestroy() override;

private:
    struct Shot {
        double end = 0;
        uint64_t frame = 0;
        float scale = 1;
        AudioVoice voice;
    };

    bool ClipPlaying() const;
    int ChannelVolume(float scale, bool oneShot) const;
    void DropFinishedShots();
    void ApplyVolume();

    AudioClipPtr current_;  // the clip Play() started; `clip` may change under it
    bool playing_ = false;
    bool looping_ = false;
    double start_ = 0;
    uint64_t startFrame_ = 0;
    AudioVoice voice_;
    int appliedVolume_ = -1;
    std::vector<Shot> shots_;
};

}  // namespace nl
