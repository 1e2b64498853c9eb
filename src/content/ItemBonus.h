#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// One entry of the bonus list: a special symbol's picture and what its bonus does.
class ItemBonus : public Component {
public:
    Ref<Image> sprite;
    Ref<Text> description;

    // Fills the entry from bonus binding `index` of the pay table.
    void UpdateData(int index);
};

}  // namespace nl
