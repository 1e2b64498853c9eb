#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

// One page of the rules list: a picture and its text.
class ItemRule : public Component {
public:
    Ref<Image> sprite;
    Ref<Text> description;

    // Fills the page from rule `index` of the pay table.
    void UpdateData(int index);
};

}  // namespace nl
