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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;
constexpr double kPi = 3.14159265358979323846;
// With the rate bounds below this also limits memory and file size: 60 s at 48000 Hz is 2,880,000
// samples, or 5,760,000 bytes of 16-bit data, far inside the 32-bit size fields that Wav fills in.
constexpr double kMaxLength = 60.0;  // seconds; far above any game sound
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 48000;

const char* const kUsage =
    "usage: ninelines-synth RECIPES OUT_FOLDER   write every sound of RECIPES as OUT_FOLDER/NAME.wav\n"
    "       ninelines-synth --list RECIPES       print the names of the sounds, one per line\n"
    "Exit status: 0 done, 2 bad arguments, a bad recipe (file:line: reason) or a failed write.\n";

int Fail(const std::string& message) {
    std::cerr << "ninelines-synth: " << message << "\n";
    return kExitFailure;
}

// Noise has no entry in WaveNamed, so a recipe reaches it only through a noise line and never by
// naming it as a tone's wave.
enum class Wave { Sine, Triangle, Square, Saw, Pluck, Bell, Organ, Noise };

// Attack, decay and release are seconds, sustain is a level from 0 to 1. The release comes after
// the voice's duration, so a voice sounds for duration plus release.
struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.12;
};

// One oscillator's worth of sound. Parse expands chords, arpeggios and repeats into separate
// voices, so Render never has to know about groups of notes.
struct Voice {
    Wave wave = Wave::Sine;
    double at = 0;
    double duration = 0;
    double frequency = 0;
    double slideTo = 0;  // 0: no glide
    double gain = 0;
    Envelope envelope;
    // Vibrato is off while the rate is 0. The depth in cents applies both above and below the
    // note.
    double vibratoRate = 0;
    double vibratoCents = 0;
    // Above 0, a second oscillator tuned this many cents higher is averaged with the first; it is
    // skipped at 0.
    double detuneCents = 0;
    // For both filters 0 means off. The parser accepts only 10 to 20000, so 0 can come only from
    // this default.
    double lowpass = 0;
    double highpass = 0;
    // Used up by Parse, which writes each repeat as a voice of its own with a later start; Render
    // reads neither this nor the count.
    double everyStep = 0;  // with everyCount: the voice repeats this often
    int everyCount = 1;
    // Starts the random sequence of a noise or pluck voice. The other waves ignore it.
    uint32_t seed = 1;
};

struct Echo {
    double delay = 0;
    double feedback = 0;
};

// Everything one "sound" line and the lines under it describe, filled in by Parse and then only
// read.
struct Sound {
    std::string name;
    double length = 0;
    bool loop = false;
    // 0 means no tempo was given, in which case Time refuses any value in beats.
    double bpm = 0;
    int rate = 22050;
    // The level, as a share of full scale, to which the loudest sample of the finished mix is
    // brought.
    double peak = 0.7;
    std::vector<Voice> voices;
    // Applied in recipe order to the whole mix, so a second echo also repeats what the first one
    // added.
    std::vector<Echo> echoes;
    // Where the "sound" line stands, kept for messages raised after parsing has moved on, such as
    // a duplicate name or a silent result.
    int line = 0;
};

struct ParseError {
    int line = 0;
    std::string text;
};

// A '#' starts a comment only at the beginning of a word, so the sharp in "C#5" survives. A blank
// or comment-only line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#') {
            break;
        }
        words.push_back(w);
    }
    return words;
}

