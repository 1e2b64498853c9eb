#include "scenes/PayTablePages.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"

namespace nl {

void PayTablePages::ShowPage(int index) {
    page = std::clamp(index, 0, kPages - 1);
    for (int i = 0; i < kPages; ++i) {
        if (SceneObject* p = pages[static_cast<size_t>(i)].Get()) {
            if (p->ActiveSelf() != (i == page)) {
                p->SetActive(i == page);
            }
        }
        if (Image* tab = tabs[static_cast<size_t>(i)].Get()) {
            tab->color = i == page ? tabChosenColor : tabColor;
        }
    }
    ShowOtherSymbol();
}

void PayTablePages::OnEnable() {
    ShowPage(page);
}

void PayTablePages::OnAfterUpdate() {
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
