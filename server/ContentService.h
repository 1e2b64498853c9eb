#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "server/HttpServer.h"

namespace nl {

// The content server: plain files of one folder, as the game asks for them ("version.txt",
// "data4.txt", "Android/<bundle>"). Only names of safe characters in at most two path segments
// are looked up, and only files that resolve inside the folder are served, so no request can
// read anything else. Files are opened per request, so the folder can be rebuilt while the
// server runs.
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

private:
    std::string folder_;
    mutable std::mutex mutex_;
    uint64_t requests_ = 0;
    std::map<std::string, uint64_t> served_;  // only names that exist, so it stays small
};

}  // namespace nl