std::optional<double> Number(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The whole text must be used up, so "1.5x" is refused rather than read as 1.5. The finite
    // check is needed because stod accepts "inf" and "nan", which would slip through or spoil the
    // range checks of the callers.
    if (used != text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Seconds, or beats with a "b" suffix when a tempo is known.
std::optional<double> Time(const std::string& text, double bpm) {
    // The sign is not checked here; callers set their own lower limit.
    if (!text.empty() && text.back() == 'b') {
        if (bpm <= 0) {
            return std::nullopt;
        }
        std::optional<double> beats = Number(text.substr(0, text.size() - 1));
        // At 120 bpm "2b" becomes 2 * 60 / 120 = 1 second. A lone "b" leaves an empty number and
        // is refused.
        return beats ? std::optional<double>(*beats * 60.0 / bpm) : std::nullopt;
    }
    return Number(text);
}

// "A4" is 440 Hz; "C#5", "Bb3"; or a plain frequency.
std::optional<double> Note(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Semitones from the A of the same octave. Octave numbers change at C, so C to G lie below
    // their A and only B lies above it.
    static const std::map<char, int> steps = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                              {'G', -2}, {'A', 0},  {'B', 2}};
    auto step = steps.find(text[0]);
    // Only capital letters name notes. Anything else is tried as a frequency, so "a4" fails in
    // Number and is refused.
    if (step == steps.end()) {
        std::optional<double> hz = Number(text);
        if (hz && *hz > 0 && *hz < 20000) {
            return hz;
        }
        return std::nullopt;
    }
    size_t i = 1;
    int semitone = step->second;
    // Since note letters are capitals, a lowercase 'b' here can only mean flat: "Bb3" is the note
    // B followed by a flat.
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
        semitone += text[i] == '#' ? 1 : -1;
        ++i;
    }
    // Exactly one digit from 0 to 8 must remain, so "C#", "A10" and "A9" are all refused.
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '8') {
        return std::nullopt;
    }
    int octave = text[i] - '0';
    // C#5 gives -9 + 1 + 12 = 4 semitones above A4, about 554.4 Hz; Bb3 gives 2 - 1 - 12 = -11,
    // about 233.1 Hz.
    return 440.0 * std::pow(2.0, (semitone + 12 * (octave - 4)) / 12.0);
}

std::optional<Wave> WaveNamed(const std::string& text) {
    static const std::map<std::string, Wave> waves = {
        {"sine", Wave::Sine},   {"triangle", Wave::Triangle}, {"square", Wave::Square}, {"saw", Wave::Saw},
        {"pluck", Wave::Pluck}, {"bell", Wave::Bell},         {"organ", Wave::Organ}};
    auto it = waves.find(text);
    return it == waves.end() ? std::nullopt : std::optional<Wave>(it->second);
}

// An empty piece, as in "C4++E4", is kept so that Note refuses it, but a single trailing '+' adds
// nothing. Text that isn't empty always gives at least one piece.
std::vector<std::string> SplitNotes(const std::string& text) {
    std::vector<std::string> notes;
    std::stringstream in(text);
    std::string n;
    while (std::getline(in, n, '+')) {
        notes.push_back(n);
    }
    return notes;
}

// The name becomes a file name in the output folder, so slashes, dots and spaces are refused.
// Without capitals, two names can't differ by case alone and collide on a file system that ignores
// case.
bool ValidName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

