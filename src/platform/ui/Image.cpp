/*
 * Stores fill and alpha values after clamping them.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace nl {
namespace {

float Clamp01(float v) {
    // NaN is tested first because std::clamp would return it unchanged.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void Image::SetFillAmount(float amount) {
    fillAmount = Clamp01(amount);
}

void Image::SetAlpha(float alpha) {
    color.a = Clamp01(alpha);
}

}  // namespace nl
