// The content tools run as the build runs them: ninelines-synth (sounds from recipes),
// ninelines-frames (palette stills and animation frames) and ninelines-sheet (contact sheets).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ContentArtFixture.h"
#include "platform/audio/AudioClip.h"
#include "platform/base/Picture.h"

namespace nl::test {
namespace {

namespace fs = std::filesystem;

// The text goes to the shell as it stands and is split at spaces, so a caller adds further
// arguments with its own " " between them.
std::string Synth(const std::string& args) {
    return Tool("ninelines-synth") + " " + args;
}

// As with Synth, the shell reads these arguments, so one holding a shell character needs its own
// quotes, like the '#40FF40' of the glow test: a bare # at the start of a word would begin a
// comment.
std::string Frames(const std::string& args) {
    return Tool("ninelines-frames") + " " + args;
}

// The frequency of a steady tone, from its rising zero crossings.
double MeasuredFrequency(const WavSamples& wav, size_t from, size_t to) {
    // Counts the samples where the wave goes from below zero to zero or above, and keeps the first
    // and last of them. `to` must not pass the end of the samples. Crossings at 100, 150 and 200
    // at 22050 Hz span two periods: 2 * 22050 / 100 = 441 Hz.
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (wav.samples[i - 1] < 0 && wav.samples[i] >= 0) {
            if (crossings == 0) {
                first = i;
            }
            last = i;
            ++crossings;
        }
    }
    // N crossings enclose N - 1 periods. With fewer than two there is no period to measure and
    // last - first would be 0, so the answer is 0, which fails the callers' comparisons.
    return crossings < 2 ? 0.0 : double(crossings - 1) * wav.rate / double(last - first);
}

// The largest jump between neighbouring samples, 0 for fewer than two. It is worked out in int
// because two 16-bit samples can lie 65535 apart.
int MaxStep(const std::vector<int16_t>& s) {
    int step = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        step = std::max(step, std::abs(int(s[i]) - int(s[i - 1])));
    }
    return step;
}

TEST(SynthTool, WritesEachSoundOfARecipeAsAWavTheGameCanPlay) {
    TempFolder dir;
    WriteText(dir / "recipes.txt",
              "# two sounds\n"
              "sound pure 0.5 rate 22050\n"
              "  tone 0 0.5 A4 sine 1 attack 0 decay 0 sustain 1 release 0\n"
              "sound chime 1b bpm 120   # one beat is half a second\n"
              "  arp 0 0.1 0.1 C5+E5+G5 bell 0.5\n"
              "  noise 0 0.05 0.2 highpass 4000\n");
    RunResult run = RunCommand(Synth(dir / "recipes.txt") + " " + (dir / "out"));
    ASSERT_EQ(run.exitCode, 0) << run.output;

    for (const char* name : {"pure", "chime"}) {
        std::optional<std::vector<uint8_t>> bytes = ReadBytes(dir / "out" + "/" + name + ".wav");
        ASSERT_TRUE(bytes) << name;
        std::string error;
        AudioClipPtr clip = AudioClip::FromBytes(name, *bytes, &error);
        ASSERT_NE(clip, nullptr) << name << ": " << error;
        // One expected length serves both sounds: 0.5 s is written out for the first, and one beat
        // at 120 a minute is 60 / 120 = 0.5 s for the second.
        EXPECT_NEAR(clip->length, 0.5, 0.01) << name;
    }
    // The loop above has already asserted that this file can be read. ParseWav leaves the rate at
    // 0 for anything but 16-bit PCM mono, so the rate check below covers the format too.
    WavSamples pure = ParseWav(*ReadBytes(dir / "out/pure.wav"));
    ASSERT_EQ(pure.rate, 22050);
    // Crossings fall on whole samples, but the error is spread over about 219 periods, some 11000
    // samples: being one sample out shifts the result by about 0.04 Hz, well inside the 2 Hz
    // allowed.
    EXPECT_NEAR(MeasuredFrequency(pure, 0, pure.samples.size()), 440.0, 2.0);
    // Normalised to the default peak of 0.7, and no clipping.
    int16_t peak = *std::max_element(pure.samples.begin(), pure.samples.end());
    // The recipe asks for volume 1, yet the peak must be near 0.7 * 32767 = 22937: the level comes
    // from the normalising, not from the voice's own volume.
    EXPECT_NEAR(peak / 32767.0, 0.7, 0.01);

    // Listing takes no output folder. RunCommand joins standard error to the output, so the exact
    // comparison below also fails on a stray warning.
    RunResult list = RunCommand(Synth("--list " + (dir / "recipes.txt")));
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.output, "pure\nchime\n");
}

