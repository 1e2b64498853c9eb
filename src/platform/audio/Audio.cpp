#include "platform/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace nl {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChunkSize = 1024;

struct AudioState {
    bool real = false;           // the mixer plays on a real device
    bool mixerOpen = false;      // Mix_OpenAudio succeeded (real device or the dummy driver)
    bool ownsSubsystem = false;  // this module initialised SDL's audio and must quit it
    uint64_t opening = 0;        // counts openings of the mixer; decoded clips belong to one
    std::vector<uint64_t> channelSerial;
    uint64_t nextSerial = 1;
    float master = 1;
    float music = 1;
    std::deque<OneShotRecord> log;
};

AudioState& State() {
    static AudioState state;
    return state;
}

float Clamp01(float v) {
    if (!(v > 0)) {  // NaN too
        return 0;
    }
    return v > 1 ? 1 : v;
}

void CloseMixer() {
    AudioState& s = State();
    if (s.mixerOpen) {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        s.mixerOpen = false;
    }
    s.real = false;
    s.channelSerial.clear();
    if (s.ownsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.ownsSubsystem = false;
    }
}

// Opens the mixer on whatever driver SDL's audio subsystem runs now.
bool OpenMixer(std::string* error) {
    AudioState& s = State();
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, kChunkSize) != 0) {
        if (error) {
            *error = Mix_GetError();
        }
        Mix_Quit();
        return false;
    }
    s.mixerOpen = true;
    ++s.opening;
    Mix_AllocateChannels(Audio::kChannels);
    s.channelSerial.assign(Audio::kChannels, 0);
    Mix_MasterVolume(Audio::MixerVolume(s.master));
    return true;
}

Mix_Chunk* ChunkFor(const AudioClip& clip, std::shared_ptr<Mix_Chunk>& chunk, uint64_t& chunkOpening,
                    bool& failed) {
    AudioState& s = State();
    if (chunkOpening != s.opening) {
        // Converted for an earlier opening of the mixer, whose format may differ.
        chunk.reset();
        failed = false;
        chunkOpening = s.opening;
    }
    if (chunk || failed || clip.encoded.empty()) {
        return chunk.get();
    }
    if (clip.encoded.size() > static_cast<size_t>(INT_MAX)) {
        failed = true;
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(clip.encoded.data(), static_cast<int>(clip.encoded.size()));
    Mix_Chunk* decoded = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!decoded) {
        std::fprintf(stderr, "audio: cannot decode \"%s\" (%s)\n", clip.name.c_str(), Mix_GetError());
        failed = true;
        return nullptr;
    }
    chunk = std::shared_ptr<Mix_Chunk>(decoded, Mix_FreeChunk);
    return decoded;
}

bool Owns(AudioVoice voice) {
    const AudioState& s = State();
    return s.real && voice.channel >= 0 && static_cast<size_t>(voice.channel) < s.channelSerial.size() &&
           s.channelSerial[static_cast<size_t>(voice.channel)] == voice.serial;
}

}  // namespace

bool Audio::Init(bool silent) {
    CloseMixer();
    if (silent) {
        return false;
    }
    AudioState& s = State();
    std::string why;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            s.ownsSubsystem = true;
        }
    }
    if (why.empty() && OpenMixer(&why)) {
        s.real = true;
        return true;
    }
    CloseMixer();
    std::fprintf(stderr, "audio: no sound device (%s); running silent\n", why.c_str());
    return false;
}

void Audio::Shutdown() {
    CloseMixer();
}

bool Audio::IsSilent() {
    return !State().real;
}

void Audio::SetMasterVolume(float volume) {
    AudioState& s = State();
    s.master = Clamp01(volume);
    if (s.mixerOpen) {
        Mix_MasterVolume(MixerVolume(s.master));
    }
}

float Audio::MasterVolume() {
    return State().master;
}

void Audio::SetMusicVolume(float volume) {
    State().music = Clamp01(volume);
}

float Audio::MusicVolume() {
    return State().music;
}

const std::deque<OneShotRecord>& Audio::RecentOneShots() {
    return State().log;
}

void Audio::ClearRecentOneShots() {
    State().log.clear();
}

