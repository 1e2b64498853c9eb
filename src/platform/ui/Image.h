#pragma once

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// A picture on the canvas, drawn into its object's UiRect, tinted by `color`. A filled
// image shows only the part `fillAmount` of itself: from the left (Horizontal), from the
// bottom (Vertical) or clockwise from the top (Radial360).
class Image : public Component {
public:
    enum class FillMethod { None, Horizontal, Vertical, Radial360 };

    SpritePtr sprite;
    Color color;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;  // 0..1; set through SetFillAmount
    bool preserveAspect = false;

    // Clamps to 0..1 (a value that is not a number counts as 0).
    void SetFillAmount(float amount);
    // Sets the tint's alpha, clamped to 0..1.
    void SetAlpha(float alpha);
    void SetSprite(SpritePtr value) { sprite = std::move(value); }
};

}  // namespace nl
