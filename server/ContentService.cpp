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
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        for (auto& [name, r] : resolved_) {
            servedBefore_[name] += r->served->load();
        }
        resolved_.clear();
    }
    return Init(error);
}

void ContentService::Register(HttpServer& server) {
    // One or two segments only: deeper paths belong to other services (or to nobody). A file is
    // found and opened on the connection's loop, as nginx does.
    server.Get(R"(/[^/]+(/[^/]+)?)", [this](const HttpRequest& req, HttpResponse& res) { Handle(req, res); },
               "content", HttpServer::Work::Quick);
}

uint64_t ContentService::RequestCount() const {
    return requests_;
}

uint64_t ContentService::ServedCount(const std::string& name) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto before = servedBefore_.find(name);
    auto now = resolved_.find(name);
    return (before == servedBefore_.end() ? 0 : before->second) +
           (now == resolved_.end() ? 0 : now->second->served->load());
}

int ContentService::OpenResolved(const std::string& name, std::shared_ptr<Resolved>* resolved) {
    const std::string path = folder_ + "/" + name;
    struct stat st {};
    const bool present = stat(path.c_str(), &st) == 0;
    if (present) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        auto it = resolved_.find(name);
        if (it != resolved_.end() && it->second->device == st.st_dev && it->second->inode == st.st_ino) {
            // The path still leads to the file that was checked: open that file itself.
            const int fd = open(it->second->target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            struct stat opened {};
            if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev &&
                opened.st_ino == st.st_ino) {
                *resolved = it->second;
                return fd;
            }
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    if (!present) {
        return -1;
    }
    // Resolved afresh: the folder too, so a folder swapped by renaming a link is followed.
    ++resolutions_;
    std::error_code ec;
    const fs::path root = fs::canonical(folder_, ec);
    if (ec) {
        return -1;
    }
    const fs::path target = fs::weakly_canonical(root / name, ec);
    if (ec || !IsInside(root, target)) {
        return -1;
    }
    // The resolved path has no links left; O_NOFOLLOW refuses one swapped in since, and
    // O_NONBLOCK keeps a FIFO in the folder from stalling the worker.
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat opened {};
    if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (resolved_.size() >= kMaxResolved && resolved_.find(name) == resolved_.end()) {
        for (auto& [old, r] : resolved_) {
            servedBefore_[old] += r->served->load();
        }
        resolved_.clear();
    }
    // A fresh entry each time: a request still counting on the old one keeps it alive.
    auto fresh = std::make_shared<Resolved>();
    fresh->target = target.string();
    fresh->device = opened.st_dev;
    fresh->inode = opened.st_ino;
    std::shared_ptr<Resolved>& slot = resolved_[name];
    if (slot) {
        fresh->served = slot->served;
    }
    slot = fresh;
    *resolved = std::move(fresh);
    return fd;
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
    ++requests_;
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
    std::shared_ptr<Resolved> resolved;
    auto file = std::make_shared<FileDescriptor>(OpenResolved(name, &resolved));
    struct stat st {};
    if (!file->Ok() || fstat(file->Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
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
        res.file = file;  // the front may send it straight from the file instead
    }
    ++*resolved->served;
}

}  // namespace nl