TEST(SynthTool, NotesNameTheirPitchesInEqualTemperament) {
    TempFolder dir;
    WriteText(dir / "recipes.txt",
              "sound low 0.4\n  tone 0 0.4 C4 sine 1 attack 0 decay 0 sustain 1 release 0\n"
              "sound sharp 0.4\n  tone 0 0.4 F#5 sine 1 attack 0 decay 0 sustain 1 release 0\n"
              "sound flat 0.4\n  tone 0 0.4 Bb3 sine 1 attack 0 decay 0 sustain 1 release 0\n"
              "sound hertz 0.4\n  tone 0 0.4 1000 sine 1 attack 0 decay 0 sustain 1 release 0\n");
    ASSERT_EQ(RunCommand(Synth(dir / "recipes.txt") + " " + dir.Path()).exitCode, 0);
    struct Case {
        const char* name;
        double hz;
    };
    // The expected pitches count semitones from A4 = 440 Hz: C4 is 9 below, 440 * 2^(-9/12) =
    // 261.63; F#5 is 9 above, 739.99; Bb3 is 11 below, 233.08. A plain number in a recipe is taken
    // as hertz.
    for (Case c : {Case{"low", 261.63}, Case{"sharp", 739.99}, Case{"flat", 233.08}, Case{"hertz", 1000.0}}) {
        WavSamples wav = ParseWav(*ReadBytes(dir / (std::string(c.name) + ".wav")));
        // One percent is well under a semitone, which is about 6%, so a note that is off by one
        // key fails.
        EXPECT_NEAR(MeasuredFrequency(wav, 0, wav.samples.size()), c.hz, c.hz * 0.01) << c.name;
    }
}

TEST(SynthTool, ALoopWrapsItsTailsSoItsEndMeetsItsStart) {
    TempFolder dir;
    // A note that starts just before the end and rings on: in a loop its tail must come round.
    WriteText(dir / "recipes.txt",
              "sound looped 1 loop\n  tone 0.9 0.3 A3 saw 1 attack 0.01 release 0.3\n  tone 0 1 A2 sine 0.3\n"
              "sound once 1\n  tone 0.9 0.3 A3 saw 1 attack 0.01 release 0.3\n  tone 0 1 A2 sine 0.3\n");
    ASSERT_EQ(RunCommand(Synth(dir / "recipes.txt") + " " + dir.Path()).exitCode, 0);
    WavSamples looped = ParseWav(*ReadBytes(dir / "looped.wav"));
    WavSamples once = ParseWav(*ReadBytes(dir / "once.wav"));
    ASSERT_FALSE(looped.samples.empty());
    // The two recipes differ just in the word "loop". Equal sizes show that the tail is folded
    // back into the clip instead of making it longer.
    ASSERT_EQ(looped.samples.size(), once.samples.size());

    // The seam is no bigger a jump than any step inside the clip.
    int seam = std::abs(int(looped.samples.back()) - int(looped.samples.front()));
    EXPECT_LE(seam, MaxStep(looped.samples));
    // The saw's tail sounds at the start of the loop, and not at the start of the one-shot.
    auto energy = [](const WavSamples& w, size_t n) {
        // The sum of squares is kept in double, since two full-scale squares of about 1.07e9 each
        // already come close to the limit of an int.
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += double(w.samples[i]) * w.samples[i];
        }
        return sum;
    };
    // The first tenth of a second. In the one-shot just the quiet A2 sine sounds there; in the
    // loop the part of the A3 saw that runs past 1 s is added. Four times the energy means twice
    // the amplitude.
    size_t early = size_t(looped.rate) / 10;
    EXPECT_GT(energy(looped, early), 4 * energy(once, early));
    // A one-shot fades to silence at its end instead of stopping mid-wave.
    EXPECT_LT(std::abs(int(once.samples.back())), 200);
}