// Options after a voice's fixed words; false with a reason on anything unknown or malformed.
bool ParseOptions(const std::vector<std::string>& w, size_t from, Voice& v, double bpm, std::string& why) {
    // At the top of each round i stands on an option's keyword. A branch moves it over the values
    // it used, and the loop's own step then reaches the next keyword.
    for (size_t i = from; i < w.size(); ++i) {
        const std::string& key = w[i];
        // Gives nothing when the line ends early, so a missing value is reported like a malformed
        // one instead of reading past the list.
        auto value = [&](size_t k) -> std::optional<std::string> {
            return i + k < w.size() ? std::optional<std::string>(w[i + k]) : std::nullopt;
        };
        // Reads the word after the keyword and also steps i over it, unlike the number helper
        // below, whose callers must advance i themselves.
        auto time = [&](double& out) {
            std::optional<std::string> text = value(1);
            std::optional<double> t = text ? Time(*text, bpm) : std::nullopt;
            if (!t || *t < 0) {
                why = "'" + key + "' needs a time of 0 or more";
                return false;
            }
            out = *t;
            ++i;
            return true;
        };
        // Takes the k-th word after the keyword and leaves i alone, so an option with two values
        // can call it twice. The limits are inclusive, and out is untouched on failure.
        auto number = [&](double& out, size_t k, double lo, double hi) {
            std::optional<std::string> text = value(k);
            std::optional<double> n = text ? Number(*text) : std::nullopt;
            if (!n || *n < lo || *n > hi) {
                why = "'" + key + "' needs a number from " + std::to_string(lo) + " to " + std::to_string(hi);
                return false;
            }
            out = *n;
            return true;
        };
        if (key == "attack" || key == "decay" || key == "release") {
            double& slot = key == "attack"  ? v.envelope.attack
                           : key == "decay" ? v.envelope.decay
                                            : v.envelope.release;
            if (!time(slot)) {
                return false;
            }
        } else if (key == "sustain") {
            if (!number(v.envelope.sustain, 1, 0, 1)) {
                return false;
            }
            ++i;
        } else if (key == "slide") {
            std::optional<std::string> text = value(1);
            std::optional<double> hz = text ? Note(*text) : std::nullopt;
            if (!hz) {
                why = "'slide' needs a note";
                return false;
            }
            v.slideTo = *hz;
            ++i;
        } else if (key == "vibrato") {
            if (!number(v.vibratoRate, 1, 0, 50) || !number(v.vibratoCents, 2, 0, 1200)) {
                return false;
            }
            i += 2;
        } else if (key == "detune") {
            if (!number(v.detuneCents, 1, 0, 100)) {
                return false;
            }
            ++i;
        } else if (key == "lowpass" || key == "highpass") {
            if (!number(key == "lowpass" ? v.lowpass : v.highpass, 1, 10, 20000)) {
                return false;
            }
            ++i;
        } else if (key == "every") {
            std::optional<std::string> stepText = value(1);
            std::optional<double> step = stepText ? Time(*stepText, bpm) : std::nullopt;
            double count = 0;
            // The number helper may already have set a reason; the one below replaces it so that
            // it covers both values. Comparing with floor refuses counts such as 2.5.
            if (!step || *step <= 0 || !number(count, 2, 1, 256) || count != std::floor(count)) {
                why = "'every' needs a time above 0 and a whole count from 1 to 256";
                return false;
            }
            // The count includes the first sounding, so "every 1b 4" means four in all, not four
            // more.
            v.everyStep = *step;
            v.everyCount = int(count);
            i += 2;
        } else {
            why = "unknown option '" + key + "'";
            return false;
        }
    }
    return true;
}

