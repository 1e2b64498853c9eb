// The free coins of a watched rewarded video.
#include "store/VideoCoins.h"

#include "model/Catalogue.h"
#include "platform/core/Bind.h"
#include "platform/system/Device.h"
#include "platform/ui/Animator.h"

namespace nl {

namespace {

void Trigger(const Ref<SceneObject>& object, const char* trigger) {
    if (SceneObject* o = object.Get()) {
        if (Animator* a = o->GetComponent<Animator>()) {
            a->SetTrigger(trigger);
        }
    }
}

}  // namespace

void VideoCoins::GetFreeCoin() {
    if (!onDesktop && !Device::IsPhone() && !Device::IsTablet()) {
        return;
    }
    Trigger(loadingADS, "Show");
    if (showRewardedVideo) {
        showRewardedVideo(Bind(this, &VideoCoins::OnResult));
    }
}

void VideoCoins::OnResult(bool watched) {
    Trigger(loadingADS, "Hide");
    if (watched) {
        Invoke("SetAds", 0.5, [this] {
            if (pay) {
                pay(Coins::Whole(Catalogue::kVideoCoins));
            }
        });
    }
}

}  // namespace nl
