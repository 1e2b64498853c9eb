/*
 * Computes easing curves as stateless formulas. ApplyEase pins both ends first, and the bounce
 * cases all derive from one helper by mirroring or halving it.
 */
#include "platform/core/Ease.h"

#include <cmath>
#include <numbers>

namespace nl {
namespace {

// Four parabolas of equal steepness; each shift centres one, and its constant is the height of its
// low point. The first ends at 1, since 2.75 squared is 7.5625.
double OutBounce(double t) {
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1.0 / d) {
        return n * t * t;
    }
    if (t < 2.0 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

}  // namespace

double ApplyEase(Ease ease, double t) {
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= 1.0) {
        return 1.0;
    }
    constexpr double pi = std::numbers::pi;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2.0 - t);
        case Ease::InOutQuad:
            // Both halves meet at t = 0.5, where each formula gives 0.5.
            return t < 0.5 ? 2.0 * t * t : -1.0 + (4.0 - 2.0 * t) * t;
        case Ease::InSine:
            return 1.0 - std::cos(t * pi / 2.0);
        case Ease::OutSine:
            return std::sin(t * pi / 2.0);
        case Ease::InOutSine:
            return -0.5 * (std::cos(pi * t) - 1.0);
        case Ease::InBounce:
            return 1.0 - OutBounce(1.0 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5 ? (1.0 - OutBounce(1.0 - 2.0 * t)) * 0.5 : (1.0 + OutBounce(2.0 * t - 1.0)) * 0.5;
    }
    // Reached for a value outside the enumerators, which then eases linearly.
    return t;
}

}  // namespace nl
