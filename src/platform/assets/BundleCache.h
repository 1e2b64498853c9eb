#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/assets/ContentBundle.h"

namespace nl {

class BundleLoad;
class WebRequest;

// What a bundle is, whatever server or port it is fetched from.
struct BundleKey {
    std::string name;      // its name on the content server: "ui", "fruits"
    uint32_t version = 0;  // the content version it belongs to
    std::string hash;      // SHA-256 of its bytes (64 hex digits) when the content list names it, else empty
};

// The download cache of content bundles, keyed by the bundle's own identity: its name, its
// content version and the SHA-256 of its bytes. The address it came from plays no part, so a
// server on another port (the embedded one binds a new port at every start) hits the same
// entries. Each entry is one file named from the key (a hash of the name, never the name text,
// so a server cannot pick a path) and the bytes' SHA-256, which is checked again on every read;
// a download only becomes an entry once it is complete, matches the hash the content list
// gives, and opens as a bundle. The cache keeps to a size limit by dropping the entries used
// longest ago.
class BundleCache {
public:
    static BundleCache& Instance();

    static constexpr uint64_t kDefaultSizeLimit = 256ull << 20;

    // An empty text goes back to the default, the user's cache folder (DataPaths::CacheDir()).
    void SetFolder(std::string dir);
    const std::string& Folder() const;
    // The most the entries may take together; the one just stored or read is always kept.
    void SetSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }
    uint64_t SizeLimit() const { return sizeLimit_; }
    // The folder exists (it is created here if missing) and files can be made in it.
    bool IsReady() const;
    // Removes every entry and every leftover partial download, also those of earlier cache
    // formats; files the cache did not name are left alone. False when something could not be removed.
    bool Clear();
    // An entry of the key is stored: with a hash, exactly that one; without, any of its name and version.
    bool Contains(const BundleKey& key) const;
    // Removes every entry of the key's name and version (a bundle found unplayable, say).
    void Remove(const BundleKey& key);
    // Bytes of all entries now stored.
    uint64_t StoredBytes() const;
    // Takes the bundle from the cache, or downloads it from `url` through WebRequest::Get and caches it.
    std::shared_ptr<BundleLoad> Load(const BundleKey& key, const std::string& url);

    // An entry's file name: 16 hex digits of a hash of the name, 8 of the version, the 64 of
    // the bytes' SHA-256, and ".bundle".
    static std::string FileName(const BundleKey& key, const std::string& sha256);

private:
    BundleCache() = default;
    // The stored entry of the key, if any (the newest when the key has no hash).
    std::string Find(const BundleKey& key) const;
    // Drops entries used longest ago until the rest fit the limit; `keep` is never dropped.
    void Evict(const std::string& keep) const;
    friend class BundleLoad;

    std::string folder_;            // set by SetFolder; empty for the default
    mutable std::string resolved_;  // what Folder() last returned
    uint64_t sizeLimit_ = kDefaultSizeLimit;
};

// One take-or-download of a bundle, checked from a routine. It needs no polling of its own:
// WebClient::Poll() moves the download, and the first query after the download has ended
// (IsDone, Progress, Error, Bundle or Poll) checks the bytes and stores the entry.
class BundleLoad {
public:
    bool IsDone() const;
    // 0..1 while downloading; 1 when done.
    float Progress() const;
    // Empty on success and while running.
    const std::string& Error() const;
    bool FromCache() const { return fromCache_; }
    // Set when done without error.
    ContentBundlePtr Bundle() const;
    // The download failed because its data stopped coming (see WebRequest::Stalled).
    bool Stalled() const { return stalled_; }
    // The same check as IsDone(), for callers that prefer an explicit step.
    void Poll() { Advance(); }

private:
    friend class BundleCache;
    BundleLoad(std::string folder, BundleKey key) : folder_(std::move(folder)), key_(std::move(key)) {}
    void Advance() const;
    void Complete() const;

    std::string folder_;
    BundleKey key_;
    bool fromCache_ = false;
    mutable bool stalled_ = false;
    // Filled lazily by the const queries, hence mutable.
    mutable std::shared_ptr<WebRequest> request_;
    mutable ContentBundlePtr bundle_;
    mutable std::string error_;
    mutable bool done_ = false;
};

}  // namespace nl
