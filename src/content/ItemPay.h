#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// One entry of the pays list: a symbol's picture, the match counts it pays for and the pays.
class ItemPay : public Component {
public:
    Ref<Image> sprite;
    Ref<Text> label;  // "3:", "4:", "5:" on their own lines
    Ref<Text> value;  // the pays, in line bets, on the same lines

    // Fills the entry from symbol `index` of the pay table.
    void UpdateData(int index);

    // A symbol that pays nothing (scatter, bonus, "other") keeps its entry hidden.
    void OnEnable() override;
};

}  // namespace nl
