#pragma once

#include <array>
#include <string>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class PayTable;

class Image;
class SceneObject;

// The pay-table panel shows its four lists one page at a time: pays, paylines, bonus
// symbols and rules, chosen by tabs. The entries come from the lists' recipes in their final
// shape, and each list's GridLayout places them.
class PayTablePages : public Component {
public:
    static constexpr int kPages = 4;

    Ref<PayTable> payTable;                      // the symbols the pages describe
    std::array<Ref<SceneObject>, kPages> pages;  // the list holders
    std::array<Ref<Image>, kPages> tabs;         // the tab buttons' images
    std::array<Ref<SceneObject>, kPages> notes;  // a page's note under its list, shown with it
    Ref<Image> otherSymbol;                      // shown only once it has a picture
    // What the scatter's pay entry reads: it pays by count anywhere, not by line, so the pay
    // table gives it no pays and its entry would otherwise hide. Empty: it stays hidden.
    std::string scatterCounts;
    std::string scatterPays;
    Color tabColor{0.25f, 0.2f, 0.45f, 1};
    Color tabChosenColor{0.95f, 0.7f, 0.2f, 1};
    int page = 0;

    void ShowPage(int index);

    void OnEnable() override;
    void OnAfterUpdate() override;

private:
    void ShowOtherSymbol();
    void DescribeScatters();
};

}  // namespace nl
