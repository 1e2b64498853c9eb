// Reading sound recipes into Sound records: words, numbers, times in seconds or beats, note
// names, waves and the options of a voice.
#include "app/synth/RecipeParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

namespace nl::synth {

namespace {

// Splits a line at whitespace and stops at the first word that begins with '#', so the rest is a
// comment. A '#' inside a word is kept, which lets the note "C#5" through. Reading w[0] is fine
// because the extraction never yields an empty word. A blank or comment-only line gives an empty
// list, which Parse skips.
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
    // std::stod stops quietly at the first character it can't use, so comparing `used` with the
    // length is what rejects "3x". It also accepts "inf" and "nan", which the finite check keeps
    // out of the range tests in the callers.
    if (used != text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Seconds, or beats with a "b" suffix when a tempo is known.
std::optional<double> Time(const std::string& text, double bpm) {
    // At 120 bpm "2b" is 2 * 60 / 120 = 1 second. A sound without a tempo has bpm 0, so beats are
    // refused there rather than divided by zero. The sign is not checked here: each caller sets
    // its own lower limit.
    if (!text.empty() && text.back() == 'b') {
        if (bpm <= 0) {
            return std::nullopt;
        }
        std::optional<double> beats = Number(text.substr(0, text.size() - 1));
        return beats ? std::optional<double>(*beats * 60.0 / bpm) : std::nullopt;
    }
    return Number(text);
}

// "A4" is 440 Hz; "C#5", "Bb3"; or a plain frequency.
std::optional<double> Note(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Semitones from A within one octave. Octave numbers change at C, so C to G lie below the A of
    // the same octave and are negative.
    static const std::map<char, int> steps = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                              {'G', -2}, {'A', 0},  {'B', 2}};
    auto step = steps.find(text[0]);
    // Text that doesn't start with a capital note letter is tried as a frequency, which must lie
    // strictly between 0 and 20000.
    if (step == steps.end()) {
        std::optional<double> hz = Number(text);
        if (hz && *hz > 0 && *hz < 20000) {
            return hz;
        }
        return std::nullopt;
    }
    size_t i = 1;
    int semitone = step->second;
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
        semitone += text[i] == '#' ? 1 : -1;
        ++i;
    }
    // Exactly one octave digit from 0 to 8 must remain. The length test comes first, so a bare "A"
    // is refused before text[i] is looked at as a digit.
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '8') {
        return std::nullopt;
    }
    int octave = text[i] - '0';
    // Equal temperament around A4: "C#5" is -9 + 1 + 12 = 4 semitones, about 554.37 Hz, and "Bb3"
    // is 2 - 1 - 12 = -11, about 233.08 Hz.
    return 440.0 * std::pow(2.0, (semitone + 12 * (octave - 4)) / 12.0);
}

std::optional<Wave> WaveNamed(const std::string& text) {
    // Noise is left out of the table, so a tone, chord or arp can't ask for it; the "noise" line
    // sets that wave itself. A new wave needs an entry here and a case in the renderer.
    static const std::map<std::string, Wave> waves = {
        {"sine", Wave::Sine},   {"triangle", Wave::Triangle}, {"square", Wave::Square}, {"saw", Wave::Saw},
        {"pluck", Wave::Pluck}, {"bell", Wave::Bell},         {"organ", Wave::Organ}};
    auto it = waves.find(text);
    return it == waves.end() ? std::nullopt : std::optional<Wave>(it->second);
}

std::vector<std::string> SplitNotes(const std::string& text) {
    std::vector<std::string> notes;
    std::stringstream in(text);
    std::string n;
    // "A4+C5" gives two notes. An empty piece between two plus signs is kept, so it later fails in
    // Note instead of vanishing.
    while (std::getline(in, n, '+')) {
        notes.push_back(n);
    }
    return notes;
}

bool ValidName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

