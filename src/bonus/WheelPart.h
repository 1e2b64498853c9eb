#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

class CoinWheel;
class DotForSound;

// One segment of the coin wheel: its picture, its prize text and its position on the wheel.
class WheelPart : public Component {
public:
    Ref<CoinWheel> wheel;  // its wheel, which sets it; told when the pointer comes over
    Ref<Image> spRend;
    Ref<Text> valueText;
    std::vector<Ref<DotForSound>> pointCollider;

    // Takes the segment's position and shows its prize as a plain integer.
    void UpdateData(int index, int prize);
    // The pointer has come over this segment.
    void PointerEntered();
    int Index() const { return index_; }

private:
    int index_ = 0;
};

}  // namespace nl
