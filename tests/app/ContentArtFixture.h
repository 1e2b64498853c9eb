#pragma once

// Helpers for the tests of the sample content and its tools: the build tree's paths, running a
// tool and catching what it prints, temporary folders, and reading 16-bit WAV samples.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Picture.h"

namespace nl::test {

inline std::string BinaryDir() {
    return NINELINES_TEST_BINARY_DIR;
}

inline std::string Tool(const std::string& name) {
    return BinaryDir() + "/" + name;
}

// The content folder the build writes and the server serves.
inline std::string ContentOut() {
    return BinaryDir() + "/content-out";
}

inline std::string ResourcesDir() {
    return BinaryDir() + "/resources";
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line built from fixed test text and temporary paths only.
inline RunResult RunCommand(const std::string& command) {
    RunResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = ReadBytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::optional<Picture> ReadPicture(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = ReadBytes(path);
    return bytes ? Picture::Decode(*bytes) : std::nullopt;
}

inline bool WritePicture(const std::string& path, const Picture& picture) {
    std::vector<uint8_t> png = picture.EncodePng();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size())).good();
}

// A temporary folder under /tmp, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/ninelines-art-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The samples of a 16-bit PCM mono WAV, and its rate; empty when it is not one.
struct WavSamples {
    int rate = 0;
    std::vector<int16_t> samples;
};

inline WavSamples ParseWav(const std::vector<uint8_t>& b) {
    WavSamples out;
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        return out;
    }
    size_t at = 12;
    int rate = 0;
    bool pcm16mono = false;
    while (at + 8 <= b.size()) {
        std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        uint32_t size = u32(at + 4);
        size_t body = at + 8;
        if (body + size > b.size()) {
            return out;
        }
        if (id == "fmt " && size >= 16) {
            pcm16mono = u16(body) == 1 && u16(body + 2) == 1 && u16(body + 14) == 16;
            rate = int(u32(body + 4));
        } else if (id == "data" && pcm16mono) {
            out.rate = rate;
            for (size_t i = 0; i + 1 < size; i += 2) {
                out.samples.push_back(int16_t(u16(body + i)));
            }
            return out;
        }
        at = body + size + (size & 1);
    }
    return out;
}

}  // namespace nl::test
