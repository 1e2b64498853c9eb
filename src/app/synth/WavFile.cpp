// Encoding samples as WAV and writing the file in one step.
#include "app/synth/WavFile.h"

#include <fstream>

namespace nl::synth {

namespace fs = std::filesystem;

namespace {

// Shifting takes the low byte first whatever the machine's byte order: 0x0102 in two bytes is
// written 02 01.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

}  // namespace

std::vector<uint8_t> WavFile::Encode(const std::vector<int16_t>& samples, int rate) {
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's header, then the samples. 100 samples give 236.
    PutLe(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, uint32_t(rate), 4);
    PutLe(out, uint32_t(rate) * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    for (int16_t s : samples) {
        // The cast keeps the bit pattern, so -2 becomes 0xFFFE, written FE FF.
        PutLe(out, uint16_t(s), 2);
    }
    return out;
}

bool WavFile::Write(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    fs::path partial = path;
    partial += ".partial";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
        // The message is built before the removal, which overwrites `ec`.
        error = "cannot write " + path.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

}  // namespace nl::synth
