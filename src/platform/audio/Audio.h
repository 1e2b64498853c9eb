#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace nl {

class AudioClip;

// One sound played without a source object, kept so tests and tools can see what played.
struct OneShotRecord {
    std::string clip;  // the clip's name
    double time = 0;   // engine clock seconds when it started
    float volume = 1;
};

// A sound playing on a mixer channel. The channel may since have been handed to another
// sound; Audio only acts on a voice while the channel still plays that very sound.
struct AudioVoice {
    int channel = -1;
    uint64_t serial = 0;
    bool IsNull() const { return channel < 0; }
};

// The sound back end. Silent (the default until Init(false) succeeds): nothing reaches a
// device and only the timing runs. Real: SDL_mixer decodes the clips and runs the device; the
// voices are summed here in floating point and the sum goes through a peak limiter, so any
// number of sounds at once never clips. Sources answer "is playing" from the engine clock in
// both modes, so headless runs and the speakers agree.
class Audio {
public:
    // How many one-shots RecentOneShots() keeps.
    static constexpr size_t kOneShotLogSize = 32;
    // Voices: every source sound and one-shot takes one; beyond that sounds are dropped.
    static constexpr int kChannels = 32;

    // silent: no device. Otherwise opens the default sound device, and falls back to silent
    // (with one line on stderr) when there is none. True when a real device is open.
    // followClock: the mix advances only as far as FollowClock() lets it, so a device that
    // writes a file (SDL's disk driver) records what the game's clock played, however fast
    // or slow the frames go.
    static bool Init(bool silent, bool followClock = false);
    static void Shutdown();
    static bool IsSilent();

    // Following the clock: lets the mix run up to `seconds` of game time and waits until the
    // device has taken it (to within one of its buffers). Nothing otherwise.
    static void FollowClock(double seconds);

    // 0..1; the master volume scales everything at once (playing sounds too), the music volume
    // the sources marked as music, the effects volume every other source and one-shot. Sources
    // apply the last two at the end of each frame.
    static void SetMasterVolume(float volume);
    static float MasterVolume();
    static void SetMusicVolume(float volume);
    static float MusicVolume();
    static void SetEffectsVolume(float volume);
    static float EffectsVolume();

    // The mixer volumes (0..128) of the sounds playing now, in voice order (tests).
    static std::vector<int> PlayingVolumes();

    // The last kOneShotLogSize one-shots, oldest first.
    static const std::deque<OneShotRecord>& RecentOneShots();
    static void ClearRecentOneShots();

    // --- used by AudioClip and AudioSource

    // A mixer that can decode (the real one, or in silent mode one on SDL's "dummy"
    // driver that plays nothing); false with the reason when none can be opened.
    static bool EnsureDecoder(std::string* error);
    // Starts a clip on a free voice at a mixer volume of 0..128 (real mode only; a null
    // voice when silent, when the clip has no samples or when every voice is busy).
    static AudioVoice Start(AudioClip& clip, bool loop, int volume);
    static void Stop(AudioVoice voice);
    static void SetVoiceVolume(AudioVoice voice, int volume);
    // Appends to the one-shot log.
    static void RecordOneShot(const std::string& clipName, double time, float volume);
    // 0..128 for a volume of 0..1 (out-of-range and NaN values clamp).
    static int MixerVolume(float volume);
};

}  // namespace nl
