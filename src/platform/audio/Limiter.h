#pragma once

#include <span>

namespace nl {

// The last stage of the mix: keeps every sample of the summed sounds within `ceiling` of full
// scale, so however many sounds play at once nothing clips. It scales whole frames (every
// channel by the same gain): the gain drops at once to what the loudest channel of a frame
// needs and recovers towards 1 over about `releaseSeconds`, so a burst of coins pulls the mix
// down for a moment instead of squaring off its peaks. Below the ceiling the sound passes
// untouched.
class Limiter {
public:
    Limiter(int channels, int sampleRate, float ceiling = 0.89f, float releaseSeconds = 0.25f);

    // Limits interleaved frames of `channels` samples in place. Samples that are not numbers
    // become silence. A trailing partial frame is limited with the gain of the last whole one.
    void Process(std::span<float> samples);

    float Gain() const { return gain_; }
    float Ceiling() const { return ceiling_; }

private:
    int channels_;
    float ceiling_;
    float recovery_;  // the share of the way back to 1 the gain makes each frame
    float gain_ = 1;
};

}  // namespace nl
