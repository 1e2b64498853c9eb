#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/audio/Limiter.h"

namespace nl {
namespace {

constexpr int kRate = 1000;           // frames per second: a release of 0.25 s is 250 frames
constexpr float kLookAhead = 0.010f;  // 10 frames

float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

// Below the ceiling the sound comes out as it went in, only the look-ahead later.
TEST(LimiterTest, QuietSoundPassesUntouchedOnlyDelayed) {
    Limiter limiter(2, kRate, 0.89f, 0.25f, kLookAhead);
    const size_t delay = limiter.LatencyFrames();
    ASSERT_EQ(delay, 10u);
    std::vector<float> samples;
    for (int i = 0; i < 200; ++i) {
        samples.push_back(0.8f * std::sin(static_cast<float>(i) * 0.3f));
        samples.push_back(-0.5f * std::sin(static_cast<float>(i) * 0.3f));
    }
    const std::vector<float> before = samples;
    // In two calls: the delay carries over from one to the next.
    limiter.Process(std::span<float>(samples).first(150));
    limiter.Process(std::span<float>(samples).subspan(150));
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i], i < 2 * delay ? 0.0f : before[i - 2 * delay]) << i;
    }
    EXPECT_EQ(limiter.Gain(), 1.0f);
}

// Several full-scale sounds summed: every sample ends at or under the ceiling, and both
// channels of a frame are scaled alike, so the stereo picture stays.
TEST(LimiterTest, ASumOfLoudSoundsNeverPassesTheCeiling) {
    for (const float lookAhead : {0.0f, kLookAhead}) {
        SCOPED_TRACE(lookAhead);
        Limiter limiter(2, kRate, 0.9f, 0.25f, lookAhead);
        std::vector<float> samples;
        for (int i = 0; i < 2000; ++i) {
            const float voices = 1.0f + static_cast<float>(i % 7);  // up to seven sounds at once
            samples.push_back(voices * std::sin(static_cast<float>(i) * 0.21f));
            samples.push_back(0.5f * voices * std::sin(static_cast<float>(i) * 0.21f));
        }
        limiter.Process(samples);
        EXPECT_LE(Peak(samples), 0.9f);
        for (size_t f = 0; f < samples.size(); f += 2) {
            if (std::fabs(samples[f]) > 1e-3f) {
                EXPECT_NEAR(samples[f + 1] / samples[f], 0.5f, 1e-4f) << "frame " << f / 2;
            }
        }
    }
}

// A lone peak: the gain glides down over the look-ahead before it (small steps, no jump), meets
// it at exactly the ceiling, and comes back smoothly over the release, not at once and not never.
TEST(LimiterTest, TheGainGlidesDownBeforeAPeakAndRecoversAfterIt) {
    Limiter limiter(1, kRate, 0.5f, 0.25f, kLookAhead);
    std::vector<float> samples(40, 0.2f);
    samples[20] = 2.0f;  // needs a gain of 0.25
    limiter.Process(samples);
    const size_t delay = limiter.LatencyFrames();
    EXPECT_FLOAT_EQ(samples[20 + delay], 0.5f);
    float previous = 1;
    for (size_t i = 20; i < 20 + delay; ++i) {  // the frames before the peak, as they come out
        const float gain = samples[i] / 0.2f;
        EXPECT_LT(gain, previous);
        EXPECT_LT(previous - gain, 0.2f) << "a jump at frame " << i - delay;
        previous = gain;
    }

    std::vector<float> quiet(125, 0.1f);  // half the release
    limiter.Process(quiet);
    EXPECT_GT(limiter.Gain(), 0.8f);
    EXPECT_LT(limiter.Gain(), 0.99f);
    EXPECT_LT(quiet[delay + 10], quiet.back());  // rising, step by step
    std::vector<float> more(250, 0.1f);
    limiter.Process(more);
    EXPECT_GT(limiter.Gain(), 0.999f);
}

TEST(LimiterTest, SamplesThatAreNotNumbersBecomeSilence) {
    Limiter limiter(2, kRate, 0.89f, 0.25f, 0.0f);  // no look-ahead: what comes out is what went in
    std::vector<float> samples = {std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                  std::numeric_limits<float>::infinity(), -0.5f};
    limiter.Process(samples);
    EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.5f, 0.0f, -0.5f}));
}

}  // namespace
}  // namespace nl
