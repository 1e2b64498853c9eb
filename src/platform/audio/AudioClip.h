#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace nl {

class Audio;

// A sound: its encoded bytes (WAV, OGG or MP3) and its length. The length is known
// without an audio device, so the silent back end keeps the same timing as the real one.
class AudioClip {
public:
    std::string name;
    std::vector<uint8_t> encoded;
    double length = 0;  // seconds

    // Decodes enough of the bytes to learn the length; nothing when they are not a sound.
    static std::shared_ptr<AudioClip> FromBytes(std::string name, std::span<const uint8_t> bytes,
                                                std::string* error = nullptr);
    // A clip of the given length with no samples (tests, placeholders).
    static std::shared_ptr<AudioClip> Silent(std::string name, double seconds);

    // The length of an OGG or MP3 sound comes from decoding it, which the sound back end
    // does: Audio installs its decoder when it is part of the program. Without it (the content
    // tools, which never play a sound) such a clip does not load; WAV lengths are read from
    // the header here.
    using LengthDecoder = std::optional<double> (*)(std::span<const uint8_t> bytes, bool ogg,
                                                    std::string* why);
    static void SetLengthDecoder(LengthDecoder decoder);

private:
    friend class Audio;
    // The samples converted for the open mixer, made on the first real play; chunkDevice_
    // names the opening of the mixer they were converted for (0: none yet).
    std::shared_ptr<Mix_Chunk> chunk_;
    uint64_t chunkDevice_ = 0;
    bool chunkFailed_ = false;  // decoding failed for that opening; not retried every play
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace nl
