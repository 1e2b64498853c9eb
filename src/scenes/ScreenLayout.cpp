// Moves a scene's elements between its landscape and portrait layouts as the canvas changes
// shape.
#include "scenes/ScreenLayout.h"

#include <algorithm>
#include <utility>

#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiRect.h"

namespace nl {

// Climbs until the parent of `top` has no parent of its own, so it stops one level below the
// tree's topmost object: from a label in a panel on a canvas under the scene's root it reaches the
// canvas. Every element of one canvas therefore shares one layout.
ScreenLayout& ScreenLayout::Of(SceneObject& inTree) {
    SceneObject* top = &inTree;
    while (top->Parent() && top->Parent()->Parent()) {
        top = top->Parent();
    }
    if (ScreenLayout* layout = top->GetComponent<ScreenLayout>()) {
        return *layout;
    }
    return *top->AddComponent<ScreenLayout>();
}

// The first call for an element records its position, scale and box as its landscape layout, so
// build it completely before registering it; later calls return the same entry unchanged. The
// reference lasts only until another entry is added, since the vector may move.
ScreenLayout::Entry& ScreenLayout::EntryFor(SceneObject* element) {
    for (Entry& e : entries_) {
        if (e.element == element) {
            return e;
        }
    }
    Entry e;
    e.element = element;
    e.position = element->localPosition;
    e.scale = element->localScale;
    if (const UiRect* box = element->GetComponent<UiRect>()) {
        e.size = box->size;
    }
    return entries_.emplace_back(std::move(e));
}

bool ScreenLayout::Has(const SceneObject* element) const {
    for (const Entry& e : entries_) {
        if (e.element.Get() == element) {
            return true;
        }
    }
    return false;
}

void ScreenLayout::FindPopups() {
    popupsFound_ = true;
    std::vector<SceneObject*> holders = {&Obj()};
    for (const Entry& e : entries_) {
        if (SceneObject* o = e.element.Get(); o && e.fill && o != &Obj()) {
            holders.push_back(o);
        }
    }
    // Collected first and registered afterwards, because Popup adds to `entries_`, which Has
    // searches during the walk.
    std::vector<SceneObject*> popups;
    for (SceneObject* holder : holders) {
        for (const auto& child : holder->Children()) {
            const UiRect* box = child->GetComponent<UiRect>();
            if (box && child->GetComponent<Animator>() && !Has(child.get()) && box->size.x > 0 &&
                box->size.y > 0) {
                popups.push_back(child.get());
            }
        }
    }
    for (SceneObject* popup : popups) {
        Popup(popup);
    }
}

void ScreenLayout::Popup(SceneObject* panel) {
    const UiRect* box = panel ? panel->GetComponent<UiRect>() : nullptr;
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones; both sizes are divisors below.
    if (!box || !(box->size.x > 0) || !(box->size.y > 0)) {
        return;
    }
    const Vector2 at{panel->localPosition.x, panel->localPosition.y};
    const Vector2 size = box->size;
    Portrait(panel, [at, size](Vector2 canvas) {
        // A 460 by 340 panel on a 720 by 1280 canvas gets min(696 / 460, 1152 / 340), about 1.51.
        // The lower bound of 1 means a panel wider than the canvas is not shrunk.
        const float scale =
            std::clamp(std::min((canvas.x - 24) / size.x, canvas.y * 0.9f / size.y), 1.0f, 2.0f);
        return Placement{.at = at, .scale = scale};
    });
}

void ScreenLayout::Portrait(SceneObject* element, Placement placement) {
    Portrait(element, [placement](Vector2) { return placement; });
}

void ScreenLayout::Portrait(SceneObject* element, std::function<Placement(Vector2 canvas)> placement) {
    if (element) {
        EntryFor(element).portrait = std::move(placement);
    }
}

void ScreenLayout::Fill(SceneObject* element) {
    if (element) {
        EntryFor(element).fill = true;
    }
}

void ScreenLayout::FillWidth(SceneObject* element) {
    if (element) {
        EntryFor(element).fillWidth = true;
    }
}

void ScreenLayout::OnShape(std::function<void(Vector2 canvas)> place) {
    shapers_.push_back(std::move(place));
}

Vector2 ScreenLayout::Shown() {
    return Input::Instance().Viewport().canvas;
}

void ScreenLayout::Apply(Vector2 canvas) {
    applied_ = canvas;
    // The search runs once, on the first Apply, and before the loop because it adds entries. A
    // panel created later has to be named through Popup.
    if (!popupsFound_) {
        FindPopups();
    }
    // A square canvas counts as landscape.
    const bool portrait = canvas.y > canvas.x;
    for (const Entry& e : entries_) {
        SceneObject* o = e.element.Get();
        if (!o) {
            continue;
        }
        UiRect* box = o->GetComponent<UiRect>();
        // Fill wins over everything else in the entry: position, scale and any portrait placement
        // are left alone.
        if (e.fill) {
            if (box) {
                box->size = canvas;
            }
            continue;
        }
        // Starts from the recorded landscape values each time, so turning back from portrait
        // restores them and nothing accumulates.
        Vector3 position = e.position;
        Vector3 scale = e.scale;
        std::optional<Vector2> size = e.size;
        bool scaled = false;
        if (portrait && e.portrait) {
            const Placement p = e.portrait(canvas);
            // Half the height, signed, because y is measured from the centre: on a 1280 high
            // canvas, 62 from the bottom gives -640 + 62 = -578.
            const float edge = p.from == Placement::From::Top      ? canvas.y * 0.5f
                               : p.from == Placement::From::Bottom ? -canvas.y * 0.5f
                                                                   : 0.0f;
            position = {p.at.x, edge + p.at.y, e.position.z};
            scale = {p.scale, p.scale, 1};
            scaled = p.scale != 1.0f;
            if (p.size) {
                size = p.size;
            }
        }
        o->localPosition = position;
        o->localScale = scale;
        if (box && size) {
            box->size = *size;
            if (e.fillWidth) {
                // The box is drawn multiplied by its scale, so it is divided out here: at scale
                // 2.4 a 720 wide canvas needs a box of 300.
                box->size.x = canvas.x / scale.x;
            }
        }
        // Texts grow with an element enlarged here, and keep their own size otherwise (an
        // element without a box marks the boxes it holds).
        if (box) {
            box->scaleText = scaled;
        } else {
            for (const auto& child : o->Children()) {
                if (UiRect* inner = child->GetComponent<UiRect>()) {
                    inner->scaleText = scaled;
                }
            }
        }
    }
    // Run last, so these functions see elements already in place.
    for (const auto& place : shapers_) {
        place(canvas);
    }
}

void ScreenLayout::OnAfterUpdate() {
    const Vector2 canvas = Shown();
    // Placements are recomputed only when the size differs from the last one applied; an entry or
    // function added in between waits for the next Apply.
    if (canvas.x != applied_.x || canvas.y != applied_.y) {
        Apply(canvas);
    }
}

}  // namespace nl
