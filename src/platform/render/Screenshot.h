#pragma once

#include <optional>
#include <string>

#include "platform/base/Picture.h"

namespace nl {

class Renderer;

// Pictures of what the player sees, as PNG files.
class Screenshot {
public:
    // The frame the renderer drew last (call it before the frame is presented).
    static std::optional<Picture> Capture(Renderer& renderer);
    // Writes the picture as a PNG: to a temporary file beside `path`, renamed over it only
    // when complete, so a failed write never leaves half a picture. False with the reason.
    static bool SavePng(const Picture& picture, const std::string& path, std::string* error = nullptr);
    static bool Save(Renderer& renderer, const std::string& path, std::string* error = nullptr);
};

}  // namespace nl
