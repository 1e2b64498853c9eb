/*
 * Fills a store entry's texts and icon from the purchaser's catalogue, and on a click starts a
 * purchase or, for a free entry, a rewarded video. Entries join a shared list when created and
 * leave it when destroyed. UpdateData is reached both from the entry's own polling routine and
 * from RefreshAll, in either order; running it twice just sets the same fields again.
 */
#include "store/ItemIAP.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/core/Bind.h"
#include "platform/system/Device.h"
#include "store/AdController.h"
#include "store/Purchaser.h"

namespace nl {

namespace {
std::vector<Ref<ItemIAP>>& LiveItems() {
    static std::vector<Ref<ItemIAP>> items;
    return items;
}
}  // namespace

void ItemIAP::OnCreate() {
    LiveItems().push_back(this);
}

void ItemIAP::OnDestroy() {
    auto& items = LiveItems();
    // Also sweeps out references whose entry is already gone.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [this](const Ref<ItemIAP>& r) { return !r || r.Get() == this; }),
                items.end());
}

// An entry still at index -1 does not wait; it stays unfilled until UpdateData gives it an index.
void ItemIAP::OnFirstActive() {
    if (index >= 0) {
        StartRoutine(WaitForStore());
    }
}

Routine ItemIAP::WaitForStore() {
    while (!Purchaser::Instance || !Purchaser::Instance->IsInitialized()) {
        co_await Wait(0.1);
    }
    UpdateData(index);
}

void ItemIAP::RefreshAll() {
    // Walks a copy, so an entry joining or leaving the list meanwhile cannot invalidate the loop.
    const std::vector<Ref<ItemIAP>> items = LiveItems();
    for (const Ref<ItemIAP>& r : items) {
        if (ItemIAP* item = r.Get(); item && item->index >= 0) {
            item->UpdateData(item->index);
        }
    }
}

void ItemIAP::UpdateData(int i) {
    // Kept even when the catalogue is too short for it, so a later RefreshAll can fill the entry
    // once the catalogue is there.
    index = i;
    const std::vector<ProductInfo>& catalogue = Purchaser::Catalogue();
    if (i < 0 || static_cast<size_t>(i) >= catalogue.size()) {
        return;
    }
    const ProductInfo& entry = catalogue[static_cast<size_t>(i)];
    if (Text* text = modification.Get()) {
        text->SetText(entry.Description);
    }
    if (Text* text = price.Get()) {
        if (entry.ID.empty()) {
            text->SetText("FREE");
        } else {
            std::string shown = Purchaser::Instance ? Purchaser::Instance->LocalizedPrice(entry.ID) : "";
            if (shown.empty()) {
                // The single-precision price in its shortest form: 0.99 shows as "$0.99".
                char digits[32];
                const auto end = std::to_chars(digits, digits + sizeof digits, entry.Price).ptr;
                // std::to_chars writes no terminating zero, so the string is built from the range
                // up to `end`.
                shown = "$" + std::string(digits, end);
            }
            text->SetText(shown);
        }
    }
    if (Image* icon = Icon.Get(); icon && entry.Sprite) {
        icon->sprite = entry.Sprite;
    }
}

void ItemIAP::OnClick() {
    const std::vector<ProductInfo>& catalogue = Purchaser::Catalogue();
    if (index < 0 || static_cast<size_t>(index) >= catalogue.size()) {
        return;
    }
    const ProductInfo& entry = catalogue[static_cast<size_t>(index)];
    if (!entry.ID.empty()) {
        if (Purchaser::Instance) {
            Purchaser::Instance->BuyProductID(entry.ID);
        }
        // A paid entry stops here even without a purchaser, so it never falls through to the
        // video.
        return;
    }
    // A free entry: a rewarded video whose answer only ends this entry's waiting.
    if ((Device::IsPhone() || Device::IsTablet()) && AdController::Instance) {
        AdController::Instance->ShowReward(
            Bind(this, [](ItemIAP& item, bool st) { item.OnVideoClosed(st, ""); }));
    }
}

// Stops WaitForStore if it is still polling. Both arguments are ignored, so watching to the end or
// not makes no difference here.
void ItemIAP::OnVideoClosed(bool /*obj*/, const std::string& /*mes*/) {
    StopAllRoutines();
}

}  // namespace nl