// Reads the recipe line by line and stops at the first error, giving its line and reason. A
// "sound" line opens a new sound, and the lines after it add to that latest one.
std::optional<std::vector<Sound>> Parse(std::istream& in, ParseError& error) {
    std::vector<Sound> sounds;
    std::string text;
    int lineNo = 0;
    // Runs on through the whole recipe, so the same recipe gives the same noise on each run.
    // Adding a voice shifts the seeds of all voices after it and so changes their noise and
    // plucks.
    uint32_t seed = 1;
    auto fail = [&](std::string why) {
        error = {lineNo, std::move(why)};
        return std::nullopt;
    };
    while (std::getline(in, text)) {
        ++lineNo;
        std::vector<std::string> w = Words(text);
        if (w.empty()) {
            continue;
        }
        if (w[0] == "sound") {
            if (w.size() < 3 || !ValidName(w[1])) {
                return fail("a sound needs a name of a-z, 0-9, '-' and '_' and a length");
            }
            // Two sounds with one name would be written to the same file, the second replacing the
            // first.
            for (const Sound& s : sounds) {
                if (s.name == w[1]) {
                    return fail("the sound '" + w[1] + "' is already defined on line " +
                                std::to_string(s.line));
                }
            }
            Sound s;
            s.name = w[1];
            s.line = lineNo;
            // Kept as text until the settings are read, because a length such as "8b" depends on a
            // bpm that comes later on the same line.
            std::string lengthText = w[2];
            for (size_t i = 3; i < w.size(); ++i) {
                std::optional<double> n;
                // The next word is read as a number ahead of time. If it is missing or out of
                // range, no branch below matches and the setting ends in the shared error.
                if (i + 1 < w.size()) {
                    n = Number(w[i + 1]);
                }
                if (w[i] == "loop") {
                    s.loop = true;
                } else if (w[i] == "bpm" && n && *n >= 20 && *n <= 400) {
                    s.bpm = *n;
                    ++i;
                } else if (w[i] == "rate" && n && *n >= kMinRate && *n <= kMaxRate) {
                    s.rate = int(*n);
                    ++i;
                } else if (w[i] == "peak" && n && *n > 0 && *n <= 1) {
                    s.peak = *n;
                    ++i;
                } else {
                    return fail("bad sound setting '" + w[i] +
                                "' (loop, bpm 20-400, rate 8000-48000, peak 0-1)");
                }
            }
            // With "bpm 120" a length of "8b" is 8 * 60 / 120 = 4 seconds.
            std::optional<double> length = Time(lengthText, s.bpm);
            if (!length || *length <= 0 || *length > kMaxLength) {
                return fail("the length must be above 0 and at most " + std::to_string(int(kMaxLength)) +
                            " s");
            }
            s.length = *length;
            sounds.push_back(std::move(s));
            continue;
        }
        if (sounds.empty()) {
            return fail("'" + w[0] + "' before the first 'sound' line");
        }
        Sound& s = sounds.back();
        if (w[0] == "echo") {
            std::optional<double> delay;
            std::optional<double> feedback;
            // With any other number of words both values stay empty and fall into the error below.
            if (w.size() == 3) {
                delay = Time(w[1], s.bpm);
                feedback = Number(w[2]);
            }
            // Feedback must stay below 1 so that each repeat is weaker than the last; the rounds
            // Synthesise uses for loops depend on it.
            if (!delay || *delay <= 0 || !feedback || *feedback < 0 || *feedback >= 1) {
                return fail("echo needs a delay above 0 and a feedback from 0 to below 1");
            }
            s.echoes.push_back({*delay, *feedback});
            continue;
        }
        // tone AT DUR NOTE WAVE GAIN / chord AT DUR NOTES WAVE GAIN / arp AT STEP DUR NOTES WAVE GAIN /
        // noise AT DUR GAIN
        size_t fixed = w[0] == "tone" || w[0] == "chord" ? 6 : w[0] == "arp" ? 7 : w[0] == "noise" ? 4 : 0;
        // The count of fixed words includes the keyword itself, which is why the message below
        // takes one off. Zero marks a keyword that isn't known.
        if (fixed == 0) {
            return fail("unknown line '" + w[0] + "' (sound, tone, chord, arp, noise, echo)");
        }
        if (w.size() < fixed) {
            return fail("'" + w[0] + "' needs " + std::to_string(fixed - 1) + " values");
        }
        bool arp = w[0] == "arp";
        std::optional<double> at = Time(w[1], s.bpm);
        // A step of 0 for the other kinds lets one check below serve them all.
        std::optional<double> step = arp ? Time(w[2], s.bpm) : std::optional<double>(0);
        std::optional<double> dur = Time(w[arp ? 3 : 2], s.bpm);
        if (!at || *at < 0 || !dur || *dur <= 0 || !step || *step < 0) {
            return fail("bad start or duration (seconds, or beats like 2b when the sound has a bpm)");
        }
        Voice base;
        base.at = *at;
        base.duration = *dur;
        std::vector<double> notes;
        // The gain is the last fixed word in all four forms, and the wave, where there is one,
        // stands just before it.
        size_t gainAt = fixed - 1;
        if (w[0] == "noise") {
            base.wave = Wave::Noise;
            // Noise has no pitch, but one placeholder note makes the loop below create its single
            // voice.
            notes.push_back(0);
        } else {
            // A tone's note is not split, so "A4+C5" on a tone line is reported as a bad note.
            std::vector<std::string> names =
                w[0] == "tone" ? std::vector<std::string>{w[3]} : SplitNotes(w[arp ? 4 : 3]);
            for (const std::string& n : names) {
                std::optional<double> hz = Note(n);
                if (!hz) {
                    return fail("bad note '" + n + "' (such as A4, C#5, Bb3 or a frequency)");
                }
                notes.push_back(*hz);
            }
            std::optional<Wave> wave = WaveNamed(w[fixed - 2]);
            if (!wave) {
                return fail("unknown wave '" + w[fixed - 2] +
                            "' (sine, triangle, square, saw, pluck, bell, organ)");
            }
            base.wave = *wave;
        }
        std::optional<double> gain = Number(w[gainAt]);
        if (!gain || *gain < 0 || *gain > 4) {
            return fail("the gain must be 0 to 4");
        }
        base.gain = *gain;
        std::string why;
        // The options go into the base voice before it is copied, so each note and each repeat
        // gets the same ones.
        if (!ParseOptions(w, fixed, base, s.bpm, why)) {
            return fail(why);
        }
        // An arp of two notes at 0 with step 0.1 and "every 0.5 2" gives voices at 0, 0.1, 0.5 and
        // 0.6 seconds. A chord's notes share one start.
        for (int r = 0; r < base.everyCount; ++r) {
            for (size_t k = 0; k < notes.size(); ++k) {
                Voice v = base;
                v.frequency = notes[k];
                v.at = base.at + double(r) * base.everyStep + (arp ? double(k) * *step : 0.0);
                // A seed for each voice keeps layered noises from being exact copies that would
                // merely add up to a louder one.
                v.seed = seed++;
                s.voices.push_back(v);
            }
        }
    }
    // This can be known only once all lines are read, so the error is set directly with the
    // sound's own line instead of the last line read. An echo alone doesn't count as a voice.
    for (const Sound& s : sounds) {
        if (s.voices.empty()) {
            error = {s.line, "the sound '" + s.name + "' has no voices"};
            return std::nullopt;
        }
    }
    return sounds;
}

