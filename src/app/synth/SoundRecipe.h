#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nl::synth {

// A sound as its recipe describes it: its length and settings, the voices that play in it
// (one per note and repeat, each with its own noise seed) and the echoes over the mix.
// Records only; RecipeParser makes them, SoundRenderer plays them.

constexpr double kMaxLength = 60.0;  // seconds; far above any game sound
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 48000;

enum class Wave { Sine, Triangle, Square, Saw, Pluck, Bell, Organ, Noise };

struct Envelope {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.12;
};

struct Voice {
    Wave wave = Wave::Sine;
    double at = 0;
    double duration = 0;
    double frequency = 0;
    double slideTo = 0;  // 0: no glide
    double gain = 0;
    Envelope envelope;
    double vibratoRate = 0;
    double vibratoCents = 0;
    double detuneCents = 0;
    double lowpass = 0;
    double highpass = 0;
    double everyStep = 0;  // with everyCount: the voice repeats this often
    int everyCount = 1;
    uint32_t seed = 1;
};

struct Echo {
    double delay = 0;
    double feedback = 0;
};

struct Sound {
    std::string name;
    double length = 0;
    bool loop = false;
    double bpm = 0;
    int rate = 22050;
    double peak = 0.7;
    std::vector<Voice> voices;
    std::vector<Echo> echoes;
    int line = 0;
};

}  // namespace nl::synth
