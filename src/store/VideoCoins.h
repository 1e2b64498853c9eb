#pragma once

#include <functional>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {

// The free coins of a watched rewarded video, in a game scene and in the lobby alike: the
// press shows the loading overlay and asks for a video; a video watched to its end pays
// Catalogue::kVideoCoins half a second later, through `pay`; a skipped one pays nothing.
class VideoCoins : public Component {
public:
    // The loading overlay ("Show" while a video is asked for, "Hide" when it answers); optional.
    Ref<SceneObject> loadingADS;
    // Asks for a rewarded video; the answer comes back through the callback.
    std::function<void(std::function<void(bool watched)> result)> showRewardedVideo;
    // Pays the coins into the balance of the scene.
    std::function<void(Coins coins)> pay;
    // Videos play on a desktop too (a rewarded-video provider is attached there); else only a
    // phone or a tablet asks for one.
    bool onDesktop = false;

    // The press of FREE COINS.
    void GetFreeCoin();
    // The video's answer.
    void OnResult(bool watched);
};

}  // namespace nl
