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
// so every drawn result has been paid and stored. The most recently created door is
// Instance, until it goes with its scene.
class LobbyDoor : public Component {
public:
    static LobbyDoor* Instance;

    Ref<SlotMachine> machine;
    std::string lobbyScene = "Menu";

    // Starts leaving; false when the lobby scene is not registered or leaving has begun.
    bool Open();
    bool IsLeaving() const { return leaving_; }

    // Whether the machine may be left now without losing a drawn result.
    static bool Settled(const SlotMachine& m);
    void OnCreate() override;
    void OnDestroy() override;

private:
    Routine Leave();

    bool leaving_ = false;
};

}  // namespace nl