// Options after a voice's fixed words; false with a reason on anything unknown or malformed.
bool ParseOptions(const std::vector<std::string>& w, size_t from, Voice& v, double bpm, std::string& why) {
    // `i` stands on an option's key, and each branch must move it past that option's values, since
    // the loop itself steps over the key alone. An option given twice keeps the last value, and
    // options not given leave the defaults in `v`. On failure `v` may already be partly changed,
    // so the caller has to drop it.
    for (size_t i = from; i < w.size(); ++i) {
        const std::string& key = w[i];
        // Looks k words past the key, and gives nothing when the line ends first, so a missing
        // value fails like a malformed one.
        auto value = [&](size_t k) -> std::optional<std::string> {
            return i + k < w.size() ? std::optional<std::string>(w[i + k]) : std::nullopt;
        };
        // Reads the one value after the key and moves `i` past it, so its callers must not advance
        // again.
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
        // Unlike `time`, this leaves `i` alone, because options with two values read them at k = 1
        // and k = 2 from the same key. The branch advances afterwards. Both limits are inclusive.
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
            // Note never returns 0, so a slide that was read can't be mistaken for the 0 that
            // means no glide.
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
            // The lower limit of 10 keeps a given cutoff apart from the default 0, which the
            // renderer takes as filter off.
            if (!number(key == "lowpass" ? v.lowpass : v.highpass, 1, 10, 20000)) {
                return false;
            }
            ++i;
        } else if (key == "every") {
            std::optional<std::string> stepText = value(1);
            std::optional<double> step = stepText ? Time(*stepText, bpm) : std::nullopt;
            double count = 0;
            // Comparing with the floor refuses a count such as 2.5. The message set below replaces
            // the one `number` may have written, so one text covers both values.
            if (!step || *step <= 0 || !number(count, 2, 1, 256) || count != std::floor(count)) {
                why = "'every' needs a time above 0 and a whole count from 1 to 256";
                return false;
            }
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

}  // namespace

std::optional<std::vector<Sound>> RecipeParser::Parse(std::istream& in, Error& error) {
    std::vector<Sound> sounds;
    std::string text;
    int lineNo = 0;
    // Counts on across all sounds of the input, so no two voices share a seed until it wraps.
    // Inserting a voice shifts the seeds of those after it, and with them the sound of later noise
    // and plucks.
    uint32_t seed = 1;
    // Takes lineNo by reference, so the error carries the line being read at the time of the call.
    // The returned nullopt converts to Parse's result type.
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
            for (const Sound& s : sounds) {
                if (s.name == w[1]) {
                    return fail("the sound '" + w[1] + "' is already defined on line " +
                                std::to_string(s.line));
                }
            }
            Sound s;
            s.name = w[1];
            s.line = lineNo;
            // The length is converted only after the settings are read, because a bpm may follow
            // it: "sound x 4b bpm 120" is 4 * 60 / 120 = 2 seconds.
            std::string lengthText = w[2];
            for (size_t i = 3; i < w.size(); ++i) {
                std::optional<double> n;
                // The word after the setting is read as a number in advance. If it is missing or
                // no number, `n` stays empty and bpm, rate and peak all fall through to the error;
                // "loop" takes no value and ignores it.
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
        // The reference stays valid for the rest of this pass, as sounds grows only in the branch
        // above, which ends in continue.
        Sound& s = sounds.back();
        if (w[0] == "echo") {
            std::optional<double> delay;
            std::optional<double> feedback;
            // Any other word count leaves both values empty and so ends in the same error. A
            // feedback below 1 is what makes the repeats die away.
            if (w.size() == 3) {
                delay = Time(w[1], s.bpm);
                feedback = Number(w[2]);
            }
            if (!delay || *delay <= 0 || !feedback || *feedback < 0 || *feedback >= 1) {
                return fail("echo needs a delay above 0 and a feedback from 0 to below 1");
            }
            s.echoes.push_back({*delay, *feedback});
            continue;
        }
        // tone AT DUR NOTE WAVE GAIN / chord AT DUR NOTES WAVE GAIN / arp AT STEP DUR NOTES WAVE GAIN /
        // noise AT DUR GAIN
        size_t fixed = w[0] == "tone" || w[0] == "chord" ? 6 : w[0] == "arp" ? 7 : w[0] == "noise" ? 4 : 0;
        if (fixed == 0) {
            return fail("unknown line '" + w[0] + "' (sound, tone, chord, arp, noise, echo)");
        }
        if (w.size() < fixed) {
            return fail("'" + w[0] + "' needs " + std::to_string(fixed - 1) + " values");
        }
        bool arp = w[0] == "arp";
        std::optional<double> at = Time(w[1], s.bpm);
        // Only an arp has a step, which pushes its duration and notes one word to the right. The
        // others get 0, so the shared check passes.
        std::optional<double> step = arp ? Time(w[2], s.bpm) : std::optional<double>(0);
        std::optional<double> dur = Time(w[arp ? 3 : 2], s.bpm);
        if (!at || *at < 0 || !dur || *dur <= 0 || !step || *step < 0) {
            return fail("bad start or duration (seconds, or beats like 2b when the sound has a bpm)");
        }
        Voice base;
        base.at = *at;
        base.duration = *dur;
        std::vector<double> notes;
        size_t gainAt = fixed - 1;
        if (w[0] == "noise") {
            base.wave = Wave::Noise;
            // A placeholder pitch, so the loop below still makes one voice per repeat.
            notes.push_back(0);
        } else {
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
        if (!ParseOptions(w, fixed, base, s.bpm, why)) {
            return fail(why);
        }
        // Repeats and notes are written out as separate voices. With start 0, step 0.1, two notes
        // and "every 1 2", an arp gives voices at 0, 0.1, 1 and 1.1; a chord would put both notes
        // at 0 and both at 1.
        for (int r = 0; r < base.everyCount; ++r) {
            for (size_t k = 0; k < notes.size(); ++k) {
                Voice v = base;
                v.frequency = notes[k];
                v.at = base.at + double(r) * base.everyStep + (arp ? double(k) * *step : 0.0);
                v.seed = seed++;
                s.voices.push_back(v);
            }
        }
    }
    // Can be checked only once the input has ended, since voices follow their sound line. The
    // error names that line, not the last one read. Input without any sound passes and gives an
    // empty list.
    for (const Sound& s : sounds) {
        if (s.voices.empty()) {
            error = {s.line, "the sound '" + s.name + "' has no voices"};
            return std::nullopt;
        }
    }
    return sounds;
}

std::optional<std::vector<Sound>> RecipeParser::Load(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    Error parseError;
    std::optional<std::vector<Sound>> sounds = Parse(in, parseError);
    if (!sounds) {
        // Puts the line number between path and reason, as in "path:12: the gain must be 0 to 4".
        error = path + ":" + std::to_string(parseError.line) + ": " + parseError.text;
    }
    return sounds;
}

}  // namespace nl::synth
