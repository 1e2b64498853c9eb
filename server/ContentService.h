#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/HttpServer.h"

namespace nl {

// The content server: plain files of one folder, as the game asks for them ("version.txt",
// "data4.txt", "Android/<bundle>"). Only names of safe characters in at most two path segments
// are looked up, and only files that resolve inside the folder are served, so no request can
// read anything else. Files are opened per request, so the folder can be rebuilt while the
// server runs.
//
// Resolving a name (every link on its way followed, the result checked to lie inside the
// folder) costs a system call per path component, so a name's resolution is kept with the
// identity (device, inode) of the file it led to. A later request stats the name's path and
// uses the kept resolution only while the path still leads to that same file; a link swapped
// to another file, a file renamed over, or a folder link moved all change the identity, and
// the name is resolved and checked again. Large files are handed to the front as open files,
// which sends them with sendfile.
class ContentService : public Service {
public:
    explicit ContentService(std::string folder);

    // False with the reason when the folder does not exist or is not a folder.
    bool Init(std::string* error = nullptr) const;
    // On a reload: forgets every resolved path and checks the folder again.
    bool Reload(std::string* error = nullptr);
    void Register(HttpServer& server) override;
    const std::string& Folder() const { return folder_; }

    void Handle(const HttpRequest& req, HttpResponse& res);

    // Requests that reached the service, and files served (by their path without the leading
    // "/", e.g. "Android/ui"); tests use them to tell a download from a cache hit.
    uint64_t RequestCount() const;
    uint64_t ServedCount(const std::string& name) const;

    // "version.txt", "Android/ui": one or two segments of [A-Za-z0-9._-], none empty and none
    // starting with a dot (which also rules out "." and "..").
    static bool IsSafeName(std::string_view name);
    // "text/plain; charset=utf-8" for ".txt", else "application/octet-stream".
    static std::string ContentType(std::string_view name);

    // Names resolved since the start or the last reload (for tests of the cache).
    uint64_t Resolutions() const { return resolutions_; }

private:
    // A name's resolution: the file it led to, checked to lie inside the folder.
    struct Resolved {
        std::string target;
        dev_t device = 0;
        ino_t inode = 0;
        // Shared by the resolutions of one name, so a request still counting on an older one
        // is not lost.
        std::shared_ptr<std::atomic<uint64_t>> served = std::make_shared<std::atomic<uint64_t>>(0);
    };
    static constexpr size_t kMaxResolved = 4096;

    // The open file for `name` and its identity; -1 when there is no such file inside.
    int OpenResolved(const std::string& name, std::shared_ptr<Resolved>* resolved);

    std::string folder_;
    std::atomic<uint64_t> requests_{0};
    std::atomic<uint64_t> resolutions_{0};
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Resolved>> resolved_;
    // What names served before the kept resolutions were dropped.
    std::map<std::string, uint64_t> servedBefore_;
};

}  // namespace nl
