/*
 * Opens and closes a scene's store panel and keeps its changing parts current. Requests that reach
 * AutoOpen through the animator's "Open" state can be turned down, while OpenByPlayer goes
 * straight to Show. The difference is `dismissed_`, which Dismiss sets during a low balance and
 * OnUpdate clears after recovery.
 */
#include "scenes/StorePrompt.h"

#include "platform/core/Bind.h"
#include "platform/ui/Animator.h"
#include "scenes/UiSkin.h"

namespace nl {

void StorePrompt::OnCreate() {
    if (Animator* animator = Obj().GetComponent<Animator>()) {
        animator->AddState("Open", Bind(this, [](StorePrompt& p, SceneObject&) { p.AutoOpen(); }));
    }
}

void StorePrompt::OnUpdate() {
    // Closed while low, it may open on its own again once the balance has recovered.
    if (dismissed_ && isLow && !isLow()) {
        dismissed_ = false;
    }
    if (IsShown()) {
        Refresh();
    }
}

bool StorePrompt::IsShown() const {
    const Animator* animator = Obj().GetComponent<Animator>();
    // A panel still playing its closing animation counts as closed, so OnUpdate no longer
    // refreshes it.
    return Obj().ActiveSelf() && !(animator && animator->IsClosing());
}

void StorePrompt::AutoOpen() {
    if (IsShown()) {
        Refresh();
        return;
    }
    if (dismissed_ && isLow && isLow()) {
        return;
    }
    Show();
}

void StorePrompt::OpenByPlayer() {
    dismissed_ = false;
    Show();
}

void StorePrompt::Dismiss() {
    // Closing at a healthy balance leaves the flag alone, so the next low balance can still open
    // the panel.
    if (isLow && isLow()) {
        dismissed_ = true;
    }
    if (Animator* animator = Obj().GetComponent<Animator>()) {
        animator->SetTrigger("Close");
    }
}

void StorePrompt::Show() {
    Refresh();
    if (Animator* animator = Obj().GetComponent<Animator>()) {
        animator->SetTrigger("Show");
    } else {
        Obj().SetActive(true);
    }
}

void StorePrompt::Refresh() {
    if (SceneObject* line = reason.Get()) {
        line->SetActive(isLow && isLow());
    }
    RefreshGifts();
}

void StorePrompt::RefreshGifts() {
    for (const Gift& gift : gifts) {
        if (Button* b = gift.button.Get()) {
            // A gift without a `ready` function is always offered.
            b->Obj().SetActive(!gift.ready || gift.ready());
        }
    }
}

void StorePrompt::ShowMessage(const std::string& text, Purchaser::News news) {
    Text* label = message.Get();
    if (!label) {
        return;
    }
    label->SetText(text);
    label->color = news == Purchaser::News::Granted  ? UiSkin::kGain
                   : news == Purchaser::News::Failed ? UiSkin::kWarning
                                                     : UiSkin::kCaption;
    label->Obj().SetActive(true);
    // Restarts the countdown: a message shown 2 seconds after another would otherwise be hidden
    // after 1 second instead of 3.
    CancelInvoke("HideMessage");
    Invoke("HideMessage", 3, [this] {
        if (Text* l = message.Get()) {
            l->Obj().SetActive(false);
        }
    });
}

}  // namespace nl
