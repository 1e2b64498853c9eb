/*
 * Turns a label's stored text into plain words or coloured runs; with rich text off, mark-up
 * characters pass through as ordinary text.
 */
#include "platform/ui/Text.h"

namespace nl {

std::string Text::PlainText() const {
    return richText ? RichText::PlainText(text) : text;
}

std::vector<RichText::Run> Text::Runs() const {
    if (richText) {
        return RichText::Parse(text, color);
    }
    std::vector<RichText::Run> runs;
    if (!text.empty()) {
        RichText::Run run;
        run.text = text;
        run.color = color;
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace nl
