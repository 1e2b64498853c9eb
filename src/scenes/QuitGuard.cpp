// Holding a quit until the rolling spin has settled.
#include "scenes/QuitGuard.h"

#include "engine/SlotMachine.h"
#include "platform/system/Device.h"

namespace nl {

namespace {

const QuitGuard* active = nullptr;  // the guard Device asks

}  // namespace

bool QuitGuard::MayQuit() const {
    const SlotMachine* m = machine.Get();
    return m == nullptr || (!m->IsSpinning() && !m->Ledger().ClaimHeld());
}

void QuitGuard::OnEnable() {
    active = this;
    Device::SetQuitGuard([this] { return MayQuit(); });
}

void QuitGuard::OnDisable() {
    // Only its own: the next scene's guard may have come first.
    if (active == this) {
        active = nullptr;
        Device::SetQuitGuard(nullptr);
    }
}

void QuitGuard::OnUpdate() {
    if (!Device::QuitDeferred()) {
        return;
    }
    if (SlotMachine* m = machine.Get(); m && m->isAuto) {
        m->Cycle().ToggleAuto();
    }
    if (MayQuit()) {
        Device::Quit();
    }
}

}  // namespace nl
