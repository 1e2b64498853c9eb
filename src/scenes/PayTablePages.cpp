#include "scenes/PayTablePages.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/GridLayout.h"

namespace nl {

namespace {

void Place(SceneObject* o, Vector3 position, Vector2 size) {
    if (!o) {
        return;
    }
    o->localPosition = position;
    if (UiRect* r = o->GetComponent<UiRect>()) {
        r->size = size;
    }
}

void Style(SceneObject* o, int size, Text::Align align, Color color) {
    if (Text* t = o ? o->GetComponent<Text>() : nullptr) {
        t->fontSize = size;
        t->align = align;
        t->color = color;
    }
}

}  // namespace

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
    ShapeEntries();
}

void PayTablePages::OnEnable() {
    ShowPage(page);
}

void PayTablePages::OnAfterUpdate() {
    ShapeEntries();
}

void PayTablePages::ShapeEntries() {
    if (Image* other = otherSymbol.Get()) {
        const bool shown = other->sprite != nullptr;
        if (other->Obj().ActiveSelf() != shown) {
            other->Obj().SetActive(shown);
        }
    }
    SceneObject* shown = pages[static_cast<size_t>(page)].Get();
    if (!shown) {
        return;
    }
    for (const auto& child : shown->Children()) {
        SceneObject* entry = child.get();
        if (!entry->ActiveSelf()) {
            continue;
        }
        // Pays: the picture on the left, the counts and their pays in two columns beside it.
        if (entry->Find("Value")) {
            Place(entry->Find("Sprite"), {-30, 0, 0}, {56, 56});
            Place(entry->Find("Label"), {14, 0, 0}, {28, 70});
            Place(entry->Find("Value"), {42, 0, 0}, {32, 70});
            Style(entry->Find("Label"), 14, Text::Align::Right, {0.8f, 0.75f, 1.0f, 1});
            Style(entry->Find("Value"), 14, Text::Align::Left, {1.0f, 0.85f, 0.3f, 1});
        }
        // Paylines: the 15 dots of each entry on a 5 x 3 grid.
        if (SceneObject* grid = entry->Find("Grid")) {
            GridLayout* layout = grid->GetComponent<GridLayout>();
            if (!layout) {
                layout = grid->AddComponent<GridLayout>();
                layout->columns = 5;
                layout->spacing = {16, 16};
            }
            layout->Arrange();
        }
        // Bonus symbols and rules: the picture beside or above its description.
        if (SceneObject* description = entry->Find("Description")) {
            const bool rule = entry->GetComponent<UiRect>() && entry->GetComponent<UiRect>()->size.y > 150;
            if (rule) {
                Place(entry->Find("Sprite"), {0, 40, 0}, {180, 140});
                Place(description, {0, -80, 0}, {560, 60});
            } else {
                Place(entry->Find("Sprite"), {-250, 0, 0}, {64, 64});
                Place(description, {40, 0, 0}, {500, 64});
                Style(description, 16, Text::Align::Left, {0.95f, 0.92f, 1.0f, 1});
            }
        }
    }
    if (GridLayout* layout = shown->GetComponent<GridLayout>()) {
        layout->Arrange();
    }
}

}  // namespace nl
