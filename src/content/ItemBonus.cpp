#include "content/ItemBonus.h"

#include "content/PayTable.h"

namespace nl {

void ItemBonus::UpdateData(int index) {
    PayTable* table = PayTable::Instance;
    if (table == nullptr || index < 0 || static_cast<size_t>(index) >= table->settingBonus.size()) {
        return;
    }
    const SettingBonus& entry = table->settingBonus[static_cast<size_t>(index)];
    // The picture is that of the first symbol of this kind; a kind the game does not use
    // keeps the picture the entry was made with.
    for (const SettingPay& symbol : table->settingPays) {
        if (symbol.tyleStyle == entry.tyleStyle) {
            if (Image* image = sprite.Get()) {
                image->sprite = table->GetAvatar(symbol.Name);
            }
            break;
        }
    }
    if (Text* text = description.Get()) {
        text->SetText(entry.description);
    }
}

}  // namespace nl
