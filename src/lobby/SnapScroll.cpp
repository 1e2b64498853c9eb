/*
 * Snaps a list to the item nearest a centre point and animates item sizes. SpawnData must run
 * first, since OnUpdate does nothing until it sets enable_; AddItem then fills lstObj_ and
 * distance_ in step, so one index serves both. Each update measures, selects and scales, and moves
 * the content only with the pointer up. The styleList axis picks the coordinate that is measured
 * and moved.
 */
#include "lobby/SnapScroll.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

float Clamp01(float t) {
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

}  // namespace

void SnapScroll::SpawnData(int /*countPawn*/) {
    enable_ = false;
    for (size_t i = 1; i < lstObj_.size(); ++i) {
        if (SceneObject* o = lstObj_[i].Get()) {
            Destroy(o);
        }
    }
    rectPanel_ = GetObject()->GetComponent<ScrollView>();
    if (ScrollView* view = rectPanel_.Get()) {
        view->vertical = styleList == StyleList::Vertical;
        view->horizontal = styleList == StyleList::Horizontal;
        scrollPanel_ = view->content;
    }
    // Cleared only after the loop above has used the references; the first item leaves the list
    // but is not destroyed.
    lstObj_.clear();
    isEnable_ = false;
    distance_.assign(lstObj_.size(), 0.0f);
    float itemSize = 0;
    if (SceneObject* spawn = itemSpawn.Get()) {
        if (const UiRect* rect = spawn->GetComponent<UiRect>()) {
            itemSize = styleList == StyleList::Vertical ? rect->size.y : rect->size.x;
        }
    }
    // The pitch is a whole number of units: spacing 50 and an item 120.7 long give 170. Without a
    // template it is the spacing alone.
    bttnDistance_ = spacing + static_cast<int>(std::trunc(itemSize));
    enable_ = true;
}

void SnapScroll::AddItem(SceneObject* item) {
    lstObj_.push_back(item);
    distance_.push_back(0.0f);
}

void SnapScroll::OnUpdate() {
    if (!enable_) {
        return;
    }
    SceneObject* frame = centerFrame.Get();
    const float centre = frame != nullptr ? Axis(frame->WorldPosition()) : Axis(GetObject()->WorldPosition());
    for (size_t i = 0; i < lstObj_.size(); ++i) {
        SceneObject* item = lstObj_[i].Get();
        if (item == nullptr) {
            return;  // an item went away: this frame's work ends here
        }
        distance_[i] = std::fabs(centre - Axis(item->WorldPosition()));
    }
    minDistance_ = distance_.empty() ? 0.0f : *std::min_element(distance_.begin(), distance_.end());
    const float dt = static_cast<float>(Time::DeltaTime());
    for (size_t i = 0; i < distance_.size(); ++i) {
        // The exact comparison works because the minimum is copied from this same vector. On a tie
        // each tied item gets its own ScaleStep call, and the last index stays selected.
        if (distance_[i] == minDistance_) {
            minButtonNum_ = Selected = static_cast<int>(i);
            ScaleStep(static_cast<int>(i), dt);
        }
    }
    if (Input::Instance().PointerHeld()) {
        return;  // a drag is in progress
    }
    SceneObject* content = scrollPanel_.Get();
    if (content == nullptr) {
        return;
    }
    // Item 2 at a pitch of 170 pulls the content to y = 340 in a vertical list, or x = -340 in a
    // horizontal one.
    const float pitch = static_cast<float>(bttnDistance_ * minButtonNum_);
    const float t = Clamp01(dt * 5.0f);
    if (styleList == StyleList::Vertical) {
        content->localPosition.y = Lerp(content->localPosition.y, pitch, t);
    } else {
        content->localPosition.x = Lerp(content->localPosition.x, -pitch, t);
    }
}

void SnapScroll::ScaleStep(int k, float dt) {
    const float t = dt * 0.5f;
    for (size_t i = 0; i < lstObj_.size(); ++i) {
        SceneObject* item = lstObj_[i].Get();
        if (item == nullptr) {
            continue;
        }
        Vector3& current = item->localScale;
        const Vector3 step{Lerp(scale.x, current.x, t), Lerp(scale.y, current.y, t),
                           Lerp(scale.z, current.z, t)};
        // x decides for all three axes, and the limit is tested before the step, so a size can
        // pass 1 or 0.85 by one step. From 1 with dt 0.02 and the default base, t is 0.01 and the
        // step about 0.0184.
        const float s = current.x;
        if (static_cast<int>(i) == k && s <= 1.0f) {
            current = {current.x + step.x, current.y + step.y, current.z + step.z};
        } else if (static_cast<int>(i) != k && s >= 0.85f) {
            current = {current.x - step.x, current.y - step.y, current.z - step.z};
        }
    }
}

}  // namespace nl
