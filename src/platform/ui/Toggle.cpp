/*
 * Keeps a toggle's value, its graphic and its group in agreement. Click goes through SetIsOn,
 * which lets the group's rule refuse a switch-off or has the group turn the others off, and then
 * Apply writes the value and notifies. The group calls Apply directly, so its own switch-offs are
 * not held back by allowSwitchOff.
 */
#include "platform/ui/Toggle.h"

#include <algorithm>

#include "platform/core/SceneObject.h"

namespace nl {

void Toggle::OnEnable() {
    if (SceneObject* g = graphic.Get()) {
        g->SetActive(isOn);
    }
}

void Toggle::OnDestroy() {
    SetGroup(nullptr);
}

void Toggle::Apply(bool value, bool notify) {
    if (SceneObject* g = graphic.Get()) {
        g->SetActive(value);
    }
    // The graphic is already refreshed above, so an unchanged value still repairs it but notifies
    // nobody.
    if (isOn == value) {
        return;
    }
    isOn = value;
    if (notify) {
        onValueChanged.Invoke(value);
    }
}

void Toggle::SetIsOn(bool value, bool notify) {
    ToggleGroup* g = group_.Get();
    if (value == isOn) {
        Apply(value, false);  // keeps the check mark in step with a value set directly
        return;
    }
    if (!value && g && !g->allowSwitchOff) {
        return;
    }
    if (value && g) {
        // The others go off first, so their listeners run while this toggle still reads off.
        g->TurnOthersOff(this, notify);
    }
    Apply(value, notify);
}

bool Toggle::Click() {
    if (!interactable || !IsActiveAndEnabled()) {
        return false;
    }
    const bool before = isOn;
    SetIsOn(!isOn);
    // SetIsOn may refuse the flip, so the result comes from comparing values.
    return isOn != before;
}

void Toggle::SetGroup(ToggleGroup* newGroup) {
    if (ToggleGroup* old = group_.Get()) {
        old->Remove(this);
    }
    group_ = newGroup;
    if (newGroup) {
        newGroup->Add(this);
        if (isOn) {
            newGroup->TurnOthersOff(this, true);
        }
    }
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> out;
    for (const auto& ref : members_) {
        if (Toggle* t = ref.Get()) {
            out.push_back(t);
        }
    }
    return out;
}

bool ToggleGroup::AnyTogglesOn() const {
    const auto all = Toggles();
    return std::any_of(all.begin(), all.end(), [](const Toggle* t) { return t->isOn; });
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    TurnOthersOff(nullptr, notify);
}

void ToggleGroup::Add(Toggle* toggle) {
    // Dropping the toggle's earlier entry prevents duplicates; joining again moves it to the end.
    std::erase_if(members_, [toggle](const Ref<Toggle>& r) { return !r || r.Get() == toggle; });
    members_.emplace_back(toggle);
}

void ToggleGroup::Remove(Toggle* toggle) {
    std::erase_if(members_, [toggle](const Ref<Toggle>& r) { return !r || r.Get() == toggle; });
}

void ToggleGroup::TurnOthersOff(Toggle* keep, bool notify) {
    for (Toggle* t : Toggles()) {
        if (t != keep && t->isOn) {
            t->Apply(false, notify);
        }
    }
}

}  // namespace nl
