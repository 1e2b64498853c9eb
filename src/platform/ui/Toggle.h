#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/UiEvent.h"

namespace nl {

class SceneObject;
class ToggleGroup;

// An on/off switch. `graphic` (the check mark) is shown exactly while the toggle is on.
class Toggle : public Component {
public:
    bool isOn = false;  // read freely; change through SetIsOn so the group and listeners follow
    bool interactable = true;
    Ref<SceneObject> graphic;
    UiEvent<bool> onValueChanged;

    // Sets the value; listeners hear of a change when `notify` is set. In a group that
    // does not allow switching off, the toggle that is on cannot be turned off (turn
    // another one on instead); turning one on turns the others of its group off first.
    void SetIsOn(bool value, bool notify = true);
    // A tap: flips the value when interactable, enabled and active; true if it changed.
    bool Click();

    // Joins `newGroup` (nullptr: none). A toggle that joins while on turns the others off.
    void SetGroup(ToggleGroup* newGroup);
    ToggleGroup* Group() const { return group_.Get(); }

    void OnEnable() override;
    void OnDestroy() override;

private:
    friend class ToggleGroup;
    void Apply(bool value, bool notify);

    Ref<ToggleGroup> group_;
};

// Makes its toggles act like radio buttons: at most one is on at a time, and unless
// `allowSwitchOff` is set, the one that is on stays on until another is chosen.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;

    // The live members, in the order they joined.
    std::vector<Toggle*> Toggles() const;
    bool AnyTogglesOn() const;
    // Turns every member off (listeners notified), whatever `allowSwitchOff` says.
    void SetAllTogglesOff(bool notify = true);

private:
    friend class Toggle;
    void Add(Toggle* toggle);
    void Remove(Toggle* toggle);
    // Turns off every member except `keep`.
    void TurnOthersOff(Toggle* keep, bool notify);

    std::vector<Ref<Toggle>> members_;
};

}  // namespace nl