bool Audio::EnsureDecoder(std::string* error) {
    AudioState& s = State();
    if (s.mixerOpen) {
        return true;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        // Someone else runs SDL's audio; decoding on their driver would open a real device.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!driver || std::strcmp(driver, "dummy") != 0) {
            if (error) {
                *error = "audio is silent and the sound driver belongs to another part of the program";
            }
            return false;
        }
    } else {
        // The dummy driver plays nothing, but lets SDL_mixer decode without a sound device.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const int rc = SDL_InitSubSystem(SDL_INIT_AUDIO);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (rc != 0) {
            if (error) {
                *error = std::string("cannot start the dummy sound driver: ") + SDL_GetError();
            }
            return false;
        }
        s.ownsSubsystem = true;
    }
    if (!OpenMixer(error)) {
        CloseMixer();
        return false;
    }
    return true;
}

AudioVoice Audio::Start(AudioClip& clip, bool loop, int volume) {
    AudioState& s = State();
    if (!s.real) {
        return {};
    }
    Mix_Chunk* chunk = ChunkFor(clip, clip.chunk_, clip.chunkDevice_, clip.chunkFailed_);
    if (!chunk) {
        return {};
    }
    // Pick the channel first so the sound starts at its own volume, not the channel's last one.
    const int channel = Mix_GroupAvailable(-1);
    if (channel < 0 || static_cast<size_t>(channel) >= s.channelSerial.size()) {
        return {};
    }
    Mix_Volume(channel, volume);
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        return {};
    }
    const AudioVoice voice{channel, s.nextSerial++};
    s.channelSerial[static_cast<size_t>(channel)] = voice.serial;
    return voice;
}

void Audio::Stop(AudioVoice voice) {
    if (!Owns(voice)) {
        return;
    }
    Mix_HaltChannel(voice.channel);
    State().channelSerial[static_cast<size_t>(voice.channel)] = 0;
}

void Audio::SetVoiceVolume(AudioVoice voice, int volume) {
    if (Owns(voice)) {
        Mix_Volume(voice.channel, volume);
    }
}

void Audio::RecordOneShot(const std::string& clipName, double time, float volume) {
    auto& log = State().log;
    log.push_back({clipName, time, volume});
    while (log.size() > kOneShotLogSize) {
        log.pop_front();
    }
}

int Audio::MixerVolume(float volume) {
    return static_cast<int>(std::lround(Clamp01(volume) * static_cast<float>(MIX_MAX_VOLUME)));
}

}  // namespace nl

namespace nl {
namespace {

// OGG and MP3 lengths come from SDL_mixer, which needs an open mixer even to decode.
std::optional<double> DecodedLength(std::span<const uint8_t> b, bool ogg, std::string* why) {
    if (!Audio::EnsureDecoder(why)) {
        return std::nullopt;
    }
    if (b.size() > static_cast<size_t>(INT_MAX)) {
        *why = "too large";
        return std::nullopt;
    }
    const int size = static_cast<int>(b.size());
    SDL_RWops* rw = SDL_RWFromConstMem(b.data(), size);
    Mix_Music* music = rw ? Mix_LoadMUSType_RW(rw, ogg ? MUS_OGG : MUS_MP3, 1) : nullptr;
    if (!music) {
        *why = Mix_GetError();
        return std::nullopt;
    }
    const double duration = Mix_MusicDuration(music);
    Mix_FreeMusic(music);
    if (duration >= 0 && std::isfinite(duration)) {
        return duration;
    }
    // The stream does not tell its length: decode it whole and count the samples.
    rw = SDL_RWFromConstMem(b.data(), size);
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    int frequency = 0;
    int channels = 0;
    Uint16 format = 0;
    if (!chunk || Mix_QuerySpec(&frequency, &format, &channels) == 0 || frequency <= 0 || channels <= 0) {
        *why = chunk ? "the mixer has no format" : Mix_GetError();
        Mix_FreeChunk(chunk);
        return std::nullopt;
    }
    const double frameBytes = static_cast<double>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
    const double length = static_cast<double>(chunk->alen) / frameBytes / frequency;
    Mix_FreeChunk(chunk);
    return length;
}

// Installed with this file: a program that can play a sound can also time one.
[[maybe_unused]] const bool kDecoderInstalled = (AudioClip::SetLengthDecoder(&DecodedLength), true);

}  // namespace
}  // namespace nl