// A small xorshift generator. The same seed gives the same sequence, so rendering a voice again
// gives the same samples.
struct Random {
    uint32_t state;
    // Parse hands out seeds 1, 2, 3 and so on; the multiplication moves such neighbours far apart.
    // Overflow simply wraps for this unsigned type.
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double Next() {  // -1 .. 1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483647.5 - 1.0;
    }
};

// Gives the level at t seconds into the voice: the attack rises to 1, the decay falls to sustain,
// and the release begins at duration, whichever stage was reached by then.
double EnvelopeAt(const Envelope& e, double t, double duration) {
    auto held = [&](double time) {
        if (time < e.attack) {
            return e.attack > 0 ? time / e.attack : 1.0;
        }
        double d = time - e.attack;
        if (d < e.decay) {
            // With the default envelope, 0.055 s in is halfway through the decay: 1 - 0.3 * 0.5 =
            // 0.85.
            return 1.0 - (1.0 - e.sustain) * (d / e.decay);
        }
        return e.sustain;
    };
    if (t < duration) {
        return held(t);
    }
    double r = t - duration;
    // Testing for a release of 0 first also keeps the division below from dividing by zero.
    if (e.release <= 0 || r >= e.release) {
        return 0;
    }
    // Exponential-looking fall that still reaches zero at the end of the release.
    double k = 1.0 - r / e.release;
    // The fall starts from the level actually reached, so a voice shorter than its attack doesn't
    // jump up to sustain first. Halfway through the release k is 0.5 and a quarter of that level
    // is left.
    return held(duration) * k * k;
}