TEST(SynthTool, ABadRecipeNamesItsLineAndWritesNothing) {
    struct Case {
        const char* recipe;
        const char* reason;  // part of the message
    };
    // Each reason includes the line number the tool must report. A fault in a voice is reported at
    // the voice's line, one in a sound as a whole (no voices, silent, bad length, defined twice)
    // at its 'sound' line.
    const Case cases[] = {
        {"sound ok 0.5\n  tone 0 0.2 A4 sine 0.5\nsound bad 0.5\n  tone 0 0.2 H4 sine 0.5\n",
         ":4: bad note 'H4'"},
        {"sound ok 0.5\n  tone 0 0.2 A4 wobble 0.5\n", ":2: unknown wave 'wobble'"},
        {"  tone 0 0.2 A4 sine 0.5\n", ":1: 'tone' before the first 'sound' line"},
        {"sound twice 0.5\n  tone 0 0.2 A4 sine 0.5\nsound twice 0.5\n  tone 0 0.2 A4 sine 0.5\n",
         ":3: the sound 'twice' is already defined on line 1"},
        {"sound empty 0.5\n", ":1: the sound 'empty' has no voices"},
        {"sound beats 2b\n  tone 0 0.2 A4 sine 0.5\n", ":1: the length must be"},
        {"sound ../escape 0.5\n  tone 0 0.2 A4 sine 0.5\n", ":1: a sound needs a name"},
        {"sound quiet 0.5\n  tone 0 0.2 A4 sine 0\n", ":1: the sound 'quiet' is silent"},
        {"sound opt 0.5\n  tone 0 0.2 A4 sine 0.5 attack\n", ":2: 'attack' needs a time"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so an "out" left by one recipe can't affect the next.
        TempFolder dir;
        WriteText(dir / "recipes.txt", c.recipe);
        RunResult run = RunCommand(Synth(dir / "recipes.txt") + " " + (dir / "out"));
        // RunCommand gives -1 for a tool killed by a signal, so a crash isn't mistaken for a
        // refusal.
        EXPECT_EQ(run.exitCode, 2) << c.recipe;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        // The first recipe has a good sound before the bad one, and still no folder may appear:
        // the whole recipe has to be accepted before anything is written.
        EXPECT_FALSE(fs::exists(dir / "out")) << c.recipe;
    }
}

// A 64 x 64 picture: an opaque red disc of radius 20 in the middle, transparent around it.
Picture Disc() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Distances are taken from pixel centres, hence the 0.5. Down column 32 the disc
            // covers rows 12 to 51: row 12 lies about 19.5 from the middle, row 11 about 20.5.
            double d = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
            p.SetPixel(x, y, d < 20 ? 0xD02030FF : 0x00000000);
        }
    }
    return p;
}

// Pixels are packed as 0xRRGGBBAA, so alpha is the lowest byte and red the highest.
int Alpha(const Picture& p, int x, int y) {
    return int(p.PixelAt(x, y) & 0xFF);
}

TEST(FramesTool, DerivesTheFramesOfALoopThatStartsAndEndsOnTheStill) {
    TempFolder dir;
    ASSERT_TRUE(WritePicture(dir / "disc.png", Disc()));
    RunResult run =
        RunCommand(Frames("derive " + (dir / "disc.png") + " " + (dir / "disc") + " glow 8 '#40FF40'"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Frames are numbered from 01 to the count asked for. Number 00 is kept for the still, which
    // is written when --with-still is given.
    EXPECT_FALSE(fs::exists(dir / "disc_00.png"));
    EXPECT_FALSE(fs::exists(dir / "disc_09.png"));
    std::vector<int> halo;
    for (int k = 1; k <= 8; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "disc_%02d.png", k);
        std::optional<Picture> frame = ReadPicture(dir / name);
        ASSERT_TRUE(frame) << name;
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->height, 64);
        // Just outside the disc, where the still is transparent, the halo shows in its colour.
        halo.push_back(Alpha(*frame, 32, 32 - 22));
        uint32_t px = frame->PixelAt(32, 32 - 22);
        // The hue is judged where the halo is strong enough to have a meaningful colour. Green is
        // in bits 16 to 23 and red in bits 24 to 31; the requested #40FF40 has 255 against 64.
        if (Alpha(*frame, 32, 32 - 22) > 40) {
            EXPECT_GT(int((px >> 16) & 0xFF), int(px >> 24)) << name << ": the halo is green";
        }
        EXPECT_EQ(Alpha(*frame, 1, 1), 0) << name << ": the far corner stays clear";
    }
    // The glow swells to the middle of the loop and fades towards its ends, symmetrically.
    EXPECT_GT(halo[3], halo[0]);
    EXPECT_GT(halo[3], 60);
    // Index 0 holds frame 1, so the mirrored pairs are frames 1 and 8, then 4 and 5. The margin of
    // 3 leaves room for rounding.
    EXPECT_NEAR(halo[0], halo[7], 3);
    EXPECT_NEAR(halo[3], halo[4], 3);
}

