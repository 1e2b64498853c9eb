#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nl {

// The length of an OGG Vorbis or MP3 sound, read by libvorbisfile and libmpg123 (the decoders
// the sound back end's SDL_mixer plays them with) without SDL or a sound device. The content
// tools install it as AudioClip's length decoder, so their lint tells a playable sound from a
// broken one as the game would; the game itself times clips with the back end's decoder.
class StreamLength {
public:
    // Seconds; nothing, with the reason in *why, when the bytes are not a stream it can play.
    static std::optional<double> Of(std::span<const uint8_t> bytes, bool ogg, std::string* why);
};

}  // namespace nl