// Phase is counted in cycles, not radians, and may grow without limit as only its fraction is
// used. Only the bell reads t, for its fading brightness.
double Oscillator(Wave wave, double phase, double t, double frequency) {
    double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return std::sin(2 * kPi * p);
        case Wave::Triangle:
            // Runs from -1 at the start of the cycle up to 1 at the middle and back down to -1.
            return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        case Wave::Square:
            return (p < 0.5 ? 1.0 : -1.0) * 0.6;
        case Wave::Saw:
            return (2 * p - 1) * 0.7;
        case Wave::Organ:
            // The fundamental and its next three harmonics. The weights add up to 1.13, so a peak
            // may pass 1, which the later normalising takes care of.
            return 0.6 * std::sin(2 * kPi * p) + 0.3 * std::sin(4 * kPi * p) + 0.15 * std::sin(6 * kPi * p) +
                   0.08 * std::sin(8 * kPi * p);
        case Wave::Bell: {
            // Two-operator FM at an inharmonic ratio; the brightness fades faster than the tone.
            double index = 3.0 * std::exp(-t * 5.0) + 0.4;
            // The modulation index falls from 3.4 at the start towards 0.4, so the bell begins
            // bright and ends close to a plain sine.
            return std::sin(2 * kPi * p + index * std::sin(2 * kPi * p * 3.5));
        }
        // Noise and Pluck make their samples in Render and don't come through here.
        default:
            (void)frequency;
            return 0;
    }
}

// One voice added into the mix buffer; a looping sound wraps its tail to the start.
void Render(const Voice& v, const Sound& s, std::vector<double>& mix) {
    const double rate = s.rate;
    const size_t total = mix.size();
    const double span = v.duration + v.envelope.release;
    const size_t start = size_t(std::llround(v.at * rate));
    const size_t count = size_t(std::ceil(span * rate));
    // In a one-shot sound a voice starting past the end can't be heard. In a loop it is still
    // rendered, as its start wraps round.
    if (!s.loop && start >= total) {
        return;
    }
    Random random(v.seed);
    double phase = 0;
    double phase2 = 0;
    double low = 0;
    double highIn = 0;
    double highOut = 0;
    // The coefficient of a one-pole filter: 1000 Hz at a rate of 22050 gives about 0.25, so the
    // output moves a quarter of the way to its input each sample. Higher cutoffs bring it nearer
    // to 1.
    const double lowK = v.lowpass > 0 ? 1.0 - std::exp(-2 * kPi * v.lowpass / rate) : 1.0;
    const double highK = v.highpass > 0 ? std::exp(-2 * kPi * v.highpass / rate) : 0.0;
    // Karplus-Strong string: a burst of noise circulating through an averaging delay line.
    std::vector<double> string;
    size_t stringPos = 0;
    if (v.wave == Wave::Pluck) {
        // The line's length sets the pitch in whole samples: 22050 / 440 is about 50.1, rounded to
        // 50, which sounds at about 441 Hz. At least two samples are needed for the averaging to
        // have a neighbour.
        size_t period = std::max<size_t>(2, size_t(std::lround(rate / v.frequency)));
        string.resize(period);
        for (double& x : string) {
            x = random.Next();
        }
    }
    for (size_t i = 0; i < count; ++i) {
        size_t at = start + i;
        if (at >= total) {
            if (!s.loop) {
                break;
            }
            // The remainder, rather than one subtraction, also handles a tail longer than the
            // loop, which then goes round several times and adds to itself.
            at %= total;
        }
        // Time counts from the voice's own start, not the buffer position, so wrapping doesn't
        // restart the envelope or the glide.
        double t = double(i) / rate;
        double env = EnvelopeAt(v.envelope, t, v.duration);
        double f = v.frequency;
        if (v.slideTo > 0 && v.duration > 0) {
            double k = std::min(1.0, t / v.duration);
            // The glide covers equal musical intervals in equal times: from 220 to 880 Hz it
            // passes 440 halfway. It arrives at the end of the duration and holds the target
            // through the release.
            f = v.frequency * std::pow(v.slideTo / v.frequency, k);
        }
        if (v.vibratoRate > 0) {
            f *= std::pow(2.0, v.vibratoCents / 1200.0 * std::sin(2 * kPi * v.vibratoRate * t));
        }
        double x = 0;
        if (v.wave == Wave::Noise) {
            x = random.Next();
        } else if (v.wave == Wave::Pluck) {
            size_t next = (stringPos + 1) % string.size();
            x = string[stringPos];
            // Each sample is replaced by 0.996 times the mean of itself and its neighbour. The
            // averaging wears down high frequencies first, and the factor just below 1 makes the
            // whole string die away.
            string[stringPos] = 0.498 * (string[stringPos] + string[next]);
            stringPos = next;
        } else {
            x = Oscillator(v.wave, phase, t, f);
            if (v.detuneCents > 0) {
                // Halving the sum keeps a detuned voice within the range of a single oscillator.
                x = 0.5 * (x + Oscillator(v.wave, phase2, t, f));
            }
        }
        // Adding up the phase step by step keeps the wave continuous while slide or vibrato
        // changes f; computing it as f times t would make it jump.
        phase += f / rate;
        phase2 += f * std::pow(2.0, v.detuneCents / 1200.0) / rate;
        if (v.lowpass > 0) {
            low += lowK * (x - low);
            x = low;
        }
        if (v.highpass > 0) {
            // Passes on changes in the input and lets a steady level fade. It takes the low-passed
            // signal when both filters are on, so together they leave a band.
            double y = highK * (highOut + x - highIn);
            highIn = x;
            highOut = y;
            x = y;
        }
        // The envelope comes after the filters, so their lingering state can't sound past the
        // release. Adding, not assigning, lets voices overlap.
        mix[at] += x * env * v.gain;
    }
}