TEST(FramesTool, MotionEffectsMoveTheArtAndWithStillAddsTheStillAsFrameZero) {
    TempFolder dir;
    Picture disc = Disc();
    ASSERT_TRUE(WritePicture(dir / "disc.png", disc));
    ASSERT_EQ(
        RunCommand(Frames("derive " + (dir / "disc.png") + " " + (dir / "b") + " bounce 4 --with-still"))
            .exitCode,
        0);
    std::optional<Picture> still = ReadPicture(dir / "b_00.png");
    ASSERT_TRUE(still);
    // Compared byte for byte. The disc has just two colours, so even a palette can hold it without
    // loss.
    EXPECT_EQ(still->rgba, disc.rgba);
    // A quarter of the way round, the hop is at its top: the disc's top edge has moved up.
    std::optional<Picture> top = ReadPicture(dir / "b_01.png");
    ASSERT_TRUE(top);
    // Goes down the middle column to the first row that is more than half opaque. An empty column
    // gives the height, which makes the comparison below fail instead of passing for a moved disc.
    auto topEdge = [](const Picture& p) {
        for (int y = 0; y < p.height; ++y) {
            if (Alpha(p, 32, y) > 128) {
                return y;
            }
        }
        return p.height;
    };
    // The still's edge is at row 12, so the hop has to lift it to row 9 or higher.
    EXPECT_LT(topEdge(*top), topEdge(disc) - 2);

    // A coin spin squeezes the disc towards an edge-on sliver half-way round.
    ASSERT_EQ(RunCommand(Frames("derive " + (dir / "disc.png") + " " + (dir / "s") + " spin 3")).exitCode, 0);
    std::optional<Picture> quarter = ReadPicture(dir / "s_01.png");
    ASSERT_TRUE(quarter);
    // Column 17 is well inside the still's disc, so a clear pixel there shows that the width has
    // shrunk; the opaque centre below shows that the disc hasn't vanished.
    EXPECT_EQ(Alpha(*quarter, 32 - 15, 32), 0);
    EXPECT_GT(Alpha(*quarter, 32, 32), 128);
}

TEST(FramesTool, StillWritesACompactPaletteCopyCloseToTheOriginal) {
    TempFolder dir;
    // A smooth two-way gradient with a soft edge: far more than 256 colours.
    Picture p(96, 96);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Alpha climbs 0, 32, ... 224 over the first eight columns and is 255 from there on.
            int a = x < 8 ? x * 32 : 255;
            p.SetPixel(x, y,
                       uint32_t(x * 255 / 95) << 24 | uint32_t(y * 255 / 95) << 16 | 0x8000 |
                           uint32_t(std::min(a, 255)));
        }
    }
    ASSERT_TRUE(WritePicture(dir / "in.png", p));
    ASSERT_EQ(RunCommand(Frames("still " + (dir / "in.png") + " " + (dir / "out.png"))).exitCode, 0);
    std::optional<std::vector<uint8_t>> bytes = ReadBytes(dir / "out.png");
    ASSERT_TRUE(bytes);
    // The 8-byte signature, the chunk's length and type (4 each), width and height (4 each) and
    // the bit depth (1) come before the colour type: 8 + 8 + 8 + 1 = 25.
    EXPECT_EQ((*bytes)[25], 3) << "PNG colour type 3: a palette";
    std::optional<Picture> q = Picture::Decode(*bytes);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->width, 96);
    // Compared as seen, colour weighted by alpha: a faint pixel's colour shows only faintly.
    // Dithering trades a few larger single-pixel errors for a small average one.
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        worst = std::max(worst, std::abs(int(p.rgba[i + 3]) - int(q->rgba[i + 3])));
        for (size_t k = 0; k < 3; ++k) {
            // At alpha 32, a red of 200 against 100 counts as 25 against 12, a difference of 13
            // instead of 100. Alpha itself is compared unweighted above.
            int seen = int(p.rgba[i + k]) * p.rgba[i + 3] / 255;
            int got = int(q->rgba[i + k]) * q->rgba[i + 3] / 255;
            worst = std::max(worst, std::abs(seen - got));
            total += std::abs(seen - got);
        }
    }
    EXPECT_LE(worst, 32);
    EXPECT_LE(total / double(96 * 96 * 3), 6.0);
    EXPECT_EQ(Alpha(*q, 0, 10), 0) << "transparent stays transparent";
    EXPECT_EQ(Alpha(*q, 50, 10), 255) << "opaque stays opaque";
}

