/*
 * Copies one rule's picture and text from the current pay table into its page, which stays
 * unchanged without a table or for an index out of range.
 */
#include "content/ItemRule.h"

#include "content/PayTable.h"

namespace nl {

void ItemRule::UpdateData(int index) {
    PayTable* table = PayTable::Instance;
    if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->settingRules.size()) {
        return;
    }
    const SettingRule& rule = table->settingRules[static_cast<size_t>(index)];
    if (Image* image = sprite.Get()) {
        image->sprite = rule.sprite;
    }
    if (Text* text = description.Get()) {
        text->SetText(rule.description);
    }
}

}  // namespace nl
