/*
 * Turns the renderer's last frame into a PNG file. Save reads the pixels back and passes them to
 * SavePng, which encodes them in memory before it touches the disk; each failure returns false and
 * fills `error` when the caller gave one.
 */
#include "platform/render/Screenshot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/render/Renderer.h"

namespace nl {

std::optional<Picture> Screenshot::Capture(Renderer& renderer) {
    return renderer.ReadPixels();
}

bool Screenshot::SavePng(const Picture& picture, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (path.empty()) {
        return fail("no file name for the screenshot");
    }
    const std::vector<uint8_t> png = picture.EncodePng();
    if (png.empty()) {
        return fail("the picture could not be encoded as PNG");
    }
    const std::filesystem::path target(path);
    std::error_code ec;
    // A bare file name has no parent to create. A failure here is not reported by itself; it shows
    // when the file below cannot be opened.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
    }
    // For shot.png this is shot.png.partial in the same folder, so the rename does not have to
    // cross file systems.
    const std::filesystem::path partial = target.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        out.close();
        // Tested after close(), so a failed open, a short write and a failed final flush are all
        // caught.
        if (!out) {
            std::filesystem::remove(partial, ec);
            return fail("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        // The message is copied first because remove() overwrites ec.
        const std::string why = ec.message();
        std::filesystem::remove(partial, ec);
        return fail("cannot write " + path + ": " + why);
    }
    return true;
}

bool Screenshot::Save(Renderer& renderer, const std::string& path, std::string* error) {
    std::optional<Picture> picture = Capture(renderer);
    if (!picture) {
        if (error) {
            *error = "the frame could not be read back";
        }
        return false;
    }
    return SavePng(*picture, path, error);
}

}  // namespace nl
