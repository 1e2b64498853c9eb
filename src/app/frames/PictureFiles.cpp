// Reading pictures and writing the tool's files in one step.
#include "app/frames/PictureFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/frames/PaletteQuantiser.h"

namespace nl::frames {

namespace fs = std::filesystem;

// Moves pictures and encoded bytes between disk and memory without keeping any state between
// calls. Read loads the whole file before decoding it. SavePng encodes first and hands the bytes
// to Write, so a failed encoding touches no file. Each failure puts a sentence naming the path in
// the caller's error text.
std::optional<nl::Picture> PictureFiles::Read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    std::optional<nl::Picture> picture = nl::Picture::Decode(bytes, &why);
    if (!picture) {
        error = path + " is not a picture: " + why;
    }
    return picture;
}

bool PictureFiles::Write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string partial = path + ".partial";
    {
        // The inner block ends the stream's life, so the file is closed before it is renamed.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
            error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, path, ec);
    if (ec) {
        // The message is built before the clean-up, because remove reuses ec and would overwrite
        // the reason.
        error = "cannot write " + path + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

bool PictureFiles::SavePng(const nl::Picture& p, const std::string& path, bool palette, std::string& error) {
    const std::vector<uint8_t> bytes = PaletteQuantiser::EncodePng(p, palette);
    if (bytes.empty()) {
        error = "cannot encode " + path;
        return false;
    }
    return Write(path, bytes, error);
}

}  // namespace nl::frames
