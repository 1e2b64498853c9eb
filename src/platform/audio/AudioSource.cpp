/*
 * Keeps the play state of a source on the engine clock and passes it on to mixer voices. Play and
 * PlayOneShot note the start time and frame and then ask Audio for a voice; a null voice changes
 * nothing about the timing. Queries are answered from those notes, not from the mixer.
 * OnAfterUpdate retires what has run out and then sends volume changes to the voices that remain.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"

namespace nl {

AudioSource::~AudioSource() {
    // Normally OnDisable/OnDestroy already stopped everything; this covers a source that
    // goes away without its hooks, so no channel keeps playing for a dead object.
    Audio::Stop(voice_);
    for (const Shot& shot : shots_) {
        Audio::Stop(shot.voice);
    }
}

void AudioSource::Play() {
    if (!clip || !IsActiveAndEnabled()) {
        return;
    }
    // The old voice has to stop before voice_ is overwritten, or nothing here could stop it any
    // more.
    Audio::Stop(voice_);
    current_ = clip;
    playing_ = true;
    looping_ = loop;
    start_ = Time::Now();
    startFrame_ = Time::FrameCount();
    appliedVolume_ = ChannelVolume(1, false);
    voice_ = Audio::Start(*current_, looping_, appliedVolume_);
}

void AudioSource::Stop() {
    Audio::Stop(voice_);
    voice_ = {};
    playing_ = false;
    current_.reset();
    for (const Shot& shot : shots_) {
        Audio::Stop(shot.voice);
    }
    shots_.clear();
}

bool AudioSource::ClipPlaying() const {
    if (!playing_ || !current_) {
        return false;
    }
    // With a start at 2.0 and a length of 0.5, the clip plays up to but not including 2.5. The
    // frame test covers clips too short to outlast their first frame.
    return looping_ || Time::FrameCount() == startFrame_ || Time::Now() < start_ + current_->length;
}

bool AudioSource::IsPlaying() const {
    if (ClipPlaying()) {
        return true;
    }
    const double now = Time::Now();
    const uint64_t frame = Time::FrameCount();
    // Finished shots may still be in the list until the next clean-up, so each one is tested
    // against the clock.
    return std::any_of(shots_.begin(), shots_.end(),
                       [&](const Shot& s) { return s.frame == frame || now < s.end; });
}

void AudioSource::PlayOneShot(AudioClipPtr oneShot, float volumeScale) {
    if (!oneShot || !IsActiveAndEnabled()) {
        return;
    }
    DropFinishedShots();
    const double now = Time::Now();
    // The log gets the volume before mute and the effects volume are applied, so a muted source
    // still records its shots.
    Audio::RecordOneShot(oneShot->name, now, volume * volumeScale);
    Shot shot;
    shot.end = now + oneShot->length;
    shot.frame = Time::FrameCount();
    shot.scale = volumeScale;
    shot.voice = Audio::Start(*oneShot, false, ChannelVolume(volumeScale, true));
    shots_.push_back(shot);
}

double AudioSource::GetTime() const {
    if (!ClipPlaying()) {
        return 0;
    }
    const double elapsed = std::max(0.0, Time::Now() - start_);
    const double length = current_->length;
    if (looping_) {
        // Five seconds into a 2-second loop gives 1. A zero length is kept away from fmod, which
        // would return NaN.
        return length > 0 ? std::fmod(elapsed, length) : 0;
    }
    return std::min(elapsed, length);
}

void AudioSource::PlayClipAtPoint(AudioClipPtr oneShot, Vector3 /*position*/, float volume) {
    if (!oneShot) {
        return;
    }
    Audio::RecordOneShot(oneShot->name, Time::Now(), volume);
    // The voice is not kept, so this source code cannot stop the sound or adjust it later; the
    // effects volume counts as it was at the start.
    Audio::Start(*oneShot, false, Audio::MixerVolume(volume * Audio::EffectsVolume()));
}

void AudioSource::OnEnable() {
    if (playOnEnable) {
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

void AudioSource::OnAfterUpdate() {
    // Finished sounds go first, so ApplyVolume does not address voices that are already given up.
    DropFinishedShots();
    if (playing_ && !ClipPlaying()) {
        // Ran out on the clock; the mixer lets its channel finish on its own.
        playing_ = false;
        voice_ = {};
        current_.reset();
    }
    ApplyVolume();
}

int AudioSource::ChannelVolume(float scale, bool oneShot) const {
    if (mute) {
        return 0;
    }
    // A one-shot follows the effects volume even on a source marked as music.
    const float player = music && !oneShot ? Audio::MusicVolume() : Audio::EffectsVolume();
    return Audio::MixerVolume(volume * scale * player);
}

void AudioSource::DropFinishedShots() {
    const double now = Time::Now();
    const uint64_t frame = Time::FrameCount();
    // The exact opposite of the test in IsPlaying; the two must change together, or a shot could
    // vanish while it still counts as playing.
    std::erase_if(shots_, [&](const Shot& s) { return s.frame != frame && now >= s.end; });
}

void AudioSource::ApplyVolume() {
    // Fields are plain data, so changes (a fade tween writing `volume`) are picked up here.
    if (!voice_.IsNull()) {
        const int wanted = ChannelVolume(1, false);
        if (wanted != appliedVolume_) {
            Audio::SetVoiceVolume(voice_, wanted);
            appliedVolume_ = wanted;
        }
    }
    for (Shot& shot : shots_) {
        if (!shot.voice.IsNull()) {
            Audio::SetVoiceVolume(shot.voice, ChannelVolume(shot.scale, true));
        }
    }
}

}  // namespace nl
