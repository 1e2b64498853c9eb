// The mix's peak limiter: an instant drop in gain, a smooth recovery.
#include "platform/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace nl {

Limiter::Limiter(int channels, int sampleRate, float ceiling, float releaseSeconds)
    : channels_(std::max(1, channels)), ceiling_(std::clamp(ceiling, 0.01f, 1.0f)) {
    const float frames = std::max(1.0f, releaseSeconds * static_cast<float>(std::max(1, sampleRate)));
    // After `frames` frames the gain has made about 99 % of its way back.
    recovery_ = 1.0f - std::pow(0.01f, 1.0f / frames);
}

void Limiter::Process(std::span<float> samples) {
    const size_t width = static_cast<size_t>(channels_);
    for (size_t start = 0; start < samples.size(); start += width) {
        const size_t end = std::min(samples.size(), start + width);
        float peak = 0;
        for (size_t i = start; i < end; ++i) {
            if (!std::isfinite(samples[i])) {
                samples[i] = 0;
            }
            peak = std::max(peak, std::fabs(samples[i]));
        }
        const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        gain_ = std::min(needed, gain_ + (1.0f - gain_) * recovery_);
        for (size_t i = start; i < end; ++i) {
            samples[i] *= gain_;
        }
    }
}

}  // namespace nl
