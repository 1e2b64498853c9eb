// ninelines-synth: makes the game's sounds from text recipes, so no recorded audio ships in
// the repository. A recipe file holds any number of sounds; each is a list of voices (tones,
// chords, arpeggios, noise bursts) with envelopes and simple filters, mixed, normalised and
// written as 16-bit mono WAV.
//
//   sound NAME LENGTH [loop] [bpm N] [rate HZ] [peak P]
//     tone  AT DUR NOTE WAVE GAIN [options]
//     chord AT DUR NOTE+NOTE+... WAVE GAIN [options]
//     arp   AT STEP DUR NOTE+NOTE+... WAVE GAIN [options]
//     noise AT DUR GAIN [options]
//     echo  DELAY FEEDBACK
//
// Times are seconds, or beats with a "b" suffix ("2b") when the sound gives a bpm. Notes are
// names (A4 = 440 Hz, C#5, Bb3) or frequencies in Hz. Waves: sine, triangle, square, saw,
// pluck, bell, organ. Options: attack S, decay S, sustain LEVEL, release S, slide NOTE,
// vibrato HZ CENTS, detune CENTS, lowpass HZ, highpass HZ, every STEP COUNT (the voice
// again every STEP, COUNT times in all). A looping sound wraps every tail
// that runs past its end back to its start, so its end meets its beginning without a click.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/synth/RecipeParser.h"
#include "app/synth/SoundRecipe.h"
#include "app/synth/SoundRenderer.h"
#include "app/synth/WavFile.h"

namespace fs = std::filesystem;
using nl::synth::RecipeParser;
using nl::synth::Sound;
using nl::synth::SoundRenderer;
using nl::synth::WavFile;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;

const char* const kUsage =
    "usage: ninelines-synth RECIPES OUT_FOLDER   write every sound of RECIPES as OUT_FOLDER/NAME.wav\n"
    "       ninelines-synth --list RECIPES       print the names of the sounds, one per line\n"
    "Exit status: 0 done, 2 bad arguments, a bad recipe (file:line: reason) or a failed write.\n";

int Fail(const std::string& message) {
    std::cerr << "ninelines-synth: " << message << "\n";
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return kExitOk;
    }
    std::string error;
    if (args.size() == 2 && args[0] == "--list") {
        std::optional<std::vector<Sound>> sounds = RecipeParser::Load(args[1], error);
        if (!sounds) {
            return Fail(error);
        }
        for (const Sound& s : *sounds) {
            std::cout << s.name << "\n";
        }
        return kExitOk;
    }
    if (args.size() != 2) {
        return Fail("give a recipe file and an output folder; see ninelines-synth --help");
    }
    // Every recipe is read and checked before anything is written.
    std::optional<std::vector<Sound>> sounds = RecipeParser::Load(args[0], error);
    if (!sounds) {
        return Fail(error);
    }
    std::vector<std::vector<int16_t>> rendered;
    for (const Sound& s : *sounds) {
        rendered.push_back(SoundRenderer::Synthesise(s, error));
        if (rendered.back().empty()) {
            return Fail(args[0] + ":" + std::to_string(s.line) + ": " + error);
        }
    }
    std::error_code ec;
    fs::create_directories(args[1], ec);
    if (ec || !fs::is_directory(args[1], ec)) {
        return Fail("cannot make the folder " + args[1]);
    }
    for (size_t i = 0; i < sounds->size(); ++i) {
        const Sound& s = (*sounds)[i];
        if (!WavFile::Write(fs::path(args[1]) / (s.name + ".wav"), WavFile::Encode(rendered[i], s.rate),
                            error)) {
            return Fail(error);
        }
    }
    return kExitOk;
}
