#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/assets/ContentBundle.h"

namespace nl {

class BundleLoad;
class WebRequest;

// The download cache of content bundles, keyed by address and version. Each entry is one
// file named from a hash of the key (never from the address text, so a server cannot pick
// a path); a download only becomes an entry once it is complete and opens as a bundle.
class BundleCache {
public:
    static BundleCache& Instance();

    // An empty text goes back to the default, the user's cache folder (DataPaths::CacheDir()).
    void SetFolder(std::string dir);
    const std::string& Folder() const;
    // The folder exists (it is created here if missing) and files can be made in it.
    bool IsReady() const;
    // Removes every entry and every leftover partial download; files the cache did not name
    // are left alone. False when something could not be removed.
    bool Clear();
    bool Contains(const std::string& url, uint32_t version) const;
    // Takes the bundle from the cache, or downloads it through WebRequest::Get and caches it.
    std::shared_ptr<BundleLoad> Load(const std::string& url, uint32_t version);

    // The entry's file name within the folder: 16 hex digits of the key's hash and ".bundle".
    static std::string FileName(const std::string& url, uint32_t version);

private:
    BundleCache() = default;
    std::string folder_;            // set by SetFolder; empty for the default
    mutable std::string resolved_;  // what Folder() last returned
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
    // The same check as IsDone(), for callers that prefer an explicit step.
    void Poll() { Advance(); }

private:
    friend class BundleCache;
    BundleLoad(std::string folder, std::string fileName)
        : folder_(std::move(folder)), fileName_(std::move(fileName)) {}
    void Advance() const;
    void Complete() const;

    std::string folder_;
    std::string fileName_;
    bool fromCache_ = false;
    // Filled lazily by the const queries, hence mutable.
    mutable std::shared_ptr<WebRequest> request_;
    mutable ContentBundlePtr bundle_;
    mutable std::string error_;
    mutable bool done_ = false;
};

}  // namespace nl