// Mixes the voices, adds the echoes, then fades and scales to 16 bits. The echoes must come before
// the peak is measured, since they can raise it. An empty result means failure, with the reason in
// error.
std::vector<int16_t> Synthesise(const Sound& s, std::string& error) {
    // At least one sample, so a successful result is never empty and can't be mistaken for an
    // error.
    size_t total = std::max<size_t>(1, size_t(std::llround(s.length * s.rate)));
    std::vector<double> mix(total, 0.0);
    for (const Voice& v : s.voices) {
        Render(v, s, mix);
    }
    for (const Echo& e : s.echoes) {
        // A delay of 0 samples would make each sample feed on itself, so very short delays are
        // raised to one.
        size_t delay = std::max<size_t>(1, size_t(std::llround(e.delay * s.rate)));
        if (s.loop) {
            // The repeats wrap around the loop: y = x + feedback * y delayed, solved by a few
            // rounds (it converges because the feedback is below 1).
            std::vector<double> y = mix;
            // Each round adds one more repeat. With a feedback of 0.5 the first one left out after
            // twelve rounds has a strength of 0.5 to the 13th, about 0.0001.
            for (int round = 0; round < 12; ++round) {
                std::vector<double> next(total);
                for (size_t i = 0; i < total; ++i) {
                    // Adding total before subtracting keeps the unsigned index from going below
                    // zero. With 100 samples, a delay of 130 and i = 10, it reads 10 + 100 - 30 =
                    // 80.
                    next[i] = mix[i] + e.feedback * y[(i + total - delay % total) % total];
                }
                y.swap(next);
            }
            mix.swap(y);
        } else {
            // Going forwards in place is what makes the echo repeat: the sample read already holds
            // earlier echoes, so they return at feedback, its square and so on. A delay past the
            // end adds nothing.
            for (size_t i = delay; i < total; ++i) {
                mix[i] += e.feedback * mix[i - delay];
            }
        }
    }
    double peak = 0;
    for (double x : mix) {
        peak = std::max(peak, std::fabs(x));
    }
    // Such a mix can't be normalised, since the scale below divides by the peak.
    if (peak < 1e-9) {
        error = "the sound '" + s.name + "' is silent";
        return {};
    }
    // A short fade keeps a one-shot sound from ending on a click; a loop must not fade.
    if (!s.loop) {
        // Ten milliseconds, 220 samples at a rate of 22050, or the whole sound if it is shorter.
        size_t fade = std::min<size_t>(total, size_t(s.rate * 0.01));
        for (size_t i = 0; i < fade; ++i) {
            // Counts back from the end, so the very last sample is multiplied by 0 and earlier
            // ones by steadily more.
            mix[total - 1 - i] *= double(i) / double(fade);
        }
    }
    std::vector<int16_t> samples(total);
    // Because of this scaling, gains only set the balance between the voices of one sound;
    // doubling them all changes nothing in the result.
    double scale = s.peak / peak;
    for (size_t i = 0; i < total; ++i) {
        samples[i] = int16_t(std::lround(std::clamp(mix[i] * scale, -1.0, 1.0) * 32767.0));
    }
    return samples;
}

