#include "platform/ui/Button.h"

namespace nl {

bool Button::Click() {
    if (!Accepts()) {
        return false;
    }
    onClick.Invoke();
    return true;
}

bool Button::PointerDown() {
    if (!Accepts()) {
        return false;
    }
    pressed = true;
    onPointerDown.Invoke();
    return true;
}

bool Button::PointerUp() {
    if (!pressed) {
        return false;
    }
    pressed = false;
    onPointerUp.Invoke();
    return true;
}

// A hidden or disabled button cannot be held; its press ends without a release.
void Button::OnDisable() {
    pressed = false;
}

}  // namespace nl
