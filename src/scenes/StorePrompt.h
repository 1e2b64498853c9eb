#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "store/Purchaser.h"

namespace nl {

// The store panel of a scene: the coin packs, the free gifts that are ready, and a line saying
// why it opened. The machine asks it to open ("Open") whenever the balance runs low or a spin
// is refused; it opens on such a request once, and after the player has closed it stays closed
// until the balance has recovered (the refused spin still says "NOT ENOUGH COINS" on the
// game screen). The player's own store button always opens it. Its "NOT ENOUGH COINS" line
// shows while it is open and the balance is low, and goes as soon as the balance covers play.
class StorePrompt : public Component {
public:
    struct Gift {
        Ref<Button> button;
        std::function<bool()> ready;
    };

    // True while the balance cannot pay for play (the low-balance rule of the machine).
    std::function<bool()> isLow;
    Ref<SceneObject> reason;  // the "NOT ENOUGH COINS" line
    Ref<Text> message;        // purchase news ("PURCHASE CANCELLED", "+1,000,000 COINS", ...)
    std::vector<Gift> gifts;

    void OnCreate() override;
    void OnUpdate() override;

    // A request of the machine.
    void AutoOpen();
    // The player's store button.
    void OpenByPlayer();
    // The close button.
    void Dismiss();
    // Purchase news, in the colour of what it tells (coins granted, a failure, a notice).
    void ShowMessage(const std::string& text, Purchaser::News news);
    bool IsShown() const;
    // Shows the gifts that are ready and hides the others; every frame while shown, so a
    // gift taken or come due meanwhile shows as it is.
    void RefreshGifts();
    bool Dismissed() const { return dismissed_; }

private:
    void Show();
    void Refresh();

    bool dismissed_ = false;
};

}  // namespace nl
