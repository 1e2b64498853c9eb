#pragma once

#include <cstddef>
#include <functional>

#include "platform/core/Component.h"
#include "platform/ui/UiEvent.h"

namespace nl {

// A pressable control. A press is reported as PointerDown, then PointerUp, then Click
// (the input layer sends the click when the release lands on the button).
class Button : public Component {
public:
    bool interactable = true;
    // A button that does not take input draws at half brightness, its caption too; off for
    // one whose face shows something to read while it waits (an egg showing its prize).
    bool dimWhenOff = true;
    bool pressed = false;  // held down now: the pressed look
    UiEvent<> onClick;
    UiEvent<> onPointerDown;
    UiEvent<> onPointerUp;

    void AddListener(std::function<void()> listener) { onClick.AddListener(std::move(listener)); }
    void RemoveAllListeners() { onClick.RemoveAllListeners(); }
    size_t ListenerCount() const { return onClick.ListenerCount(); }

    // Whether the button takes input now: interactable, enabled and active.
    bool Accepts() const { return interactable && IsActiveAndEnabled(); }
    // Runs the click listeners in order when the button accepts input; true if they ran.
    bool Click();
    // Presses the button when it accepts input; true if it did.
    bool PointerDown();
    // Ends a press. It is reported even if the button stopped accepting input during the
    // press, so whatever the press started (a hold timer) can always be cancelled.
    bool PointerUp();

    void OnDisable() override;
};

}  // namespace nl
