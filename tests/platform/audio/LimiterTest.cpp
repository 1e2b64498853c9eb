#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/audio/Limiter.h"

namespace nl {
namespace {

constexpr int kRate = 1000;  // frames per second: a release of 0.25 s is 250 frames

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

TEST(LimiterTest, QuietSoundPassesUntouched) {
    Limiter limiter(2, kRate);
    std::vector<float> samples;
    for (int i = 0; i < 200; ++i) {
        samples.push_back(0.8f * std::sin(static_cast<float>(i) * 0.3f));
        samples.push_back(-0.5f * std::sin(static_cast<float>(i) * 0.3f));
    }
    const std::vector<float> before = samples;
    limiter.Process(samples);
    EXPECT_EQ(samples, before);
    EXPECT_EQ(limiter.Gain(), 1.0f);
}

// Several full-scale sounds summed: every sample ends at or under the ceiling, and both
// channels of a frame are scaled alike, so the stereo picture stays.
TEST(LimiterTest, ASumOfLoudSoundsNeverPassesTheCeiling) {
    Limiter limiter(2, kRate, 0.9f);
    std::vector<float> samples;
    for (int i = 0; i < 2000; ++i) {
        const float voices = 1.0f + static_cast<float>(i % 7);  // up to seven sounds at once
        samples.push_back(voices * std::sin(static_cast<float>(i) * 0.21f));
        samples.push_back(0.5f * voices * std::sin(static_cast<float>(i) * 0.21f));
    }
    const std::vector<float> before = samples;
    limiter.Process(samples);
    EXPECT_LE(Peak(samples), 0.9f + 1e-6f);
    for (size_t f = 0; f < before.size(); f += 2) {
        if (std::fabs(before[f]) > 1e-3f) {
            EXPECT_NEAR(samples[f + 1] / samples[f], 0.5f, 1e-4f) << "frame " << f / 2;
        }
    }
}

// After a peak the gain comes back smoothly over the release time, not at once and not never.
TEST(LimiterTest, TheGainRecoversOverTheRelease) {
    Limiter limiter(1, kRate, 0.5f, 0.25f);
    std::vector<float> burst = {2.0f};  // needs a gain of 0.25
    limiter.Process(burst);
    EXPECT_FLOAT_EQ(burst[0], 0.5f);
    EXPECT_FLOAT_EQ(limiter.Gain(), 0.25f);

    std::vector<float> quiet(125, 0.1f);  // half the release
    limiter.Process(quiet);
    EXPECT_GT(limiter.Gain(), 0.8f);
    EXPECT_LT(limiter.Gain(), 0.99f);
    EXPECT_LT(quiet.front(), quiet.back());  // rising, step by step
    std::vector<float> more(250, 0.1f);
    limiter.Process(more);
    EXPECT_GT(limiter.Gain(), 0.999f);
}

TEST(LimiterTest, SamplesThatAreNotNumbersBecomeSilence) {
    Limiter limiter(2, kRate);
    std::vector<float> samples = {std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                  std::numeric_limits<float>::infinity(), -0.5f};
    limiter.Process(samples);
    EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.5f, 0.0f, -0.5f}));
}

}  // namespace
}  // namespace nl
