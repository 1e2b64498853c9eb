/*
 * Drives an open bonus game through its own buttons, with at most one successful click per call,
 * paced by game time.
 */
#include "app/sim/PickBonusPlayer.h"

#include "bonus/BonusController.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"

namespace nl {

void PickBonusPlayer::Act(double now) {
    BonusController* game = BonusController::Instance;
    if (!game || !game->IsOpen()) {
        // Moved along while closed, so the first pick waits a full kPause after opening.
        nextAt_ = now + kPause;
        return;
    }
    if (now < nextAt_) {
        return;
    }
    nextAt_ = now + kPause;
    if (game->PrizeShowing()) {
        if (Button* collect = game->butCollect.Get()) {
            collect->Click();
        }
        return;
    }
    for (const Ref<SceneObject>& chest : game->itemBonus) {
        Button* b = chest ? chest->GetComponent<Button>() : nullptr;
        // A chest whose click is refused is passed over for the next.
        if (b && b->Click()) {
            return;
        }
    }
}

}  // namespace nl
