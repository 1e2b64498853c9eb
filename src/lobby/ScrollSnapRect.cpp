/*
 * Turns a scroll view into pages by steering its content's local x towards minus page times width.
 * Buttons and drags both end in SetPage, which changes only page_ and the button states; OnUpdate
 * then does the moving over the following frames and stands aside while a drag is on.
 */
#include "lobby/ScrollSnapRect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UiRect.h"

namespace nl {

float ScrollSnapRect::PageWidth() const {
    const UiRect* rect = GetObject()->GetComponent<UiRect>();
    return rect != nullptr ? rect->size.x : 0.0f;
}

void ScrollSnapRect::OnFirstActive() {
    if (Button* prev = prevButton.Get()) {
        prev->AddListener(Bind(this, &ScrollSnapRect::PreviousPage));
    }
    if (Button* next = nextButton.Get()) {
        next->AddListener(Bind(this, &ScrollSnapRect::NextPage));
    }
    UpdateButtons();
}

void ScrollSnapRect::SetPage(int page) {
    // The inner max keeps the upper bound at 0 for a pageCount of 0, since std::clamp needs low
    // not above high.
    page_ = std::clamp(page, 0, std::max(pageCount - 1, 0));
    UpdateButtons();
}

void ScrollSnapRect::UpdateButtons() {
    if (Button* prev = prevButton.Get()) {
        prev->interactable = page_ > 0;
    }
    if (Button* next = nextButton.Get()) {
        next->interactable = page_ < pageCount - 1;
    }
}

void ScrollSnapRect::OnUpdate() {
    ScrollView* view = GetObject()->GetComponent<ScrollView>();
    SceneObject* content = view != nullptr ? view->content.Get() : nullptr;
    const float width = PageWidth();
    if (content == nullptr || width <= 0.0f) {
        return;
    }
    if (view->dragging) {
        wasDragging_ = true;
        return;
    }
    // Runs once per drag; otherwise each frame would recompute the page from the moving content
    // and undo a button press.
    if (wasDragging_) {
        // The drag ends on the page nearest where it left the content.
        wasDragging_ = false;
        view->velocity = {};
        // With pages 400 wide, content left at -620 gives 1.55 and lands on page 2.
        SetPage(static_cast<int>(std::lround(-content->localPosition.x / width)));
    }
    const float target = -static_cast<float>(page_) * width;
    // The cap at 1 stops a long frame from overshooting the page.
    const float t = std::clamp(static_cast<float>(Time::DeltaTime()) * snapSpeed, 0.0f, 1.0f);
    content->localPosition.x += (target - content->localPosition.x) * t;
}

}  // namespace nl
