#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace nl {

// The one place an advertising provider is attached: banners, interstitials and rewarded
// videos. It survives scene changes; a second one (from a later scene) removes itself. Only the
// rewarded-video result does work: it goes to the registered callback, which is cleared before
// it is called, so a provider that reports success twice pays once.
class AdController : public Component {
public:
    using Result = std::function<void(bool watched)>;
    // A provider's rewarded video: shows it and reports the end through `finished` (true when
    // watched to the end). Empty: no provider is attached.
    using RewardedProvider = std::function<void(Result finished)>;

    static AdController* Instance;

    RewardedProvider rewardedProvider;

    void OnCreate() override;
    void OnFirstActive() override {}
    void OnDestroy() override;

    void RequestBanner() {}
    void DestroyBanner() {}
    void RequestInterstitial(bool autoshow) { autoshowInterstital = autoshow; }
    void ShowInterstitial() {}
    void CallbackLoadedInterstitial() {}
    // Stores the callback; with a provider that loads at once and `autoshow`, shows the video.
    void RequestReward(bool autoshow, Result callback);
    // Stores the callback and shows a video when a provider is attached.
    void ShowReward(Result callback);
    // A video has loaded: with autoshow set, the registered callback is dropped.
    void CallbackLoadedReward();
    // A video has ended: the registered callback, if any, is taken and called with `st`.
    void CallbackSuccessReward(bool st);

    void SetCallbackAction(Result callback) { callbackAction = std::move(callback); }
    bool HasCallback() const { return static_cast<bool>(callbackAction); }
    bool HasProvider() const { return static_cast<bool>(rewardedProvider); }
    bool ShowingVideo() const { return showing_; }

private:
    bool autoshowInterstital = false;
    bool autoshowReward = false;
    Result callbackAction;
    bool showing_ = false;
};

}  // namespace nl
