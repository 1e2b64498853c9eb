#pragma once

// A valid MP3 stream for tests, made in memory.
#include <cstdint>
#include <vector>

namespace nl {

// MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono) whose side information is all zero:
// a valid stream that decodes to silence, 1152 samples a frame.
inline std::vector<uint8_t> MakeSilentMp3(int frames) {
    std::vector<uint8_t> b;
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> frame(417, 0);  // 144 * 128000 / 44100, no padding
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0xC0;
        b.insert(b.end(), frame.begin(), frame.end());
    }
    return b;
}

}  // namespace nl