// Writes the lowest byte first whatever the host's byte order: 22050 in four bytes comes out as 22
// 56 00 00 in hex.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

std::vector<uint8_t> Wav(const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The bytes after this field: 4 for the WAVE tag, 24 for the format chunk and 8 for the data
    // chunk's header make 36, plus the samples.
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, uint32_t(rate), 4);
    // Bytes per second, which for mono 16-bit is twice the rate. The next two fields are the bytes
    // per sample frame and the bits per sample.
    PutLe(out, uint32_t(rate) * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (int16_t s : samples) {
        PutLe(out, uint16_t(s), 2);
    }
    return out;
}

// Written beside the target and renamed, so an interrupted build never leaves half a file.
bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    fs::path partial = path;
    partial += ".partial";
    {
        // The surrounding block closes the stream before the rename, so buffered bytes reach the
        // file first.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
        // The message is built before the cleanup, because remove overwrites ec with its own
        // result.
        error = "cannot write " + path.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

std::optional<std::vector<Sound>> Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    ParseError parseError;
    std::optional<std::vector<Sound>> sounds = Parse(in, parseError);
    if (!sounds) {
        // Puts the error in the file:line: reason form that the usage text promises. The caller
        // reads error only when the result is empty.
        error = path + ":" + std::to_string(parseError.line) + ": " + parseError.text;
    }
    return sounds;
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
        std::optional<std::vector<Sound>> sounds = Load(args[1], error);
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
    std::optional<std::vector<Sound>> sounds = Load(args[0], error);
    if (!sounds) {
        return Fail(error);
    }
    // All sounds are rendered in memory first, so a silent sound stops the run before the folder
    // is made or an old file is replaced.
    std::vector<std::vector<int16_t>> rendered;
    for (const Sound& s : *sounds) {
        rendered.push_back(Synthesise(s, error));
        if (rendered.back().empty()) {
            return Fail(args[0] + ":" + std::to_string(s.line) + ": " + error);
        }
    }
    std::error_code ec;
    fs::create_directories(args[1], ec);
    // An existing folder is not an error for create_directories; this check also catches a path
    // that is there but isn't a folder.
    if (ec || !fs::is_directory(args[1], ec)) {
        return Fail("cannot make the folder " + args[1]);
    }
    for (size_t i = 0; i < sounds->size(); ++i) {
        const Sound& s = (*sounds)[i];
        // Entry i of rendered belongs to entry i of the sounds, as both were filled in the same
        // order. Files already written stay in place if a later one fails.
        if (!WriteFile(fs::path(args[1]) / (s.name + ".wav"), Wav(rendered[i], s.rate), error)) {
            return Fail(error);
        }
    }
    return kExitOk;
}
