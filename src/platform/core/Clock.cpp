#include "platform/core/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nl {
namespace {

// Rounded up, so that n frames never add up to less than n frame lengths.
int64_t FrameNanos(double fps) {
    return static_cast<int64_t>(std::ceil(1e9 / std::max(fps, 1e-3)));
}

}  // namespace

RealClock::RealClock(double framesPerSecond)
    : origin_(std::chrono::steady_clock::now()), frameLength_(FrameNanos(framesPerSecond)) {}

int64_t RealClock::Tick(int64_t, bool) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin_)
        .count();
}

void RealClock::SetFrameRate(double framesPerSecond) {
    frameLength_ = FrameNanos(framesPerSecond);
}

VirtualClock::VirtualClock(double framesPerSecond) : step_(FrameNanos(framesPerSecond)) {}

void VirtualClock::SetFrameRate(double framesPerSecond) {
    step_ = FrameNanos(framesPerSecond);
}

int64_t VirtualClock::Tick(int64_t nextDeadline, bool everyFrame) {
    if (first_) {
        // The first frame happens at time 0, so work made before it counts from 0.
        first_ = false;
        return now_;
    }
    if (fastForward_ && !everyFrame && nextDeadline != INT64_MAX) {
        now_ = std::max(nextDeadline, now_ + 1);
    } else {
        now_ += step_;
    }
    return now_;
}

}  // namespace nl
