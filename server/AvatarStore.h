#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nl {

// The folder of uploaded avatar pictures: <folder>/<game>/<name>.jpg. Game and name must each
// be one safe path segment, and files are opened relative to the folder without following
// symbolic links, so nothing a client sends reaches a file outside it. An upload is checked
// (size of the bytes, then the JPEG header's picture size), decoded and stored re-encoded:
// the bytes received are never written.
class AvatarStore {
public:
    struct Limits {
        size_t maxBytes = 256 * 1024;  // an upload of 128 pixels on the short side is a few KiB
        int maxSide = 2048;
        int64_t maxPixels = 1 << 20;
        int quality = 75;
    };

    // Why an upload or a read was refused.
    enum class Problem { None, BadName, TooLarge, NotJpeg, BadPicture, NotFound, Storage };

    explicit AvatarStore(std::string folder);
    AvatarStore(std::string folder, Limits limits);

    // Creates the folder when missing; false with the reason when it is not usable.
    bool Init(std::string* error);
    const std::string& Folder() const { return folder_; }
    const Limits& GetLimits() const { return limits_; }

    // Replaces the picture (game, name) atomically: readers see the old file or the new one.
    Problem Save(const std::string& game, const std::string& name, std::span<const uint8_t> upload,
                 std::string* error);
    // The stored JPEG bytes; nothing with NotFound, BadName or Storage.
    std::optional<std::vector<uint8_t>> Load(const std::string& game, const std::string& name,
                                             Problem* problem = nullptr) const;

    // Gives the picture (game, from) the name `to`, unless a picture of that name is there
    // already, when the one under `from` (older) is removed. True when nothing is left under
    // `from`; false with the reason when the folder cannot be changed.
    bool Rename(const std::string& game, const std::string& from, const std::string& to, std::string* error);

    // [A-Za-z0-9_-], 1 to maxLength bytes: a name that can only ever be one path segment.
    static bool IsSafeSegment(std::string_view text, size_t maxLength = kMaxSegment);
    static constexpr size_t kMaxSegment = 64;

private:
    std::string folder_;
    Limits limits_;
};

}  // namespace nl
