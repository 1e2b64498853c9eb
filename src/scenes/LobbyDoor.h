#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace nl {

class SlotMachine;

// The way from a game scene back to the lobby. Leaving never cuts a spin short: auto-play is
// switched off, and the lobby opens only once the machine has nothing drawn left unsettled
// (no spin rolling, no jackpot claim unpaid, no free spins left, no bonus or risk game open),
// so every drawn result has been paid and stored. A game scene has one; the back key finds it
// there.
class LobbyDoor : public Component {
public:
    Ref<SlotMachine> machine;
    std::string lobbyScene = "Menu";

    // Starts leaving; false when the lobby scene is not registered or leaving has begun.
    bool Open();
    bool IsLeaving() const { return leaving_; }

    // Whether the machine may be left now without losing a drawn result.
    static bool Settled(const SlotMachine& m);

private:
    Routine Leave();

    bool leaving_ = false;
};

}  // namespace nl
