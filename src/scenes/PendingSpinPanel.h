#pragma once

#include <memory>
#include <string>

#include "platform/assets/BundleCache.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace nl {

class SlotMachine;

// The choice a game scene offers when an unfinished spin belongs to a game the content list no
// longer offers, which would otherwise keep every spin here from starting: get that game back
// (its bundle is downloaded by name and the spin plays out there), or have the spin's bet handed
// back (settled by the machine, shown in HISTORY). Hidden when no such spin waits.
class PendingSpinPanel : public Component {
public:
    Ref<SlotMachine> machine;
    Ref<Text> message;
    Ref<Button> getGame;
    Ref<Button> returnBet;

    void OnFirstActive() override;

    // Whether the machine's waiting spin is of a game the content list does not offer.
    bool Offered() const;
    // Downloads the waiting spin's game and opens it, where the spin is played out.
    void GetGame();
    // Hands the waiting spin's bet back and lets play go on here.
    void ReturnBet();

    // Builds the panel, hidden, over everything else on `canvas`.
    static PendingSpinPanel* Build(SceneObject& canvas, SlotMachine& machine);

private:
    Routine Fetch(int entry);
    void SetButtons(bool enabled);
    bool fetching_ = false;
};

}  // namespace nl
