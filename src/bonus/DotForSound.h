#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"

namespace nl {

class CoinWheel;

// A pin on the rim of the coin wheel: it ticks when it passes the pointer.
class DotForSound : public Component {
public:
    Ref<CoinWheel> wheel;    // its wheel, which sets it; ticks when the pin passes the pointer
    Ref<Image> pointSprite;  // its own image when not set

    void OnCreate() override;
    // The pin has passed the pointer.
    void PointerTouched();
};

}  // namespace nl
