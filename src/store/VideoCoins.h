#pragma once

#include <functional>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {

// The free coins of a watched rewarded video, in a game scene and in the lobby alike: the
// press shows the loading overlay and asks for a video; a video watched to its end is drawn on
// the outcome journal at once (kind "video", owing Catalogue::kVideoCoins) and paid half a
// second later through `pay`; a skipped one draws and pays nothing. A video drawn and not paid
// (the program stopped, the scene left within that half second) is paid on the first frame of
// the next scene that has free coins, once.
class VideoCoins : public Component {
public:
    static constexpr const char* kKind = "video";

    // The loading overlay ("Show" while a video is asked for, "Hide" when it answers); optional.
    Ref<SceneObject> loadingADS;
    // Asks for a rewarded video; the answer comes back through the callback.
    std::function<void(std::function<void(bool watched)> result)> showRewardedVideo;
    // Pays the coins into the balance of the scene.
    std::function<void(Coins coins)> pay;
    // Videos play on a desktop too (a rewarded-video provider is attached there); else only a
    // phone or a tablet asks for one.
    bool onDesktop = false;

    // Schedules the payment of videos drawn and left unpaid, for the first frame, once every
    // holder of the balance has read it.
    void OnCreate() override;

    // The press of FREE COINS.
    void GetFreeCoin();
    // The video's answer.
    void OnResult(bool watched);

private:
    // Pays the open video entries; the journal pays each once.
    void PayOpen();
};

}  // namespace nl
