#include "server/ContentService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "server/FileDescriptor.h"

namespace nl {

namespace fs = std::filesystem;

namespace {

// Files up to this size are read whole; larger ones (bundles) are streamed from the open file.
constexpr size_t kReadWholeLimit = 64 << 10;
constexpr size_t kChunk = 64 << 10;

bool IsSafeSegment(std::string_view segment) {
    if (segment.empty() || segment.front() == '.') {
        return false;
    }
    return std::all_of(segment.begin(), segment.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

// True when `path` lies strictly inside `root`, comparing whole components (so "/srv/content2"
// is not inside "/srv/content").
bool IsInside(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *r != *p) {
            return false;
        }
    }
    return p != path.end();
}

// Reads exactly `size` bytes from the start of the file; nothing when it is shorter now.
std::optional<std::string> ReadWhole(int fd, size_t size) {
    std::string out(size, '\0');
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        done += static_cast<size_t>(n);
    }
    return out;
}

void NotFound(HttpResponse& res) {
    res.status = 404;
    res.SetContent("not found\n", "text/plain; charset=utf-8");
}

}  // namespace

ContentService::ContentService(std::string folder) : folder_(std::move(folder)) {}

bool ContentService::Init(std::string* error) const {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        if (error != nullptr) {
            *error = "the content folder " + folder_ + " does not exist or is not a folder";
        }
        return false;
    }
    return true;
}

bool ContentService::Reload(std::string* error) {
    return Init(error);
}

void ContentService::Register(HttpServer& server) {
    // One or two segments only: deeper paths belong to other services (or to nobody).
    server.Get(R"(/[^/]+(/[^/]+)?)", [this](const HttpRequest& req, HttpResponse& res) { Handle(req, res); },
               "content");
}

uint64_t ContentService::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

uint64_t ContentService::ServedCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = served_.find(name);
    return it == served_.end() ? 0 : it->second;
}

bool ContentService::IsSafeName(std::string_view name) {
    const size_t slash = name.find('/');
    if (slash == std::string_view::npos) {
        return IsSafeSegment(name);
    }
    return IsSafeSegment(name.substr(0, slash)) && IsSafeSegment(name.substr(slash + 1));
}

std::string ContentService::ContentType(std::string_view name) {
    const std::string_view suffix = ".txt";
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
        return "text/plain; charset=utf-8";
    }
    return "application/octet-stream";
}

void ContentService::Handle(const HttpRequest& req, HttpResponse& res) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_;
    }
    // The path arrives percent-decoded, so "%2e%2e" is checked as "..".
    if (req.path.empty() || req.path.front() != '/') {
        NotFound(res);
        return;
    }
    const std::string name = req.path.substr(1);
    if (!IsSafeName(name)) {
        NotFound(res);
        return;
    }
    // The folder is resolved per request, so a folder swapped by renaming a link is followed.
    std::error_code ec;
    const fs::path root = fs::canonical(folder_, ec);
    if (ec) {
        NotFound(res);
        return;
    }
    const fs::path target = fs::weakly_canonical(root / name, ec);
    if (ec || !IsInside(root, target)) {
        NotFound(res);
        return;
    }
    // The resolved path has no links left; O_NOFOLLOW refuses one swapped in since, and
    // O_NONBLOCK keeps a FIFO in the folder from stalling the worker.
    auto file = std::make_shared<FileDescriptor>(
        open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (file->Get() < 0 || fstat(file->Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        NotFound(res);
        return;
    }
    const auto size = static_cast<size_t>(st.st_size);
    const std::string type = ContentType(name);
    res.SetHeader("Cache-Control", "no-cache");
    res.SetHeader("X-Content-Type-Options", "nosniff");
    if (size <= kReadWholeLimit) {
        std::optional<std::string> bytes = ReadWhole(file->Get(), size);
        if (!bytes) {
            res.status = 500;
            res.SetContent("the file changed while it was read\n", "text/plain; charset=utf-8");
            return;
        }
        res.SetContent(std::move(*bytes), type);
    } else {
        // Streamed from the open file: a file replaced by a rename keeps serving the old bytes;
        // one cut short in place ends the reply early instead of sending wrong bytes.
        res.SetStream(size, type, [file](uint64_t offset, size_t wanted, std::string* out) {
            const size_t start = out->size();
            out->resize(start + std::min(wanted, kChunk));
            ssize_t n = 0;
            do {
                n = pread(file->Get(), out->data() + start, out->size() - start, static_cast<off_t>(offset));
            } while (n < 0 && errno == EINTR);
            out->resize(start + (n > 0 ? static_cast<size_t>(n) : 0));
            return n > 0;
        });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++served_[name];
}

}  // namespace nl
