// The game's sound as a player hears it: the real program plays headless on the virtual clock with
// SDL's disk driver writing the mix to a file (the mix follows the game's clock, so the file holds
// exactly the game time played), and the file is read back as 16-bit stereo at the device's rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"
#include "engine/GameRecall.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

struct Recording {
    std::vector<int16_t> samples;
    int status = -1;
    std::string err;
};

// Runs the game headless for `runFor` seconds with `args`, its sound written to a file; the store
// is in the folder `data` of `dir`.
Recording Record(const test::TempDir& dir, double runFor, const std::vector<std::string>& args,
                 const std::string& data = "data") {
    const std::string file = dir / "sound.raw";
    std::vector<std::string> argv = {NINELINES_TEST_BINARY_DIR "/ninelines",
                                     "--content-dir",
                                     NINELINES_TEST_BINARY_DIR "/content-out",
                                     "--data-dir",
                                     dir / data,
                                     "--cache-dir",
                                     dir / "cache",
                                     "--headless",
                                     "--run-for",
                                     std::to_string(runFor)};
    argv.insert(argv.end(), args.begin(), args.end());
    Recording r;
    bool timedOut = false;
    const pid_t pid =
        test::StartProgram(argv, dir / "stdout.txt", dir / "stderr.txt", "",
                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file, "SDL_DISKAUDIODELAY=0"});
    r.status = test::WaitProgram(pid, 240, &timedOut);
    EXPECT_FALSE(timedOut);
    r.err = test::ReadAll(dir / "stderr.txt");
    const std::string bytes = test::ReadAll(file);
    r.samples.resize(bytes.size() / sizeof(int16_t));
    std::memcpy(r.samples.data(), bytes.data(), r.samples.size() * sizeof(int16_t));
    return r;
}

// Samples at full scale: where the mix was cut off.
size_t Clipped(const std::vector<int16_t>& samples) {
    size_t n = 0;
    for (int16_t s : samples) {
        n += (s == INT16_MAX || s == INT16_MIN) ? 1 : 0;
    }
    return n;
}

// The level (RMS, dBFS) of the seconds [from, to) of the recording.
double Level(const std::vector<int16_t>& samples, double from, double to) {
    const auto first = static_cast<size_t>(from * kRate * kChannels);
    const size_t last = std::min(samples.size(), static_cast<size_t>(to * kRate * kChannels));
    double sum = 0;
    for (size_t i = first; i < last; ++i) {
        const double s = samples[i] / 32768.0;
        sum += s * s;
    }
    const double rms = last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
    return rms > 0 ? 20 * std::log10(rms) : -INFINITY;
}

// A minute of auto-play (held Spin turns it on) with winning spins, their coins and the music
// under them: the sum of every sound at once never reaches full scale.
TEST(SoundMixTest, AMinuteOfAutoPlayWithWinsNeverClips) {
    test::TempDir dir;
    const Recording r = Record(dir, 60, {"--seed", "3", "--hold", "Spin@3-6"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.samples.size(), static_cast<size_t>(59 * kRate * kChannels)) << r.err;
    EXPECT_EQ(Clipped(r.samples), 0u);
    EXPECT_GT(Level(r.samples, 2, 60), -30.0);  // and it is not quiet because it was turned down

    ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
    const std::vector<SpinRecord> spins = GameRecall::Load();
    Prefs::Close();
    EXPECT_GE(spins.size(), 5u);
    int wins = 0;
    for (const SpinRecord& spin : spins) {
        wins += spin.TotalWin() > Coins() ? 1 : 0;
    }
    EXPECT_GE(wins, 2);
    std::printf("sound: %zu spins, %d won, %zu clipped samples, level %.1f dBFS\n", spins.size(), wins,
                Clipped(r.samples), Level(r.samples, 2, 60));
}

// The lobby plays its own music: half a minute there is well above silence.
TEST(SoundMixTest, TheLobbyHasMusic) {
    test::TempDir dir;
    const Recording r = Record(dir, 40, {"--seed", "3", "--key", "Escape@4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double level = Level(r.samples, 10, 40);
    EXPECT_GT(level, -35.0);
    EXPECT_EQ(Clipped(r.samples), 0u);
    std::printf("sound: the lobby at %.1f dBFS\n", level);
}

bool Silent(const std::vector<int16_t>& samples, double from, double to) {
    const auto first = static_cast<size_t>(from * kRate * kChannels);
    const size_t last = std::min(samples.size(), static_cast<size_t>(to * kRate * kChannels));
    for (size_t i = first; i < last; ++i) {
        if (samples[i] != 0) {
            return false;
        }
    }
    return last > first;
}

// The settings panel of the lobby reaches the mix at once and the next start too: the music
// turned down from 70 % to 40 % plays 4.9 dB lower (a whole loop of the lobby's music measured,
// so where it starts does not matter), the sound turned off is silence, and off it stays
// after a restart until it is turned on again.
TEST(SoundMixTest, TheSettingsReachTheMixAndHoldAfterARestart) {
    test::TempDir dir;
    const double loop = 10;  // the lobby's music: 16 beats at 96 a minute
    const Recording asBuilt = Record(dir, 21, {"--key", "Escape@4"}, "first");
    ASSERT_EQ(asBuilt.status, 0) << asBuilt.err;
    const double full = Level(asBuilt.samples, 10, 10 + loop);

    const Recording changed =
        Record(dir, 20,
               {"--key", "Escape@4", "--click", "ShowSettings@6", "--click", "MusicDown@7", "--click",
                "MusicDown@7.5", "--click", "MusicDown@8", "--click", "Sound@9"},
               "second");
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_TRUE(Silent(changed.samples, 9.5, 20));

    const Recording restarted =
        Record(dir, 21, {"--key", "Escape@4", "--click", "ShowSettings@6", "--click", "Sound@7"}, "second");
    ASSERT_EQ(restarted.status, 0) << restarted.err;
    EXPECT_TRUE(Silent(restarted.samples, 0, 6.5));  // the game's music and the lobby's, still off
    const double lower = Level(restarted.samples, 10, 10 + loop);
    EXPECT_NEAR(lower - full, 20 * std::log10(0.4 / 0.7), 0.5) << full << " dBFS then " << lower;
}

}  // namespace
}  // namespace nl
