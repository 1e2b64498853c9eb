#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace nl {

// The last stage of the mix: keeps every sample of the summed sounds within `ceiling` of full
// scale, so however many sounds play at once nothing clips. It scales whole frames (every
// channel by the same gain) and looks `lookAheadSeconds` ahead: the sound comes out that much
// later, and the gain glides down over that time to what a coming peak needs instead of
// jumping at it; after the peak it recovers towards 1 over about `releaseSeconds`. So a burst
// of coins pulls the mix down for a moment instead of squaring off its peaks. Below the
// ceiling the sound passes untouched, only delayed.
class Limiter {
public:
    Limiter(int channels, int sampleRate, float ceiling = 0.89f, float releaseSeconds = 0.25f,
            float lookAheadSeconds = 0.002f);

    // Limits interleaved frames of `channels` samples in place; what comes out is the sound
    // of LatencyFrames() frames earlier. Samples that are not numbers become silence. A trailing
    // partial frame is dropped (silence).
    void Process(std::span<float> samples);

    // The gain given to the last frame that came out.
    float Gain() const { return gain_; }
    float Ceiling() const { return ceiling_; }
    size_t LatencyFrames() const { return look_; }

private:
    size_t channels_;
    float ceiling_;
    float recovery_;     // the share of the way back to 1 the release makes each frame
    size_t look_;        // frames of look-ahead
    float release_ = 1;  // the frames' needed gains, dropping at once and recovering slowly
    float gain_ = 1;
    size_t at_ = 0;             // the ring position of the newest frame
    std::vector<float> delay_;  // the last look_ + 1 frames as they came in
    std::vector<float> needs_;  // the release follower of those frames
    std::vector<float> lows_;   // for each of them, the lowest need of the look_ + 1 frames up to it
};

}  // namespace nl
