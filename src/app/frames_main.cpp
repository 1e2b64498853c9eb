// ninelines-frames: turns rasterised art into what the bundles ship. It writes a still picture
// as a compact palette PNG, derives the frames of a highlight animation from one still (a glow
// pulse, a bounce, a sparkle sweep, a coin spin), and writes opaque pictures as JPEG.
//
// Every frame of an animation is the still at one phase of a loop: the still itself is phase 0
// and frame k of n is phase k / (n + 1), so still, frame 1 .. frame n, still ... plays smoothly.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/frames/Canvas.h"
#include "app/frames/FrameEffects.h"
#include "app/frames/PictureFiles.h"
#include "platform/base/Picture.h"

using nl::frames::Canvas;
using nl::frames::FrameEffects;
using nl::frames::PictureFiles;
using nl::frames::Rgba;

namespace {

// Runs one of three commands over a single input picture. main takes the flags out of the argument
// list, picks the command by its name and operand count, and hands it the operands in their
// command-line order. The commands check their own numbers and names before they read the input.
// Pictures come in through PictureFiles::Read and leave through SavePng or Write, and a failure
// ends in Fail, which prints the reason and gives the exit status.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;
// Frame names carry two digits, and the suffix buffer in Derive is sized for that, so this bound
// must stay below 100 unless both change.
constexpr int kMaxFrames = 24;

const char* const kUsage =
    "usage: ninelines-frames still IN.png OUT.png [--rgba]\n"
    "       ninelines-frames derive IN.png OUT_PREFIX EFFECT COUNT [#RRGGBB] [--with-still] [--rgba]\n"
    "       ninelines-frames jpeg IN.png OUT.jpg [QUALITY]\n"
    "\n"
    "still   writes IN as a palette PNG (256 colours with alpha) unless --rgba is given.\n"
    "derive  writes OUT_PREFIX_01.png .. OUT_PREFIX_<COUNT>.png, the frames of a loop that starts\n"
    "        and ends on IN; with --with-still also OUT_PREFIX_00.png, a copy of IN.\n"
    "        EFFECT is glow, bounce, pulse, sparkle or spin, or several joined by '+'\n"
    "        (glow+sparkle); the colour tints the glow and the sparkles (default #FFE680).\n"
    "jpeg    writes IN over black as a JPEG (quality 1..100, default 85).\n"
    "COUNT is 1 to 24. Exit status: 0 done, 2 bad arguments or unreadable input.\n";

int Fail(const std::string& message) {
    std::cerr << "ninelines-frames: " << message << "\n";
    return kExitFailure;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    if (it == args.end()) {
        return false;
    }
    args.erase(it);
    return true;
}

// Takes digits only, so signs, spaces and fractions are refused. The six-character cap keeps the
// value at 999999 or less, which stoi can hold without throwing; "007" gives 7. Callers check the
// range themselves.
std::optional<int> ParseInt(const std::string& text) {
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return std::nullopt;
    }
    return std::stoi(text);
}

int Still(const std::vector<std::string>& args, bool rgba) {
    std::string error;
    std::optional<nl::Picture> picture = PictureFiles::Read(args[0], error);
    if (!picture) {
        return Fail(error);
    }
    // SavePng asks whether to use a palette, the opposite of the flag, hence the negation here and
    // in Derive.
    if (!PictureFiles::SavePng(*picture, args[1], !rgba, error)) {
        return Fail(error);
    }
    return kExitOk;
}

