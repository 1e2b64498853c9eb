#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class SlotMachine;

// Lets a spin finish before the game ends. While its game scene is active, a quit asked for
// (the window closed) while the reels roll or a jackpot claim is on its way waits: auto-play is
// switched off and the game ends on the first frame the spin has settled, so a quit never
// leaves a spin to be settled by the next start. A game scene has one.
class QuitGuard : public Component {
public:
    Ref<SlotMachine> machine;

    // Whether the game may end now.
    bool MayQuit() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
};

}  // namespace nl
