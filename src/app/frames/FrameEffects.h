#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/frames/Canvas.h"

namespace nl::frames {

// The highlight effects a loop of frames is derived with: glow, bounce, pulse, sparkle and
// spin, alone or joined by '+'. A frame is the still at one phase of the loop (0 is the still
// itself); motion applies first, so the glow and the sparkles follow the moved symbol.
class FrameEffects {
public:
    // The tint of the glow and the sparkles.
    struct Colour {
        float r = 1.0f, g = 0.9f, b = 0.5f;
    };
    struct Chain {
        std::vector<std::string> steps;
    };

    // "#RRGGBB"; nothing for anything else.
    static std::optional<Colour> ParseColour(const std::string& text);
    // "glow+sparkle"; nothing on an unknown or empty step.
    static std::optional<Chain> Parse(const std::string& text);
    // The frame of `still` at `phase` (0 to 1) of the loop.
    static Canvas Apply(const Canvas& still, const Chain& chain, float phase, Colour colour);
};

}  // namespace nl::frames
