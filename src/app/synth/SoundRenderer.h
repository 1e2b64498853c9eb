#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/synth/SoundRecipe.h"

namespace nl::synth {

// Plays a sound's recipe into 16-bit mono samples at its rate: every voice (oscillators, the
// plucked string, noise) through its envelope, glide, vibrato and filters, the echoes over
// the mix, then the mix normalised to the sound's peak. The same recipe always gives the same
// samples.
class SoundRenderer {
public:
    // The samples of `s`; empty, with the reason in `error`, when the sound is silent.
    static std::vector<int16_t> Synthesise(const Sound& s, std::string& error);
};

}  // namespace nl::synth
