/*
 * Shows one symbol's picture and its pays as two texts whose lines match, and hides the entry when
 * it is enabled with both texts empty.
 */
#include "content/ItemPay.h"

#include <string>

#include "content/PayTable.h"
#include "platform/core/SceneObject.h"

namespace nl {

void ItemPay::UpdateData(int index) {
    PayTable* table = PayTable::Instance;
    if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->settingPays.size()) {
        return;
    }
    if (Image* image = sprite.Get()) {
        image->sprite = table->GetAvatar(index);
    }
    const SettingPay& symbol = table->settingPays[static_cast<size_t>(index)];
    std::string counts;
    std::string pays;
    if (symbol.hasPays) {
        // Position i stands for i + 1 matches: pays of 0, 0, 5, 20, 100 give "3:", "4:", "5:"
        // beside 5, 20, 100.
        for (size_t i = 0; i < symbol.tylePay.size(); ++i) {
            if (symbol.tylePay[i] > 0) {
                counts += std::to_string(i + 1) + ":\n";
                pays += std::to_string(symbol.tylePay[i]) + "\n";
            }
        }
    }
    if (Text* text = label.Get()) {
        text->SetText(counts);
    }
    if (Text* text = value.Get()) {
        text->SetText(pays);
    }
}

// The texts must be filled before this runs, since UpdateData does not show a hidden entry again.
void ItemPay::OnEnable() {
    const bool hasLabel = label && !label->text.empty();
    const bool hasValue = value && !value->text.empty();
    if (!hasLabel && !hasValue) {
        GetObject()->SetActive(false);
    }
}

}  // namespace nl
