/*
 * Tests sound decoding, source playback, the one-shot log, volume settings and the SDL_mixer back
 * end. Sounds are built in memory: MakeWav turns a WavShape into a silent WAV, and the malformed
 * cases then patch its bytes at fixed offsets. The AudioTest fixture opens Audio in silent mode
 * and runs an Engine on a virtual clock, so playback is timed by stepping frames instead of
 * waiting. Audio is reached through static calls and its settings outlive a test, which is why
 * TearDown shuts it down and restores log and volumes. The last two tests reopen it on SDL's dummy
 * driver and read the volumes of the playing voices.
 */
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SilentMp3.h"
#include "platform/audio/StreamLength.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

// Writes little-endian, as WAV fields are stored: 0xFFFE becomes FE FF. It overwrites in place, so
// the vector must already reach at + 2 bytes.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Little-endian like Put16, lowest byte first: 44100 is 0xAC44 and becomes 44 AC 00 00. The four
// bytes must already exist.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Append(std::vector<uint8_t>& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

void Append32(std::vector<uint8_t>& b, uint32_t v) {
    // Grows the vector first, because Put32 overwrites bytes and never extends it.
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// The tests fill this by position, as in {1, 2, 44100, 24, 11025}, so the order of the fields must
// not change. The defaults last 11025 / 22050 = 0.5 s.
struct WavShape {
    uint16_t encoding = 1;  // PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t frames = 11025;  // 0.5 s
};

// A canonical 44-byte-header WAV of silence: "fmt " at 12, its fields from 20, "data" at 36.
std::vector<uint8_t> MakeWav(const WavShape& w) {
    // Bytes per sample frame over all channels: 24-bit stereo gives 2 * 3 = 6. The division drops
    // a remainder, so bits should be a multiple of 8; the 12-bit case patches the finished bytes
    // instead.
    const uint16_t align = static_cast<uint16_t>(w.channels * (w.bits / 8));
    const uint32_t dataSize = w.frames * align;
    std::vector<uint8_t> b;
    Append(b, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36, plus the
    // samples.
    Append32(b, 36 + dataSize);
    Append(b, "WAVEfmt ");
    Append32(b, 16);
    // The vector holds 20 bytes here; growing it to 36 makes the 16-byte format body that the
    // writes below fill in.
    b.resize(36);
    Put16(b, 20, w.encoding);
    Put16(b, 22, w.channels);
    Put32(b, 24, w.rate);
    Put32(b, 28, w.rate * align);
    Put16(b, 32, align);
    Put16(b, 34, w.bits);
    Append(b, "data");
    Append32(b, dataSize);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 128; the wider formats are signed
    // or float and rest at zero.
    b.resize(b.size() + dataSize, w.bits == 8 ? 128 : 0);
    return b;
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, since the pointer from getenv may no longer be valid once the
            // environment changes.
            old_ = old;
        }
        // A null value means that the variable is to be absent for the life of the object.
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Restores the earlier state, telling a variable that was unset from one that was set to an
    // empty string. As a local in a test body, the object goes before TearDown runs.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // The pointer is kept without a copy, so the name must outlive the object; the tests pass
    // string literals.
    const char* name_;
    std::optional<std::string> old_;
};

int PlayingChannels() {
    return static_cast<int>(Audio::PlayingVolumes().size());
}

// The mixer volume of the first voice that plays, or -1.
int PlayingChannelVolume() {
    const std::vector<int> volumes = Audio::PlayingVolumes();
    // A muted voice reports 0, so -1 can be told apart from a voice that plays without sound.
    return volumes.empty() ? -1 : volumes.front();
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio::Init(true);
        Audio::ClearRecentOneShots();
        object = engine.ActiveScene()->CreateObject("speaker");
        source = object->AddComponent<AudioSource>();
    }
    void TearDown() override {
        // The engine is a fixture member, so it and its scene still exist while Audio shuts down.
        Audio::Shutdown();
        Audio::ClearRecentOneShots();
        Audio::SetMasterVolume(1);
        Audio::SetMusicVolume(1);
        Audio::SetEffectsVolume(1);
    }
    // Runs frames until the clock reaches `seconds` since the engine started.
    void RunUntilTime(double seconds) {
        // The argument is a point on the engine clock, not a duration, so callers add their start
        // time. The small tolerance absorbs rounding in the summed 10 ms steps, which could
        // otherwise cost one more frame and overshoot the target.
        engine.RunUntil([&] { return engine.Now() >= seconds - 1e-9; }, seconds + 1);
    }

    Engine engine{std::make_unique<VirtualClock>(100.0)};  // frames of exactly 10 ms
    SceneObject* object = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(AudioTest, WavLengthComesFromItsHeaders) {
    struct Case {
        const char* what;
        WavShape shape;
        double seconds;
    };
    // The expected length is frames / rate, whatever the sample size: 72000 / 48000 = 1.5 s. A
    // file without samples is valid and lasts 0 s.
    const std::vector<Case> cases = {
        {"22050 Hz mono 16-bit", {1, 1, 22050, 16, 11025}, 0.5},
        {"44100 Hz stereo 24-bit", {1, 2, 44100, 24, 11025}, 0.25},
        {"8000 Hz mono 8-bit", {1, 1, 8000, 8, 8000}, 1.0},
        {"48000 Hz stereo float", {3, 2, 48000, 32, 72000}, 1.5},
        {"no samples", {1, 1, 22050, 16, 0}, 0.0},
    };
    for (const Case& c : cases) {
        std::string error;
        std::vector<uint8_t> bytes = MakeWav(c.shape);
        AudioClipPtr clip = AudioClip::FromBytes("spin", bytes, &error);
        // ASSERT leaves the test on failure, so the lines below never follow a null clip.
        ASSERT_NE(clip, nullptr) << c.what << ": " << error;
        EXPECT_NEAR(clip->length, c.seconds, 1e-9) << c.what;
        EXPECT_EQ(clip->name, "spin");
        EXPECT_EQ(clip->encoded, bytes) << c.what;  // kept for playback
    }
}

TEST_F(AudioTest, WavChunksAreWalkedPastExtrasAndPadding) {
    // An odd-sized LIST chunk (padded to even) before "fmt ", and an extensible format.
    std::vector<uint8_t> plain = MakeWav({1, 2, 44100, 16, 4410});
    std::vector<uint8_t> b(plain.begin(), plain.begin() + 12);
    Append(b, "LIST");
    // The stated size excludes the pad byte. A reader that jumped just 3 bytes would look for the
    // next chunk one byte early and miss "fmt ".
    Append32(b, 3);
    Append(b, "abc");
    b.push_back(0);  // pad byte
    Append(b, "fmt ");
    Append32(b, 40);
    // Offsets below count from the start of this chunk's body, whereas MakeWav counts from the
    // start of the file.
    const size_t fmt = b.size();
    b.resize(fmt + 40, 0);
    // This encoding marks the extensible format, where the real one is given by the sub-format at
    // offset 24.
    Put16(b, fmt, 0xFFFE);
    Put16(b, fmt + 2, 2);
    Put32(b, fmt + 4, 44100);
    Put32(b, fmt + 8, 44100 * 4);
    Put16(b, fmt + 12, 4);
    Put16(b, fmt + 14, 16);
    Put16(b, fmt + 16, 22);  // extension size
    Put16(b, fmt + 24, 1);   // sub-format: PCM
    // Takes over the "data" tag, its size and the samples: 4410 frames at 44100 Hz make 0.1 s.
    b.insert(b.end(), plain.begin() + 36, plain.end());

    std::string error;
    AudioClipPtr clip = AudioClip::FromBytes("x", b, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_NEAR(clip->length, 0.1, 1e-9);
}

TEST_F(AudioTest, MalformedSoundsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        // Edits a valid default WAV in place; reason is a piece of text that the resulting error
        // must contain.
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* reason;
    };
    // Offsets patched below: 8 is the WAVE tag, 12 the "fmt " tag, 16 its size, 20 encoding, 22
    // channels, 24 rate, 28 byte rate, 32 block size, 34 bits, 36 the "data" tag. Zero channels
    // also contradicts the block size, yet the channel count has to be the reason given. Cutting
    // to 40 bytes leaves the "data" tag without its size.
    const std::vector<Case> cases = {
        {"truncated data", [](auto& b) { b.resize(b.size() - 100); }, "truncated"},
        {"header only", [](auto& b) { b.resize(40); }, "no data chunk"},
        {"not WAVE", [](auto& b) { b[8] = 'A'; }, "not WAVE"},
        {"zero channels", [](auto& b) { Put16(b, 22, 0); }, "0 channels"},
        {"zero rate", [](auto& b) { Put32(b, 24, 0); }, "sample rate of 0"},
        {"byte rate mismatch", [](auto& b) { Put32(b, 28, 12345); }, "byte rate"},
        {"block align mismatch", [](auto& b) { Put16(b, 32, 3); }, "block size"},
        {"12-bit PCM", [](auto& b) { Put16(b, 34, 12); }, "12 bits"},
        {"64-bit float",
         [](auto& b) {
             // Block size and byte rate are changed to fit 64 bits as well, so that the refusal
             // comes from the sample depth and not from a mismatch.
             Put16(b, 20, 3);
             Put16(b, 34, 64);
             Put16(b, 32, 8);
             Put32(b, 28, 22050 * 8);
         },
         "64 bits"},
        {"ADPCM", [](auto& b) { Put16(b, 20, 2); }, "encoding 2"},
        {"format chunk too short", [](auto& b) { Put32(b, 16, 14); }, "format chunk of 14"},
        {"data before format", [](auto& b) { std::copy_n("data", 4, b.begin() + 12); }, "before its format"},
        {"no data chunk", [](auto& b) { std::copy_n("junk", 4, b.begin() + 36); }, "no data chunk"},
        {"huge chunk size", [](auto& b) { Put32(b, 16, 0xFFFFFFF0u); }, "longer than the file"},
        {"text",
         [](auto& b) {
             b.assign({'h', 'e', 'l', 'l', 'o'});
         },
         "not a WAV, OGG or MP3"},
        {"empty", [](auto& b) { b.clear(); }, "not a WAV, OGG or MP3"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = MakeWav({});
        c.spoil(bytes);
        std::string error;
        EXPECT_EQ(AudioClip::FromBytes("bad", bytes, &error), nullptr) << c.what;
        // The message must quote the clip's name, so that a bad sound can be traced to its asset.
        EXPECT_NE(error.find("\"bad\""), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(AudioTest, SilentClipLengthIsNeverNegative) {
    EXPECT_DOUBLE_EQ(AudioClip::Silent("a", 2.5)->length, 2.5);
    EXPECT_DOUBLE_EQ(AudioClip::Silent("b", -1)->length, 0);
    // NaN compares false with everything, so a test for less than zero would not catch it.
    EXPECT_DOUBLE_EQ(AudioClip::Silent("c", std::numeric_limits<double>::quiet_NaN())->length, 0);
    EXPECT_TRUE(AudioClip::Silent("d", 1)->encoded.empty());
}

TEST_F(AudioTest, PlayLastsTheClipLengthOnTheClock) {
    source->clip = AudioClip::FromBytes("spin", MakeWav({}));  // 0.5 s
    ASSERT_NE(source->clip, nullptr);
    // Moves on by a frame first, so that the position is measured from Play and not from the start
    // of the engine.
    engine.Step();
    const double start = engine.Now();
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_DOUBLE_EQ(source->GetTime(), 0);

    RunUntilTime(start + 0.25);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->GetTime(), 0.25, 1e-6);
    RunUntilTime(start + 0.49);
    EXPECT_TRUE(source->IsPlaying());
    // The end is exclusive: at 10 ms a frame, 0.49 s is the last frame that plays, and at 0.5 s
    // the source is idle with its position back at 0.
    RunUntilTime(start + 0.5);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_DOUBLE_EQ(source->GetTime(), 0);

    // Play restarts from the beginning, also while playing.
    source->Play();
    RunUntilTime(engine.Now() + 0.4);
    source->Play();
    // 0.4 + 0.4 s is longer than the 0.5 s clip, so the source can still be playing here just
    // because the second Play started it over.
    RunUntilTime(engine.Now() + 0.4);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioTest, ZeroLengthClipPlaysOnlyInItsOwnFrame) {
    source->clip = AudioClip::Silent("tick", 0);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());  // a pool of sources picks another one within the frame
    // Start and end coincide for this clip, so the step to the next frame is what ends it.
    engine.Step();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioTest, LoopPlaysUntilStopped) {
    source->clip = AudioClip::Silent("music", 0.5);
    source->loop = true;
    source->Play();
    const double start = engine.Now();
    RunUntilTime(start + 1.2);
    EXPECT_TRUE(source->IsPlaying());
    // The position wraps with the clip: 1.2 s is two full rounds of 0.5 s plus 0.2 s.
    EXPECT_NEAR(source->GetTime(), 0.2, 1e-6);

    // The loop flag counts when Play() starts the clip.
    source->loop = false;
    // Runs past the wrap at 1.5 s, where a flag read during playback would have ended the sound.
    RunUntilTime(start + 2.0);
    EXPECT_TRUE(source->IsPlaying());

    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_DOUBLE_EQ(source->GetTime(), 0);
}

TEST_F(AudioTest, DisablingTheSourceOrItsObjectStopsIt) {
    struct Case {
        const char* what;
        std::function<void(AudioSource*)> off;
        std::function<void(AudioSource*)> on;
    };
    const std::vector<Case> cases = {
        {"object", [](AudioSource* s) { s->GetObject()->SetActive(false); },
         [](AudioSource* s) { s->GetObject()->SetActive(true); }},
        {"parent", [](AudioSource* s) { s->GetObject()->Parent()->SetActive(false); },
         [](AudioSource* s) { s->GetObject()->Parent()->SetActive(true); }},
        {"component", [](AudioSource* s) { s->SetEnabled(false); },
         [](AudioSource* s) { s->SetEnabled(true); }},
    };
    SceneObject* parent = engine.ActiveScene()->CreateObject("panel");
    for (const Case& c : cases) {
        // A child of the panel for each case, so that the parent case has an ancestor to switch
        // off.
        AudioSource* s = parent->CreateChild(c.what)->AddComponent<AudioSource>();
        s->clip = AudioClip::Silent("music", 10);
        // A looping sound never ends by itself, so silence after off() can come from nothing but
        // the switch.
        s->loop = true;
        s->Play();
        engine.Step();
        ASSERT_TRUE(s->IsPlaying()) << c.what;
        c.off(s);
        EXPECT_FALSE(s->IsPlaying()) << c.what;
        // Stopped for good: coming back does not resume, and Play is ignored while off.
        c.on(s);
        EXPECT_FALSE(s->IsPlaying()) << c.what;
        c.off(s);
        s->Play();
        EXPECT_FALSE(s->IsPlaying()) << c.what;
        // The panel is shared between cases; left inactive by the parent case, it would keep the
        // component case from playing at all.
        c.on(s);
    }
}

TEST_F(AudioTest, PlayOnEnableStartsEachTimeTheSourceComesOn) {
    SceneObject* hidden = engine.ActiveScene()->CreateObject("bg");
    // Switched off before the component is added, so that the source first comes on later, with
    // its clip and flag in place.
    hidden->SetActive(false);
    auto* music = hidden->AddComponent<AudioSource>();
    music->clip = AudioClip::Silent("bgFX", 1);
    music->playOnEnable = true;
    engine.Step();
    EXPECT_FALSE(music->IsPlaying());

    hidden->SetActive(true);
    // Playback starts within SetActive itself, without a frame in between.
    EXPECT_TRUE(music->IsPlaying());
    RunUntilTime(engine.Now() + 2);
    EXPECT_FALSE(music->IsPlaying());
    hidden->SetActive(false);
    hidden->SetActive(true);
    EXPECT_TRUE(music->IsPlaying());
}

TEST_F(AudioTest, PlayNeedsAClip) {
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    source->PlayOneShot(nullptr);
    EXPECT_FALSE(source->IsPlaying());
    // A null clip makes no sound and leaves no entry in the log either.
    AudioSource::PlayClipAtPoint(nullptr, {0, 0, 0});
    EXPECT_TRUE(Audio::RecentOneShots().empty());
}

TEST_F(AudioTest, OneShotsAreLoggedAndKeepTheirSourceBusy) {
    engine.Step();
    const double t0 = engine.Now();
    AudioSource::PlayClipAtPoint(AudioClip::Silent("egg", 0.3), {1, 2, -10}, 0.5f);
    source->volume = 0.8f;
    // The call's volume is multiplied by the source's, so the log shows 0.8 * 0.5 = 0.4.
    // PlayClipAtPoint has no source, and its 0.5 is logged as given.
    source->PlayOneShot(AudioClip::Silent("coin", 0.3), 0.5f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_DOUBLE_EQ(source->GetTime(), 0);  // the clip itself is not playing

    ASSERT_EQ(Audio::RecentOneShots().size(), 2u);
    EXPECT_EQ(Audio::RecentOneShots()[0].clip, "egg");
    EXPECT_DOUBLE_EQ(Audio::RecentOneShots()[0].time, t0);
    EXPECT_FLOAT_EQ(Audio::RecentOneShots()[0].volume, 0.5f);
    EXPECT_EQ(Audio::RecentOneShots()[1].clip, "coin");
    EXPECT_FLOAT_EQ(Audio::RecentOneShots()[1].volume, 0.4f);

    RunUntilTime(t0 + 0.3);
    EXPECT_FALSE(source->IsPlaying());

    source->PlayOneShot(AudioClip::Silent("coin", 5));
    // Stop also ends one-shots; with 5 s to go, this one could not have run out.
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioTest, OneShotLogKeepsTheNewest) {
    // Five more than the log holds, so s0 to s4 drop out and s5 becomes the oldest. Zero-length
    // clips are logged too.
    for (size_t i = 0; i < Audio::kOneShotLogSize + 5; ++i) {
        AudioSource::PlayClipAtPoint(AudioClip::Silent("s" + std::to_string(i), 0), {});
    }
    ASSERT_EQ(Audio::RecentOneShots().size(), Audio::kOneShotLogSize);
    EXPECT_EQ(Audio::RecentOneShots().front().clip, "s5");
    EXPECT_EQ(Audio::RecentOneShots().back().clip, "s" + std::to_string(Audio::kOneShotLogSize + 4));
}

TEST_F(AudioTest, VolumeSettingsClampToUnitRange) {
    Audio::SetMasterVolume(1.5f);
    EXPECT_FLOAT_EQ(Audio::MasterVolume(), 1);
    Audio::SetMusicVolume(-0.5f);
    EXPECT_FLOAT_EQ(Audio::MusicVolume(), 0);
    Audio::SetMusicVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(Audio::MusicVolume(), 0);
    // MIX_MAX_VOLUME is SDL_mixer's full scale of 128, so 0.5 gives 64.
    EXPECT_EQ(Audio::MixerVolume(0.5f), MIX_MAX_VOLUME / 2);
}

TEST_F(AudioTest, MissingDeviceFallsBackToSilent) {
    // Must be set before Init, since SDL looks up the driver name when its audio starts.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    testing::internal::CaptureStderr();
    // False reports that no device was opened; Audio can still be used afterwards, in silent mode.
    EXPECT_FALSE(Audio::Init(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Audio::IsSilent());
    // The message is checked in two pieces because the text between the brackets depends on SDL.
    EXPECT_NE(err.find("audio: no sound device ("), std::string::npos) << err;
    EXPECT_NE(err.find("); running silent"), std::string::npos) << err;

    // Silent after the fallback, with the same timing.
    source->clip = AudioClip::Silent("spin", 0.5);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioTest, DummyDriverDecodesMp3Length) {
    // Silent mode: no device is opened, yet the mixer decodes on the dummy driver.
    const int frames = 40;
    std::string error;
    AudioClipPtr clip = AudioClip::FromBytes("win", MakeSilentMp3(frames), &error);
    ASSERT_NE(clip, nullptr) << error;
    // An MP3 frame here holds 1152 samples, so 40 frames at 44100 Hz last about 1.045 s. The
    // tolerance is one frame, about 26 ms.
    EXPECT_NEAR(clip->length, frames * 1152 / 44100.0, 1152 / 44100.0);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    EXPECT_TRUE(Audio::IsSilent());

    // Frame sync bytes without a decodable stream are refused.
    std::vector<uint8_t> junk = {0xFF, 0xFB, 0x90, 0xC0, 1, 2, 3};
    EXPECT_EQ(AudioClip::FromBytes("junk", junk, &error), nullptr);
    EXPECT_NE(error.find("junk"), std::string::npos);
}

TEST_F(AudioTest, TheToolsDecoderTimesMp3AsTheBackEndDoes) {
    // Without SDL (the content tools): the same length, and junk refused with a reason.
    const std::vector<uint8_t> mp3 = MakeSilentMp3(40);
    std::string error;
    AudioClipPtr clip = AudioClip::FromBytes("win", mp3, &error);
    ASSERT_NE(clip, nullptr) << error;
    // The flag picks the format: false for MP3, true for OGG.
    const std::optional<double> length = StreamLength::Of(mp3, false, &error);
    ASSERT_TRUE(length) << error;
    // Far tighter than the one-frame tolerance against the nominal length: both decoders must
    // count the same samples.
    EXPECT_NEAR(*length, clip->length, 1e-9);
    for (const bool ogg : {false, true}) {
        // Cleared so that a message from an earlier round cannot satisfy the check below.
        error.clear();
        const std::vector<uint8_t> junk = {0xFF, 0xFB, 0x90, 0xC0, 1, 2, 3};
        EXPECT_FALSE(StreamLength::Of(junk, ogg, &error));
        EXPECT_FALSE(error.empty());
    }
}

// The real back end on SDL's dummy device: the mixer really runs, so channels can be checked.
TEST_F(AudioTest, RealBackEndMirrorsTheClockOnMixerChannels) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(Audio::Init(false));
    EXPECT_FALSE(Audio::IsSilent());

    // Long enough that the sound does not run out on the mixer during the test.
    source->clip = AudioClip::FromBytes("music", MakeWav({1, 1, 22050, 16, 22050 * 30}));  // 30 s
    ASSERT_NE(source->clip, nullptr);
    source->volume = 0.5f;
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(PlayingChannels(), 1);
    // The volume is right as soon as Play returns, before any frame has run: 0.5 of 128 is 64.
    EXPECT_EQ(PlayingChannelVolume(), MIX_MAX_VOLUME / 2);

    // A change of volume or mute reaches the channel at the end of the frame.
    source->volume = 0.25f;
    engine.Step(2);
    EXPECT_EQ(PlayingChannelVolume(), MIX_MAX_VOLUME / 4);
    source->mute = true;
    engine.Step();
    // Muting keeps the voice and turns it down: 0 here, where a freed voice would give -1.
    EXPECT_EQ(PlayingChannelVolume(), 0);
    EXPECT_TRUE(source->IsPlaying());

    source->Stop();
    // Stop frees the channel at once, without waiting for the end of the frame.
    EXPECT_EQ(PlayingChannels(), 0);

    // A music source takes the music volume, every other sound the effects volume, also while
    // it plays; disabling it frees its voice.
    Audio::SetMusicVolume(0.5f);
    Audio::SetEffectsVolume(0.25f);
    source->mute = false;
    source->volume = 1;
    source->loop = true;
    source->Play();
    // Not marked as music yet, so the effects volume applies: 1 * 0.25 of 128 is 32. Once the flag
    // is set, the next frame moves it to 0.5, or 64.
    EXPECT_EQ(PlayingChannelVolume(), MIX_MAX_VOLUME / 4);
    source->music = true;
    engine.Step();
    EXPECT_EQ(PlayingChannelVolume(), MIX_MAX_VOLUME / 2);
    Audio::SetMusicVolume(0);
    engine.Step();
    EXPECT_EQ(PlayingChannelVolume(), 0);
    Audio::SetMusicVolume(0.5f);
    engine.Step();
    object->SetActive(false);
    EXPECT_EQ(PlayingChannels(), 0);

    // Destroying the object stops it too.
    object->SetActive(true);
    // Needed because switching the object back on does not resume a stopped source.
    source->Play();
    EXPECT_EQ(PlayingChannels(), 1);
    // A Ref turns empty when its target is destroyed, whereas the raw source pointer would be left
    // dangling after the step below.
    Ref<AudioSource> ref(source);
    Destroy(object);
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(PlayingChannels(), 0);
}

TEST_F(AudioTest, RealBackEndLeavesOtherSoundsAloneWhenStopping) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(Audio::Init(false));
    AudioClipPtr blip = AudioClip::FromBytes("blip", MakeWav({1, 1, 22050, 16, 22050 * 30}));
    ASSERT_NE(blip, nullptr);
    auto* other = engine.ActiveScene()->CreateObject("other")->AddComponent<AudioSource>();
    other->clip = blip;
    other->Play();
    source->clip = blip;
    source->Play();
    EXPECT_EQ(PlayingChannels(), 2);
    source->Stop();
    // The repeated call has no voice left to free and must not take the one that belongs to the
    // other source, which shares the clip.
    source->Stop();
    EXPECT_EQ(PlayingChannels(), 1);
    EXPECT_TRUE(other->IsPlaying());

    // Clips decoded for one opening of the mixer are decoded again for the next.
    ASSERT_TRUE(Audio::Init(false));
    EXPECT_EQ(PlayingChannels(), 0);
    // Plays the same clip object that was used before the mixer was reopened.
    source->Play();
    EXPECT_EQ(PlayingChannels(), 1);
    // The new mixer may have given source the channel number that other held on the old one, so a
    // stop by number alone could silence the wrong sound.
    other->Stop();  // its sound ended with the old mixer; nothing else is touched
    EXPECT_EQ(PlayingChannels(), 1);
}

}  // namespace
}  // namespace nl
