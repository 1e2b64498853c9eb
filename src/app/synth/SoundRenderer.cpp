// Rendering a sound's voices into a mix and the mix into samples.
#include "app/synth/SoundRenderer.h"

#include <algorithm>
#include <cmath>

namespace nl::synth {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A xorshift generator: the same seed gives the same sequence, so a sound renders identically each
// time. The multiplication spreads the consecutive seeds the parser hands out.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    double Next() {  // -1 .. 1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return double(state) / 2147483647.5 - 1.0;
    }
};

// Attack, decay and sustain while the voice is held, then the release from the level reached at
// `duration`, so a voice cut off early doesn't jump. With the default envelope and a duration of
// 0.055 that level is 1 - 0.3 * 0.5 = 0.85, and halfway through the release it is 0.85 * 0.25 =
// 0.2125. An attack or decay of 0 skips its division.
double EnvelopeAt(const Envelope& e, double t, double duration) {
    auto held = [&](double time) {
        if (time < e.attack) {
            return e.attack > 0 ? time / e.attack : 1.0;
        }
        double d = time - e.attack;
        if (d < e.decay) {
            return 1.0 - (1.0 - e.sustain) * (d / e.decay);
        }
        return e.sustain;
    };
    if (t < duration) {
        return held(t);
    }
    double r = t - duration;
    if (e.release <= 0 || r >= e.release) {
        return 0;
    }
    // Exponential-looking fall that still reaches zero at the end of the release.
    double k = 1.0 - r / e.release;
    return held(duration) * k * k;
}

double Oscillator(Wave wave, double phase, double t, double frequency) {
    // Phase counts cycles, not radians, so the fraction is the position within one period.
    double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return std::sin(2 * kPi * p);
        case Wave::Triangle:
            return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        case Wave::Square:
            return (p < 0.5 ? 1.0 : -1.0) * 0.6;
        case Wave::Saw:
            return (2 * p - 1) * 0.7;
        case Wave::Organ:
            return 0.6 * std::sin(2 * kPi * p) + 0.3 * std::sin(4 * kPi * p) + 0.15 * std::sin(6 * kPi * p) +
                   0.08 * std::sin(8 * kPi * p);
        case Wave::Bell: {
            // Two-operator FM at an inharmonic ratio; the brightness fades faster than the tone.
            double index = 3.0 * std::exp(-t * 5.0) + 0.4;
            return std::sin(2 * kPi * p + index * std::sin(2 * kPi * p * 3.5));
        }
        // Noise and pluck end here; Render makes their samples itself.
        default:
            (void)frequency;
            return 0;
    }
}

// One voice added into the mix buffer; a looping sound wraps its tail to the start.
void Render(const Voice& v, const Sound& s, std::vector<double>& mix) {
    const double rate = s.rate;
    const size_t total = mix.size();
    // The release comes after the duration, so a voice sounds longer than its recipe says.
    const double span = v.duration + v.envelope.release;
    const size_t start = size_t(std::llround(v.at * rate));
    const size_t count = size_t(std::ceil(span * rate));
    if (!s.loop && start >= total) {
        return;
    }
    Random random(v.seed);
    double phase = 0;
    double phase2 = 0;
    double low = 0;
    double highIn = 0;
    double highOut = 0;
    const double lowK = v.lowpass > 0 ? 1.0 - std::exp(-2 * kPi * v.lowpass / rate) : 1.0;
    const double highK = v.highpass > 0 ? std::exp(-2 * kPi * v.highpass / rate) : 0.0;
    // Karplus-Strong string: a burst of noise circulating through an averaging delay line.
    std::vector<double> string;
    size_t stringPos = 0;
    if (v.wave == Wave::Pluck) {
        // The delay line's length sets the pitch in whole samples: 22050 / 440 = 50.1 becomes 50,
        // which is 441 Hz.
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
            // The remainder, not one subtraction, because a voice may outlast the loop several
            // times.
            at %= total;
        }
        double t = double(i) / rate;
        double env = EnvelopeAt(v.envelope, t, v.duration);
        double f = v.frequency;
        if (v.slideTo > 0 && v.duration > 0) {
            double k = std::min(1.0, t / v.duration);
            // Glides by equal ratios: from 440 to 880 the midpoint is about 622 Hz. The target is
            // reached at the end of the duration and held through the release.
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
            // The factor just below one half makes each pass lose a little energy, so the string
            // dies away. Slide, vibrato and detune don't reach it, as `f` is not used here.
            string[stringPos] = 0.498 * (string[stringPos] + string[next]);
            stringPos = next;
        } else {
            x = Oscillator(v.wave, phase, t, f);
            if (v.detuneCents > 0) {
                x = 0.5 * (x + Oscillator(v.wave, phase2, t, f));
            }
        }
        // Adding up small steps keeps the wave continuous while `f` changes; computing phase from
        // t * f would make it jump.
        phase += f / rate;
        phase2 += f * std::pow(2.0, v.detuneCents / 1200.0) / rate;
        if (v.lowpass > 0) {
            low += lowK * (x - low);
            x = low;
        }
        if (v.highpass > 0) {
            double y = highK * (highOut + x - highIn);
            // Must store the filter's input before `x` is replaced by its output.
            highIn = x;
            highOut = y;
            x = y;
        }
        mix[at] += x * env * v.gain;
    }
}

}  // namespace

