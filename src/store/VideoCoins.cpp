// The free coins of a watched rewarded video, drawn on the outcome journal when the video ends and
// settled from it, so a stop between the video and the payment neither loses nor repeats them.
#include "store/VideoCoins.h"

#include "model/Catalogue.h"
#include "model/OutcomeJournal.h"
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

void VideoCoins::OnCreate() {
    Invoke("PayOpen", 0, [this] { PayOpen(); });
}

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
    if (!watched || !pay) {
        return;
    }
    const int64_t coins = Catalogue::kVideoCoins;
    OutcomeJournal(kKind).Draw({{"coins", coins}}, Coins::Whole(coins));
    Invoke("SetAds", 0.5, [this] { PayOpen(); });
}

void VideoCoins::PayOpen() {
    if (!pay) {
        return;
    }
    const OutcomeJournal videos(kKind);
    for (const OutcomeJournal::Entry& video : videos.Pending()) {
        videos.Settle(video.id, pay);
    }
}

}  // namespace nl