// Operands are the input, the output prefix, the effect, the count and an optional colour. The
// effect, count and colour are checked before the picture is read, so a mistyped argument writes
// no frames.
int Derive(const std::vector<std::string>& args, bool withStill, bool rgba) {
    std::optional<FrameEffects::Chain> chain = FrameEffects::Parse(args[2]);
    if (!chain) {
        return Fail("unknown effect '" + args[2] + "' (glow, bounce, pulse, sparkle, spin, joined by '+')");
    }
    std::optional<int> count = ParseInt(args[3]);
    if (!count || *count < 1 || *count > kMaxFrames) {
        return Fail("the frame count must be 1 to " + std::to_string(kMaxFrames) + ", not '" + args[3] + "'");
    }
    FrameEffects::Colour colour;
    if (args.size() > 4) {
        std::optional<FrameEffects::Colour> parsed = FrameEffects::ParseColour(args[4]);
        if (!parsed) {
            return Fail("bad colour '" + args[4] + "' (write it as #RRGGBB)");
        }
        colour = *parsed;
    }
    std::string error;
    std::optional<nl::Picture> picture = PictureFiles::Read(args[0], error);
    if (!picture) {
        return Fail(error);
    }
    Canvas still = Canvas::FromPicture(*picture);
    // Frame 7 with the prefix "coin" becomes "coin_07.png". The suffix takes seven characters and
    // a terminating zero, which fills the buffer exactly.
    auto name = [&](int k) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "_%02d.png", k);
        return args[1] + suffix;
    };
    // The copy is saved from the picture as read, without a trip through Canvas or the effects.
    if (withStill && !PictureFiles::SavePng(*picture, name(0), !rgba, error)) {
        return Fail(error);
    }
    for (int k = 1; k <= *count; ++k) {
        // Dividing by count + 1 keeps the phase strictly between 0 and 1, so no frame falls on the
        // still's own place in the loop. A count of 3 gives 0.25, 0.5 and 0.75.
        float phase = float(k) / float(*count + 1);
        // Each frame starts from the still and not from the frame before it, so effects and
        // rounding do not pile up. If a save fails, the frames already written stay on disk.
        Canvas frame = FrameEffects::Apply(still, *chain, phase, colour);
        if (!PictureFiles::SavePng(frame.ToPicture(), name(k), !rgba, error)) {
            return Fail(error);
        }
    }
    return kExitOk;
}

int Jpeg(const std::vector<std::string>& args) {
    int quality = 85;
    // The third operand is optional, and 85 stands when it is left out. "0", "101" and "high" all
    // end in the same message.
    if (args.size() > 2) {
        std::optional<int> q = ParseInt(args[2]);
        if (!q || *q < 1 || *q > 100) {
            return Fail("the JPEG quality must be 1 to 100, not '" + args[2] + "'");
        }
        quality = *q;
    }
    std::string error;
    std::optional<nl::Picture> picture = PictureFiles::Read(args[0], error);
    if (!picture) {
        return Fail(error);
    }
    // JPEG keeps no alpha: flatten over black so transparent corners stay dark, not random.
    Canvas c = Canvas::FromPicture(*picture);
    for (Rgba& p : c.px) {
        p.a = 1;
    }
    std::vector<uint8_t> bytes = c.ToPicture().EncodeJpeg(quality);
    if (bytes.empty()) {
        return Fail("cannot encode " + args[1]);
    }
    if (!PictureFiles::Write(args[1], bytes, error)) {
        return Fail(error);
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return kExitOk;
    }
    if (args.empty()) {
        return Fail("no command given; see ninelines-frames --help");
    }
    std::string command = args[0];
    args.erase(args.begin());
    // The flags go before the operands are counted, so they may stand anywhere after the command.
    // A flag that the command does not use is refused by the conditions below instead of being
    // ignored.
    bool rgba = TakeFlag(args, "--rgba");
    bool withStill = TakeFlag(args, "--with-still");
    if (command == "still" && args.size() == 2 && !withStill) {
        return Still(args, rgba);
    }
    if (command == "derive" && (args.size() == 4 || args.size() == 5)) {
        return Derive(args, withStill, rgba);
    }
    if (command == "jpeg" && (args.size() == 2 || args.size() == 3) && !withStill && !rgba) {
        return Jpeg(args);
    }
    return Fail("bad arguments for '" + command + "'; see ninelines-frames --help");
}
