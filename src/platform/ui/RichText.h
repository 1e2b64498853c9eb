#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.h"

namespace nl {

// The colour mark-up of labels, e.g. "<color=yellow>JACKPOT:</color> 1,000".
// Understood tags: <color=NAME>, <color=#RGB>, <color=#RGBA>, <color=#RRGGBB>,
// <color=#RRGGBBAA> (value case-insensitive, optionally quoted), <b>, <i> and <size=N>,
// each closed by its </tag>; they nest. A tag that is not understood, has a bad value,
// or has no partner (an opening tag never closed, a closing tag with nothing open, or a
// tag crossed by another tag's close) is shown literally as text.
class RichText {
public:
    // A stretch of text with one style.
    struct Run {
        std::string text;
        Color color;
        bool bold = false;
        bool italic = false;
        int size = 0;  // from <size=N>; 0 = the label's own size
        bool operator==(const Run&) const = default;
    };

    // The runs of `markup` in order; text outside colour tags takes `baseColor`.
    // Neighbouring runs of equal style are merged and empty runs left out.
    static std::vector<Run> Parse(std::string_view markup, Color baseColor = {});
    // The text as shown: `markup` without the tags that were understood.
    static std::string PlainText(std::string_view markup);
    // A colour value of a <color=...> tag; nothing when it is not one.
    static std::optional<Color> ParseColor(std::string_view value);
};

}  // namespace nl
