/*
 * Picks a font size for a label after an update, but only when its text or its box width differs
 * from the last fitted pair. EmWidth estimates the widest line in em, and FittingSize turns that
 * into a whole size between the two limits.
 */
#include "scenes/LabelFit.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

// Advance widths of DejaVu Sans Bold, in em, by kind of character.
float Advance(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return 0.70f;
    }
    if (c == ',' || c == '.' || c == ':' || c == ';' || c == '!' || c == '\'' || c == '|') {
        return 0.40f;
    }
    if (c == ' ' || c == '/' || c == '(' || c == ')' || c == '-') {
        return 0.46f;
    }
    if (c == 'M' || c == 'W' || c == 'm' || c == 'w') {
        return 1.04f;
    }
    if (c >= 'A' && c <= 'Z') {
        return 0.84f;
    }
    if (c >= 'a' && c <= 'z') {
        return 0.70f;
    }
    // Whatever is left, lead bytes of multi-byte characters included, counts as wide as a capital.
    return 0.84f;
}

}  // namespace

float LabelFit::EmWidth(const std::string& plain) {
    float widest = 0;
    float line = 0;
    for (const char ch : plain) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else if ((c & 0xC0) != 0x80) {  // one per code point: continuation bytes add nothing
            line += Advance(c);
        }
    }
    return std::max(widest, line);
}

int LabelFit::FittingSize(const std::string& plain, float width, int largest, int smallest) {
    const float em = EmWidth(plain);
    // Empty text has no width; returning here also keeps the division below from dividing by zero.
    if (em <= 0 || static_cast<float>(largest) * em <= width) {
        return largest;
    }
    // "12,500" is 5 * 0.70 + 0.40 = 3.9 em, so a box 80 wide gives 20.5, cut to 20.
    const int fitting = static_cast<int>(std::floor(width / em));
    // std::clamp needs its low bound no higher than its high one, hence the inner min when the
    // label's own size is below the smallest.
    return std::clamp(fitting, std::min(smallest, largest), largest);
}

void LabelFit::OnAfterUpdate() {
    if (!found_) {
        found_ = true;
        label_ = GetObject()->GetComponent<Text>();
        box_ = GetObject()->GetComponent<UiRect>();
    }
    Text* label = label_.Get();
    const UiRect* box = box_.Get();
    if (!label || !box) {
        return;
    }
    // Must be read before the first fitting changes fontSize, or the shrunken size would become
    // the limit.
    if (maxSize <= 0) {
        maxSize = label->fontSize;
    }
    const float width = box->size.x;
    if (label->text == fittedText_ && width == fittedWidth_) {
        return;
    }
    fittedText_ = label->text;
    fittedWidth_ = width;
    label->fontSize = FittingSize(label->PlainText(), width, maxSize, minSize);
}

}  // namespace nl
