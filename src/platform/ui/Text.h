#pragma once

#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/ui/RichText.h"

namespace nl {

// A label on the canvas. With `richText` on, `text` may carry the colour mark-up of
// RichText; the renderer draws Runs().
class Text : public Component {
public:
    enum class Align { Left, Center, Right };

    std::string text;
    Color color;
    int fontSize = 24;
    Align align = Align::Center;
    bool richText = true;

    void SetText(std::string value) { text = std::move(value); }
    // What the label shows, without mark-up (what a player reads; tests and bots use it).
    std::string PlainText() const;
    // The styled runs to draw; one run in `color` when rich text is off.
    std::vector<RichText::Run> Runs() const;
};

}  // namespace nl
