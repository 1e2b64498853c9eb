// StreamLength in the browser build, which has no pack tool to install it and no libvorbisfile or
// libmpg123: it reads no lengths (the game times clips with its sound back end's decoder).
#include "platform/audio/StreamLength.h"

namespace nl {

std::optional<double> StreamLength::Of(std::span<const uint8_t>, bool, std::string* why) {
    if (why != nullptr) {
        *why = "sound lengths are not read in the browser build";
    }
    return std::nullopt;
}

}  // namespace nl
