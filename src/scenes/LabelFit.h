#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class Text;
class UiRect;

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
    // The label and its box on this object, found once: a frame then costs two look-ups of a
    // checked reference instead of a search through the object's components.
    Ref<Text> label_;
    Ref<UiRect> box_;
    bool found_ = false;
    std::string fittedText_;
    float fittedWidth_ = -1;
};

}  // namespace nl
