/*
 * Takes the player to the lobby once the machine is at rest: Open accepts one request and starts
 * Leave, which checks Settled frame by frame before loading the scene.
 */
#include "scenes/LobbyDoor.h"

#include "engine/SlotMachine.h"
#include "platform/core/Engine.h"

namespace nl {

bool LobbyDoor::Settled(const SlotMachine& m) {
    return !m.IsSpinning() && !m.Ledger().ClaimHeld() && m.totalFreeSpins <= 0 && !m.inBonus && !m.inRisk;
}

bool LobbyDoor::Open() {
    Engine* engine = Engine::Current();
    if (leaving_ || engine == nullptr || !engine->HasScene(lobbyScene)) {
        return false;
    }
    leaving_ = true;
    // Auto play would go on starting spins and could keep Leave waiting.
    if (SlotMachine* m = machine.Get(); m && m->isAuto) {
        m->Cycle().ToggleAuto();
    }
    StartRoutine(Leave());
    return true;
}

Routine LobbyDoor::Leave() {
    while (true) {
        const SlotMachine* m = machine.Get();
        if (m == nullptr || Settled(*m)) {
            break;
        }
        co_await NextFrame();
    }
    if (Engine* engine = Engine::Current()) {
        engine->LoadScene(lobbyScene);
    }
}

}  // namespace nl
