#include "platform/audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Limiter.h"

namespace nl {
namespace {

constexpr int kFrequency = 44100;
constexpr int kChunkSize = 1024;

// A sound on one of the mixer's voices. The samples are the clip's, converted to the device's
// format (16-bit, `channels` per frame).
struct Voice {
    std::shared_ptr<Mix_Chunk> chunk;
    size_t frame = 0;   // the next frame to mix
    size_t frames = 0;  // frames in the chunk
    bool loop = false;
    bool active = false;
    float gain = 0;  // 0..1, before the master volume
    uint64_t serial = 0;
};

// What the device's thread reads: the voices, the limiter and, when the mix follows the game's
// clock, how far it may go. Guarded by `lock`.
struct Mix {
    std::mutex lock;
    std::condition_variable moved;  // the mix or the clock moved on
    std::vector<Voice> voices;
    std::optional<Limiter> limiter;
    std::vector<float> sum;
    int channels = 2;
    int rate = kFrequency;
    float master = 1;
    bool followClock = false;
    bool released = false;  // the mix no longer waits for the clock (closing)
    uint64_t allowed = 0;   // frames the clock has reached
    uint64_t mixed = 0;     // frames handed to the device
    uint64_t bufferFrames = kChunkSize;
};

Mix& TheMix() {
    static Mix mix;
    return mix;
}

struct AudioState {
    bool real = false;           // the mixer plays on a real device
    bool mixerOpen = false;      // Mix_OpenAudio succeeded (real device or the dummy driver)
    bool ownsSubsystem = false;  // this module initialised SDL's audio and must quit it
    bool hooked = false;         // the mix runs in the mixer's music hook
    uint64_t opening = 0;        // counts openings of the mixer; decoded clips belong to one
    uint64_t nextSerial = 1;
    float master = 1;
    float music = 1;
    float effects = 1;
    std::deque<OneShotRecord> log;
};

AudioState& State() {
    static AudioState state;
    return state;
}

// Decoded clips whose last owner let go. Freeing one takes the device's lock, which the
// device's thread holds while it mixes (and, following the clock, while it waits for the game's
// frame): so they are freed where that cannot block, never under the mix's lock.
struct Graveyard {
    std::mutex lock;
    std::vector<Mix_Chunk*> chunks;
};

Graveyard& Buried() {
    static Graveyard graveyard;
    return graveyard;
}

// Whether a mixer is open, so a device thread may be running; read by whichever thread lets
// a decoded clip go.
std::atomic<bool> mixerRunning{false};

void BuryChunk(Mix_Chunk* chunk) {
    if (!mixerRunning.load()) {
        // No device thread, no lock to wait for: freed at once.
        Mix_FreeChunk(chunk);
        return;
    }
    Graveyard& g = Buried();
    const std::lock_guard<std::mutex> guard(g.lock);
    g.chunks.push_back(chunk);
}

void FreeBuriedChunks() {
    std::vector<Mix_Chunk*> chunks;
    {
        Graveyard& g = Buried();
        const std::lock_guard<std::mutex> guard(g.lock);
        chunks.swap(g.chunks);
    }
    for (Mix_Chunk* chunk : chunks) {
        Mix_FreeChunk(chunk);
    }
}

float Clamp01(float v) {
    if (!(v > 0)) {  // NaN too
        return 0;
    }
    return v > 1 ? 1 : v;
}

// The device's thread: sums the voices in floating point, limits the sum and writes it. The
// mixer's own channels stay silent; this is the whole mix.
void MixVoices(void*, Uint8* stream, int len) {
    Mix& m = TheMix();
    const size_t width = static_cast<size_t>(m.channels);
    const size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
    const size_t frames = samples / width;
    std::unique_lock<std::mutex> guard(m.lock);
    if (m.followClock) {
        // The game's frame comes; the bound only keeps a stuck game from stalling the device.
        m.moved.wait_for(guard, std::chrono::seconds(2),
                         [&] { return m.released || m.mixed + frames <= m.allowed; });
    }
    m.sum.assign(samples, 0.0f);
    for (Voice& v : m.voices) {
        if (!v.active) {
            continue;
        }
        const auto* in = reinterpret_cast<const int16_t*>(v.chunk->abuf);
        const float gain = v.gain * m.master / 32768.0f;
        for (size_t f = 0; f < frames; ++f) {
            if (v.frame >= v.frames) {
                if (!v.loop || v.frames == 0) {
                    v.active = false;
                    v.chunk.reset();
                    break;
                }
                v.frame = 0;
            }
            const int16_t* frame = in + v.frame * width;
            for (size_t c = 0; c < width; ++c) {
                m.sum[f * width + c] += static_cast<float>(frame[c]) * gain;
            }
            ++v.frame;
        }
    }
    if (m.limiter) {
        m.limiter->Process(m.sum);
    }
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (size_t i = 0; i < samples; ++i) {
        const float scaled = std::clamp(m.sum[i] * 32767.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lround(scaled));
    }
    m.mixed += frames;
    guard.unlock();
    m.moved.notify_all();
}

void StopTheMix() {
    Mix& m = TheMix();
    {
        const std::lock_guard<std::mutex> guard(m.lock);
        m.released = true;
    }
    m.moved.notify_all();
}

void CloseMixer() {
    AudioState& s = State();
    StopTheMix();
    if (s.mixerOpen) {
        if (s.hooked) {
            Mix_HookMusic(nullptr, nullptr);
            s.hooked = false;
        }
        Mix_HaltChannel(-1);
        FreeBuriedChunks();
        Mix_CloseAudio();
        Mix_Quit();
        s.mixerOpen = false;
        mixerRunning = false;
    }
    s.real = false;
    {
        Mix& m = TheMix();
        const std::lock_guard<std::mutex> guard(m.lock);
        m.voices.clear();
        m.followClock = false;
        m.released = false;
        m.allowed = 0;
        m.mixed = 0;
    }
    FreeBuriedChunks();
    if (s.ownsSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.ownsSubsystem = false;
    }
}

// Opens the mixer on whatever driver SDL's audio subsystem runs now.
bool OpenMixer(std::string* error) {
    AudioState& s = State();
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, kChunkSize) != 0) {
        if (error) {
            *error = Mix_GetError();
        }
        Mix_Quit();
        return false;
    }
    s.mixerOpen = true;
    mixerRunning = true;
    ++s.opening;
    return true;
}

