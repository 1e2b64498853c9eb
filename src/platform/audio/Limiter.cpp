// The mix's peak limiter: a short look-ahead, a gain that glides down before a peak and
// recovers smoothly after it.
#include "platform/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace nl {

Limiter::Limiter(int channels, int sampleRate, float ceiling, float releaseSeconds, float lookAheadSeconds)
    : channels_(static_cast<size_t>(std::max(1, channels))), ceiling_(std::clamp(ceiling, 0.01f, 1.0f)) {
    const float rate = static_cast<float>(std::max(1, sampleRate));
    const float frames = std::max(1.0f, releaseSeconds * rate);
    // After `frames` frames the gain has made about 99 % of its way back.
    recovery_ = 1.0f - std::pow(0.01f, 1.0f / frames);
    look_ = static_cast<size_t>(std::max(0.0f, std::round(lookAheadSeconds * rate)));
    delay_.assign((look_ + 1) * channels_, 0.0f);
    needs_.assign(look_ + 1, 1.0f);
    lows_.assign(look_ + 1, 1.0f);
}

void Limiter::Process(std::span<float> samples) {
    const size_t window = look_ + 1;
    const size_t frames = samples.size() / channels_;
    for (size_t f = 0; f < frames; ++f) {
        float* frame = samples.data() + f * channels_;
        float peak = 0;
        for (size_t c = 0; c < channels_; ++c) {
            if (!std::isfinite(frame[c])) {
                frame[c] = 0;
            }
            peak = std::max(peak, std::fabs(frame[c]));
        }
        const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        release_ = std::min(needed, release_ + (1.0f - release_) * recovery_);

        // The newest frame goes into the rings; the oldest (look_ frames back) comes out.
        at_ = (at_ + 1) % window;
        const size_t oldest = (at_ + 1) % window;
        needs_[at_] = release_;
        lows_[at_] = *std::min_element(needs_.begin(), needs_.end());
        // The mean of the lows of the window: every one of them is at most the need of the frame
        // that comes out (each window of look_ + 1 frames up to a frame of this window holds it),
        // so their mean is too, and it moves by small steps.
        float sum = 0;
        for (float low : lows_) {
            sum += low;
        }
        gain_ = std::min(sum / static_cast<float>(window), needs_[oldest]);
        float* out = delay_.data() + oldest * channels_;
        float* in = delay_.data() + at_ * channels_;
        for (size_t c = 0; c < channels_; ++c) {
            in[c] = frame[c];
        }
        for (size_t c = 0; c < channels_; ++c) {
            // The oldest slot is also the newest when there is no look-ahead.
            const float sample = window == 1 ? in[c] : out[c];
            frame[c] = std::clamp(sample * gain_, -ceiling_, ceiling_);
        }
    }
    for (size_t i = frames * channels_; i < samples.size(); ++i) {
        samples[i] = 0;
    }
}

}  // namespace nl
