#pragma once

#include <cstdint>
#include <deque>
#include <string>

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
// device and only the timing runs. Real: clips are decoded and mixed by SDL_mixer. Sources
// answer "is playing" from the engine clock in both modes, so headless runs and the
// speakers agree.
class Audio {
public:
    // How many one-shots RecentOneShots() keeps.
    static constexpr size_t kOneShotLogSize = 32;
    // Mixer channels: every source sound and one-shot takes one; beyond that sounds are dropped.
    static constexpr int kChannels = 32;

    // silent: no device. Otherwise opens the default sound device, and falls back to silent
    // (with one line on stderr) when there is none. True when a real device is open.
    static bool Init(bool silent);
    static void Shutdown();
    static bool IsSilent();

    // 0..1; the master volume scales everything, the music volume only looping sources
    // (the game's music beds loop, its effects do not).
    static void SetMasterVolume(float volume);
    static float MasterVolume();
    static void SetMusicVolume(float volume);
    static float MusicVolume();

    // The last kOneShotLogSize one-shots, oldest first.
    static const std::deque<OneShotRecord>& RecentOneShots();
    static void ClearRecentOneShots();

    // --- used by AudioClip and AudioSource

    // A mixer that can decode (the real one, or in silent mode one on SDL's "dummy"
    // driver that plays nothing); false with the reason when none can be opened.
    static bool EnsureDecoder(std::string* error);
    // Starts a clip on a free channel at a mixer volume of 0..128 (real mode only; a null
    // voice when silent, when the clip has no samples or when every channel is busy).
    static AudioVoice Start(AudioClip& clip, bool loop, int volume);
    static void Stop(AudioVoice voice);
    static void SetVoiceVolume(AudioVoice voice, int volume);
    // Appends to the one-shot log.
    static void RecordOneShot(const std::string& clipName, double time, float volume);
    // 0..128 for a volume of 0..1 (out-of-range and NaN values clamp).
    static int MixerVolume(float volume);
};

}  // namespace nl
