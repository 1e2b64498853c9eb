/*
 * Stores a segment's index, which a pointer entering the segment later reports to its wheel.
 */
#include "bonus/WheelPart.h"

#include <string>

#include "bonus/CoinWheel.h"

namespace nl {

void WheelPart::UpdateData(int index, int prize) {
    index_ = index;
    if (Text* text = valueText.Get()) {
        text->SetText(std::to_string(prize));
    }
}

void WheelPart::PointerEntered() {
    if (CoinWheel* w = wheel.Get()) {
        // Until UpdateData has run, this reports index 0.
        w->SetSelectedReward(index_);
    }
}

}  // namespace nl
