/*
 * Passes the component's enable and disable calls to callbacks, skipping unset ones.
 */
#include "scenes/EnableHook.h"

namespace nl {

void EnableHook::OnEnable() {
    if (onEnable) {
        onEnable();
    }
}

void EnableHook::OnDisable() {
    if (onDisable) {
        onDisable();
    }
}

}  // namespace nl