// Hands the mix to the music hook, in the format the device took.
bool StartTheMix(bool followClock, std::string* error) {
    AudioState& s = State();
    int rate = 0;
    int channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || format != AUDIO_S16SYS || channels <= 0 ||
        rate <= 0) {
        *error = "the sound device does not take 16-bit samples";
        return false;
    }
    {
        Mix& m = TheMix();
        const std::lock_guard<std::mutex> guard(m.lock);
        m.voices.assign(Audio::kChannels, Voice{});
        m.channels = channels;
        m.rate = rate;
        m.limiter.emplace(channels, rate);
        m.master = s.master;
        m.followClock = followClock;
        m.released = false;
        m.allowed = 0;
        m.mixed = 0;
    }
    Mix_HookMusic(&MixVoices, nullptr);
    s.hooked = true;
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
    chunk = std::shared_ptr<Mix_Chunk>(decoded, &BuryChunk);
    return decoded;
}

// The voice, while it still plays that sound; the caller holds the mix's lock.
Voice* Owned(AudioVoice voice) {
    Mix& m = TheMix();
    if (!State().real || voice.channel < 0 || static_cast<size_t>(voice.channel) >= m.voices.size()) {
        return nullptr;
    }
    Voice& v = m.voices[static_cast<size_t>(voice.channel)];
    return v.active && v.serial == voice.serial ? &v : nullptr;
}

}  // namespace

bool Audio::Init(bool silent, bool followClock) {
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
    if (why.empty() && OpenMixer(&why) && StartTheMix(followClock, &why)) {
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

void Audio::FollowClock(double seconds) {
    Mix& m = TheMix();
    std::unique_lock<std::mutex> guard(m.lock);
    if (!m.followClock || !State().real) {
        return;
    }
    m.allowed = static_cast<uint64_t>(std::max(0.0, seconds) * m.rate);
    guard.unlock();
    m.moved.notify_all();
    guard.lock();
    // Wait until the device has mixed up to the clock (to within one of its buffers), so a sound
    // started in the next frame starts at its own time in the mix. The bound only guards against
    // a device that stopped asking.
    m.moved.wait_for(guard, std::chrono::seconds(5),
                     [&] { return m.released || m.mixed + m.bufferFrames > m.allowed; });
}

void Audio::SetMasterVolume(float volume) {
    AudioState& s = State();
    s.master = Clamp01(volume);
    Mix& m = TheMix();
    const std::lock_guard<std::mutex> guard(m.lock);
    m.master = s.master;
}

float Audio::MasterVolume() {
    return State().master;
}

void Audio::SetMusicVolume(float volume) {
    // Only stored; a looping source picks it up through ChannelVolume the next time it applies its
    // volume.
    State().music = Clamp01(volume);
}

float Audio::MusicVolume() {
    return State().music;
}

void Audio::SetEffectsVolume(float volume) {
    State().effects = Clamp01(volume);
}

float Audio::EffectsVolume() {
    return State().effects;
}

const std::deque<OneShotRecord>& Audio::RecentOneShots() {
    return State().log;
}

void Audio::ClearRecentOneShots() {
    State().log.clear();
}

std::vector<int> Audio::PlayingVolumes() {
    std::vector<int> volumes;
    Mix& m = TheMix();
    const std::lock_guard<std::mutex> guard(m.lock);
    for (const Voice& v : m.voices) {
        if (v.active) {
            volumes.push_back(static_cast<int>(std::lround(v.gain * MIX_MAX_VOLUME)));
        }
    }
    return volumes;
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
        // Reset at once, or a later Init(false) would start the dummy driver and report it as a
        // real device.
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
    Mix& m = TheMix();
    if (!m.followClock) {
        FreeBuriedChunks();
    }
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(m.channels);
    const std::lock_guard<std::mutex> guard(m.lock);
    for (size_t i = 0; i < m.voices.size(); ++i) {
        Voice& v = m.voices[i];
        if (v.active) {
            continue;
        }
        v.chunk = clip.chunk_;
        v.frame = 0;
        v.frames = chunk->alen / frameBytes;
        v.loop = loop;
        v.gain = static_cast<float>(std::clamp(volume, 0, MIX_MAX_VOLUME)) / MIX_MAX_VOLUME;
        v.serial = s.nextSerial++;
        v.active = true;
        return {static_cast<int>(i), v.serial};
    }
    return {};
}

void Audio::Stop(AudioVoice voice) {
    const std::lock_guard<std::mutex> guard(TheMix().lock);
    if (Voice* v = Owned(voice)) {
        v->active = false;
        v->chunk.reset();
    }
}

void Audio::SetVoiceVolume(AudioVoice voice, int volume) {
    const std::lock_guard<std::mutex> guard(TheMix().lock);
    if (Voice* v = Owned(voice)) {
        v->gain = static_cast<float>(std::clamp(volume, 0, MIX_MAX_VOLUME)) / MIX_MAX_VOLUME;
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
    // Rounds to the nearest step: 0.3 * 128 = 38.4 gives 38.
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
