#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"

namespace nl {

// Limits that a downloaded archive must respect; anything over them fails to open.
struct BundleLimits {
    int maxEntries = 4096;
    uint64_t maxEntrySize = 64ull << 20;            // uncompressed bytes per entry
    uint64_t maxTotalSize = 512ull << 20;           // uncompressed bytes of all entries together
    double maxCompressionRatio = 200.0;             // uncompressed / compressed, per entry
    uint64_t maxDecompressedBudget = 512ull << 20;  // bytes actually inflated over the bundle's life
    // Entries up to this size skip the ratio check: small text of blanks legitimately
    // compresses far better than 200:1, and the size caps and the budget bound them anyway.
    uint64_t ratioExemptSize = 64ull << 10;
};

// A content bundle: a zip archive held in memory. Asset names are the entry paths in
// lower case, in archive order; look-ups ignore case. Everything loaded from a bundle is
// remembered so that Unload() can drop it together.
class ContentBundle {
public:
    ~ContentBundle();
    ContentBundle(const ContentBundle&) = delete;
    ContentBundle& operator=(const ContentBundle&) = delete;

    // Opens archive bytes; on failure returns nothing and sets `error` to a readable text.
    static std::shared_ptr<ContentBundle> Open(std::vector<uint8_t> bytes, std::string* error = nullptr,
                                               const BundleLimits& limits = {});

    const std::vector<std::string>& AssetNames() const { return names_; }
    bool Contains(const std::string& name) const;
    // The entry is a symbolic link (as Unix zip tools store one: its data is the target's
    // path). A link is listed but never loaded: it would name a file outside the archive.
    bool IsLink(const std::string& name) const;

    // Raw bytes of an asset; nothing when absent, a link, or when the decompression budget is spent.
    std::optional<std::vector<uint8_t>> LoadBytes(const std::string& name);
    std::optional<std::string> LoadText(const std::string& name);
    // Nothing when absent or not a picture / not a sound.
    SpritePtr LoadSprite(const std::string& name);
    AudioClipPtr LoadSound(const std::string& name);

    // Forgets every asset loaded from this bundle and closes the archive.
    void Unload();
    bool IsUnloaded() const { return unloaded_; }

    // Bytes inflated so far, charged against `maxDecompressedBudget`.
    uint64_t DecompressedBytes() const;

private:
    ContentBundle() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> names_;
    bool unloaded_ = false;
};

using ContentBundlePtr = std::shared_ptr<ContentBundle>;

}  // namespace nl
