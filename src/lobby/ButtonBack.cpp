/*
 * Polls the back key on update and runs one action per press, `onBack` taking precedence over
 * quitting.
 */
#include "lobby/ButtonBack.h"

#include "platform/system/Device.h"
#include "platform/ui/Input.h"

namespace nl {

void ButtonBack::OnUpdate() {
    if (!Input::GetKeyDown(Input::Key::Escape) || Input::Instance().FocusedField()) {
        return;
    }
    if (onBack) {
        onBack();
    } else {
        Device::Quit();
    }
}

}  // namespace nl
