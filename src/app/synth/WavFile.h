#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nl::synth {

// A 16-bit mono PCM WAV file: its bytes, and writing them so that an interrupted build never
// leaves half a file.
class WavFile {
public:
    static std::vector<uint8_t> Encode(const std::vector<int16_t>& samples, int rate);
    // Written beside `path` and renamed over it; false with the reason in `error`.
    static bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                      std::string& error);
};

}  // namespace nl::synth
