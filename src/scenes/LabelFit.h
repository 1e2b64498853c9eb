#pragma once

#include <string>

#include "platform/core/Component.h"

namespace nl {

// Keeps a label's text inside its box: when the text would be wider than the box at the
// label's own size, the label is drawn smaller (down to `minSize`), so a long amount never
// runs into its neighbours. It sits on the label's object. The width is estimated from the
// advance widths of the game's widest face (DejaVu Sans Bold), so the estimate errs on the
// wide side for every face the game draws with.
class LabelFit : public Component {
public:
    int maxSize = 0;  // the size to draw at when the text fits; 0: the label's size when first seen
    int minSize = 9;

    void OnAfterUpdate() override;

    // The estimated width of the widest line of `plain`, in units of the font size.
    static float EmWidth(const std::string& plain);
    // The size, at most `largest` and at least `smallest`, at which `plain` fits `width`.
    static int FittingSize(const std::string& plain, float width, int largest, int smallest);

private:
    std::string fittedText_;
    float fittedWidth_ = -1;
};

}  // namespace nl
