#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Picture.h"

namespace nl::frames {

// Reading a picture file and writing the tool's outputs, each written beside its target and
// renamed, so an interrupted build never leaves half a file that looks up to date.
class PictureFiles {
public:
    // Nothing, with the reason in `error`, when the file cannot be read or is not a picture.
    static std::optional<nl::Picture> Read(const std::string& path, std::string& error);
    static bool Write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
    // The picture as a palette PNG (or RGBA when not `palette`) at `path`.
    static bool SavePng(const nl::Picture& p, const std::string& path, bool palette, std::string& error);
};

}  // namespace nl::frames
