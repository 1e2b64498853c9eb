#pragma once

namespace nl {

// Easing curves of tweens; OutQuad is the default.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InSine,
    OutSine,
    InOutSine,
    InBounce,
    OutBounce,
    InOutBounce
};

// Maps linear progress t in [0, 1] to eased progress (0 → 0, 1 → 1).
double ApplyEase(Ease ease, double t);

}  // namespace nl