std::vector<int16_t> SoundRenderer::Synthesise(const Sound& s, std::string& error) {
    // At least one sample, since the wrapping below divides by `total`.
    size_t total = std::max<size_t>(1, size_t(std::llround(s.length * s.rate)));
    std::vector<double> mix(total, 0.0);
    for (const Voice& v : s.voices) {
        Render(v, s, mix);
    }
    for (const Echo& e : s.echoes) {
        size_t delay = std::max<size_t>(1, size_t(std::llround(e.delay * s.rate)));
        if (s.loop) {
            // The repeats wrap around the loop: y = x + feedback * y delayed, solved by a few
            // rounds (it converges because the feedback is below 1).
            std::vector<double> y = mix;
            // Each round adds one more repeat. The first one left out has a gain of feedback to
            // the 13th power, about 0.00012 for 0.5.
            for (int round = 0; round < 12; ++round) {
                std::vector<double> next(total);
                for (size_t i = 0; i < total; ++i) {
                    // Adding `total` before subtracting keeps the unsigned index from going below
                    // zero: i = 10, total = 100, delay = 130 reads (10 + 100 - 30) % 100 = 80.
                    next[i] = mix[i] + e.feedback * y[(i + total - delay % total) % total];
                }
                y.swap(next);
            }
            mix.swap(y);
        } else {
            // Must run upwards: mix[i - delay] already holds its own echo, so one pass gives every
            // later repeat.
            for (size_t i = delay; i < total; ++i) {
                mix[i] += e.feedback * mix[i - delay];
            }
        }
    }
    double peak = 0;
    for (double x : mix) {
        peak = std::max(peak, std::fabs(x));
    }
    // Stops the division by `peak` further down from blowing up near-zero noise. The empty result
    // marks the failure, as a rendered sound has at least one sample.
    if (peak < 1e-9) {
        error = "the sound '" + s.name + "' is silent";
        return {};
    }
    // A short fade keeps a one-shot sound from ending on a click; a loop must not fade.
    if (!s.loop) {
        size_t fade = std::min<size_t>(total, size_t(s.rate * 0.01));
        for (size_t i = 0; i < fade; ++i) {
            // Counts back from the end, so the last sample becomes exactly 0. At 22050 the fade
            // covers 220 samples.
            mix[total - 1 - i] *= double(i) / double(fade);
        }
    }
    std::vector<int16_t> samples(total);
    double scale = s.peak / peak;
    for (size_t i = 0; i < total; ++i) {
        // The loudest value before the fade lands on s.peak: 0.7 becomes 22937. The clamp keeps
        // the product within 16 bits.
        samples[i] = int16_t(std::lround(std::clamp(mix[i] * scale, -1.0, 1.0) * 32767.0));
    }
    return samples;
}

}  // namespace nl::synth
