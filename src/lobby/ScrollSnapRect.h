#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Button.h"

namespace nl {

// A paged scroll view: the scroll view on this object moves its content page by page
// (pages side by side, each as wide as the view). After a drag the content glides to the
// nearest page; the optional buttons turn the pages.
class ScrollSnapRect : public Component {
public:
    int pageCount = 1;
    float snapSpeed = 10;  // share of the remaining way covered per second (clamped per frame)
    Ref<Button> prevButton;
    Ref<Button> nextButton;

    void OnFirstActive() override;
    void OnUpdate() override;

    int CurrentPage() const { return page_; }
    void SetPage(int page);
    void NextPage() { SetPage(page_ + 1); }
    void PreviousPage() { SetPage(page_ - 1); }

private:
    float PageWidth() const;
    void UpdateButtons();

    int page_ = 0;
    bool wasDragging_ = false;
};

}  // namespace nl
