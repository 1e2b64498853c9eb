/*
 * Switches the pay-table panel between its pages and keeps the entries that need special handling
 * right. ShowPage is the one place that sets the page; it then refills the scatter entries and the
 * other-symbol picture, so both are correct as soon as a page appears. OnEnable replays the stored
 * page, and the picture is checked again after every update.
 */
#include "scenes/PayTablePages.h"

#include <algorithm>

#include "content/ItemPay.h"
#include "content/PayTable.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"

namespace nl {

void PayTablePages::ShowPage(int index) {
    // Out-of-range requests land on the nearest page: -1 opens page 0 and 7 opens page 3.
    page = std::clamp(index, 0, kPages - 1);
    for (int i = 0; i < kPages; ++i) {
        if (SceneObject* p = pages[static_cast<size_t>(i)].Get()) {
            if (p->ActiveSelf() != (i == page)) {
                p->SetActive(i == page);
            }
        }
        if (SceneObject* note = notes[static_cast<size_t>(i)].Get()) {
            if (note->ActiveSelf() != (i == page)) {
                note->SetActive(i == page);
            }
        }
        if (Image* tab = tabs[static_cast<size_t>(i)].Get()) {
            tab->color = i == page ? tabChosenColor : tabColor;
        }
    }
    // Runs on every page change, whichever page is chosen, because it writes to the entries of
    // page 0 directly.
    DescribeScatters();
    ShowOtherSymbol();
}

void PayTablePages::DescribeScatters() {
    const PayTable* table = payTable.Get();
    SceneObject* list = pages[0].Get();
    if (!table || !list || scatterCounts.empty()) {
        return;
    }
    // The list's first child is its hidden template; entry k + 1 shows symbol k.
    for (size_t k = 0; k < table->settingPays.size() && k + 1 < list->ChildCount(); ++k) {
        // The offset skips the template: symbol 0 is child 1. The loop's second bound stops early
        // when the list holds fewer entries than the table has symbols.
        SceneObject* entry = list->Child(k + 1);
        ItemPay* item = entry ? entry->GetComponent<ItemPay>() : nullptr;
        if (!item || table->settingPays[k].tyleStyle != SymbolKind::Scatter) {
            continue;
        }
        if (Text* counts = item->label.Get()) {
            counts->SetText(scatterCounts);
        }
        if (Text* value = item->value.Get()) {
            value->SetText(scatterPays);
        }
        if (!entry->ActiveSelf()) {
            entry->SetActive(true);
        }
    }
}

void PayTablePages::OnEnable() {
    ShowPage(page);
}

void PayTablePages::OnAfterUpdate() {
    // The picture can be set or cleared at any time, so its visibility follows the sprite here and
    // not only on a page change.
    ShowOtherSymbol();
}

void PayTablePages::ShowOtherSymbol() {
    if (Image* other = otherSymbol.Get()) {
        const bool shown = other->sprite != nullptr;
        if (other->Obj().ActiveSelf() != shown) {
            other->Obj().SetActive(shown);
        }
    }
}

}  // namespace nl