TEST(FramesTool, RefusesBadArgumentsAndWritesNothing) {
    TempFolder dir;
    ASSERT_TRUE(WritePicture(dir / "disc.png", Disc()));
    // The name ends in .png but the contents don't decode, so the tool has to judge by the
    // contents.
    WriteText(dir / "text.png", "not a picture");
    const std::string cases[] = {
        "derive " + (dir / "disc.png") + " " + (dir / "f") + " wobble 8",
        "derive " + (dir / "disc.png") + " " + (dir / "f") + " glow 0",
        "derive " + (dir / "disc.png") + " " + (dir / "f") + " glow 25",
        "derive " + (dir / "disc.png") + " " + (dir / "f") + " glow 8 red",
        "derive " + (dir / "text.png") + " " + (dir / "f") + " glow 8",
        "derive " + (dir / "missing.png") + " " + (dir / "f") + " glow 8",
        "still " + (dir / "text.png") + " " + (dir / "f.png"),
        "jpeg " + (dir / "disc.png") + " " + (dir / "f.jpg") + " 0",
        "spin " + (dir / "disc.png"),
    };
    for (const std::string& args : cases) {
        RunResult run = RunCommand(Frames(args));
        EXPECT_EQ(run.exitCode, 2) << args;
        // The tool's own prefix shows that the message comes from it and not from the shell.
        EXPECT_NE(run.output.find("ninelines-frames: "), std::string::npos) << args;
    }
    // All cases share one folder, so a single listing at the end catches output from any of them.
    // It is sorted because directory iteration has no fixed order.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"disc.png", "text.png"}));
}

TEST(FramesTool, JpegFlattensOverBlack) {
    TempFolder dir;
    ASSERT_TRUE(WritePicture(dir / "disc.png", Disc()));
    ASSERT_EQ(RunCommand(Frames("jpeg " + (dir / "disc.png") + " " + (dir / "disc.jpg") + " 90")).exitCode,
              0);
    std::optional<std::vector<uint8_t>> bytes = ReadBytes(dir / "disc.jpg");
    ASSERT_TRUE(bytes && Picture::LooksLikeJpeg(*bytes));
    std::optional<Picture> p = Picture::Decode(*bytes);
    ASSERT_TRUE(p);
    uint32_t corner = p->PixelAt(2, 2);
    uint32_t centre = p->PixelAt(32, 32);
    // JPEG has no alpha and is lossy, so the red bytes are checked against bounds: near 0 in the
    // once transparent corner, near 0xD0 = 208 in the disc.
    EXPECT_LT(int(corner >> 24), 16);
    EXPECT_GT(int(centre >> 24), 180);
}

TEST(SheetTool, DrawsEveryPictureOfAFolderWithItsNameAndSkipsTheRest) {
    TempFolder dir;
    fs::create_directories(dir / "in/sub");
    Picture blue(40, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            blue.SetPixel(x, y, 0x1040F0FF);
        }
    }
    // This picture lies one folder deeper than the other, so finding its colour on the sheet shows
    // that subfolders are searched too.
    ASSERT_TRUE(WritePicture(dir / "in/sub/blue.png", blue));
    ASSERT_TRUE(WritePicture(dir / "in/disc.png", Disc()));
    WriteText(dir / "in/readme.txt", "not a picture");
    RunResult run = RunCommand(Tool("ninelines-sheet") + " " + (dir / "in") + " " + (dir / "sheet.png"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::optional<Picture> sheet = ReadPicture(dir / "sheet.png");
    ASSERT_TRUE(sheet);
    // Two cells side by side, each taller than its thumbnail box because of the name under it.
    EXPECT_GT(sheet->width, 2 * 160);
    EXPECT_GT(sheet->height, 160 + 30);
    bool sawBlue = false;
    for (int y = 0; y < sheet->height && !sawBlue; ++y) {
        for (int x = 0; x < sheet->width && !sawBlue; ++x) {
            sawBlue = sheet->PixelAt(x, y) == 0x1040F0FF;
        }
    }
    EXPECT_TRUE(sawBlue) << "the picture is drawn on the sheet";

    EXPECT_EQ(RunCommand(Tool("ninelines-sheet") + " " + (dir / "missing") + " " + (dir / "x.png")).exitCode,
              2);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace
}  // namespace nl::test
