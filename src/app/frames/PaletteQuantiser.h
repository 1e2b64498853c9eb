#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/base/Picture.h"

namespace nl::frames {

// Reduces a picture to a palette of at most 256 entries with alpha: a median cut over its
// colours (a picture of few colours keeps them exactly), then the nearest entry for every
// pixel with a light error diffusion. Entry 0 is fully transparent.
class PaletteQuantiser {
public:
    struct Result {
        std::vector<std::array<uint8_t, 4>> palette;  // index 0 is fully transparent
        std::vector<uint8_t> indices;
    };

    static Result Quantise(const nl::Picture& p);
    // The picture as a PNG: a palette PNG when `palette`, else 8-bit RGBA; empty on failure.
    static std::vector<uint8_t> EncodePng(const nl::Picture& p, bool palette);
};

}  // namespace nl::frames
