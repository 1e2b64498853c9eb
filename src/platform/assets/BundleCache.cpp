/*
 * Stores downloaded bundles on disk and hands out loads that finish at once from an entry or later
 * from a download. Load tries the entry first and starts a request when it is missing or does not
 * open. The first query after the request ends runs Complete, which writes a part file, opens the
 * bytes as a bundle and only then renames the part to its entry name. Each load keeps its own copy
 * of the folder, so a later SetFolder does not redirect a running download.
 */
#include "platform/assets/BundleCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "platform/net/WebClient.h"
#include "platform/net/WebRequest.h"
#include "platform/system/DataPaths.h"

namespace nl {

namespace fs = std::filesystem;

namespace {

// A 64-bit hash at four bits a digit. The name tests and the stem cut in Complete rely on this
// length.
constexpr size_t kHashDigits = 16;
constexpr const char* kEntrySuffix = ".bundle";
constexpr const char* kPartInfix = ".part";

// Fills the digits from the right and keeps leading zeros, so 0x2a gives "000000000000002a".
std::string Hex64(uint64_t value) {
    static const char* const kHex = "0123456789abcdef";
    std::string out(kHashDigits, '0');
    for (size_t i = 0; i < kHashDigits; ++i) {
        out[kHashDigits - 1 - i] = kHex[value & 15];
        value >>= 4;
    }
    return out;
}

// FNV-1a, 64 bits.
uint64_t Fnv1a(const std::string& text) {
    // Entry names on disk depend on these constants; with other values, existing entries would no
    // longer be found.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char ch : text) {
        // The cast keeps bytes of 0x80 and above from being sign-extended, which would give
        // another hash where char is signed.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Accepts lower case only, as Hex64 writes it. The length test comes first so the loop cannot read
// past the end.
bool IsHex(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) {
        return false;
    }
    for (size_t i = from; i < from + count; ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "<16 hex>.part<16 hex>": a download being written, or left over from a crash.
bool IsPartName(const std::string& name) {
    const size_t infix = std::strlen(kPartInfix);
    return name.size() == 2 * kHashDigits + infix && IsHex(name, 0, kHashDigits) &&
           name.compare(kHashDigits, infix, kPartInfix) == 0 && IsHex(name, kHashDigits + infix, kHashDigits);
}

// "<16 hex>.bundle": a finished entry.
bool IsEntryName(const std::string& name) {
    const size_t suffix = std::strlen(kEntrySuffix);
    return name.size() == kHashDigits + suffix && IsHex(name, 0, kHashDigits) &&
           name.compare(kHashDigits, suffix, kEntrySuffix) == 0;
}

// Reads a whole cache file; nothing when it cannot be read or is larger than any download could be.
std::optional<std::vector<uint8_t>> ReadFile(const fs::path& path, size_t maxBytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    uint8_t buffer[1 << 16];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The negative case is tested first, since casting -1 to size_t would give a huge number.
        // A file of exactly maxBytes is accepted.
        if (n < 0 || out.size() + static_cast<size_t>(n) > maxBytes) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    close(fd);
    return out;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the data, so each turn continues from what is done. A result
        // of 0 counts as failure, or the loop might never end.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the bytes to a new "<stem>.part<random>" file in the folder and forces them to disk.
// On failure nothing is left behind.
bool WriteTemporary(const fs::path& folder, const std::string& stem, const std::vector<uint8_t>& bytes,
                    fs::path* tempPath) {
    std::random_device random;
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint64_t suffix = (static_cast<uint64_t>(random()) << 32) ^ random();
        fs::path path = folder / (stem + kPartInfix + Hex64(suffix));
        // O_EXCL refuses a name that already exists, so no other file is overwritten; a clash
        // draws a new suffix, for at most eight tries.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return false;
        }
        // The data is forced to disk before the caller renames the file, so a crash should not
        // leave an entry name on unfinished content.
        bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
        // close stands first in the expression so that it runs even when writing failed.
        ok = close(fd) == 0 && ok;
        if (!ok) {
            unlink(path.c_str());
            return false;
        }
        *tempPath = path;
        return true;
    }
    return false;
}

// Makes a rename within the folder durable.
void SyncFolder(const fs::path& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: if this fails, the renamed entry is still usable now.
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Partial downloads of one entry that a crashed run left behind.
void RemoveStaleParts(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsPartName(name) && name.compare(0, stem.size(), stem) == 0) {
            // A separate error code, so a file that cannot be removed does not end the listing.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

BundleCache& BundleCache::Instance() {
    static BundleCache cache;
    return cache;
}

void BundleCache::SetFolder(std::string dir) {
    folder_ = std::move(dir);
}

const std::string& BundleCache::Folder() const {
    // The reference points at resolved_, which the next call overwrites; callers that need the
    // path for longer must copy it.
    resolved_ = folder_.empty() ? DataPaths::CacheDir() : folder_;
    return resolved_;
}

bool BundleCache::IsReady() const {
    const std::string& folder = Folder();
    // Creating a file in a folder takes both write and search permission on it.
    return DataPaths::EnsureDir(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

bool BundleCache::Clear() {
    std::error_code ec;
    fs::path folder = Folder();
    if (!fs::exists(folder, ec)) {
        // A missing folder counts as cleared; failing to find out does not.
        return !ec;
    }
    // Collect first, remove after: the listing is not disturbed while it is read.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsEntryName(name) || IsPartName(name)) {
            doomed.push_back(it->path());
        }
    }
    // A listing cut short makes the result false, but the files found so far are still removed,
    // and one failed removal does not stop the rest.
    bool ok = !ec;
    for (const fs::path& path : doomed) {
        std::error_code removeError;
        fs::remove(path, removeError);
        ok = ok && !removeError;
    }
    return ok;
}

std::string BundleCache::FileName(const std::string& url, uint32_t version) {
    // The line break separates address from version; without it, "a1" with version 2 and "a" with
    // version 12 would share a key.
    return Hex64(Fnv1a(url + "\n" + std::to_string(version))) + kEntrySuffix;
}

bool BundleCache::Contains(const std::string& url, uint32_t version) const {
    std::error_code ec;
    // Only looks for the file without opening it, so Load may still download when this is true.
    return fs::is_regular_file(fs::path(Folder()) / FileName(url, version), ec);
}

std::shared_ptr<BundleLoad> BundleCache::Load(const std::string& url, uint32_t version) {
    // The constructor is private and open to this class as a friend, which std::make_shared could
    // not use.
    std::shared_ptr<BundleLoad> load(new BundleLoad(Folder(), FileName(url, version)));
    // An unusable folder ends the load with an error, and no request is made.
    if (!IsReady()) {
        load->error_ = "the bundle cache folder is not usable";
        load->done_ = true;
        return load;
    }
    fs::path path = fs::path(load->folder_) / load->fileName_;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::optional<std::vector<uint8_t>> bytes =
            ReadFile(path, WebClient::Instance().settings.maxBodyBytes);
        if (bytes) {
            load->bundle_ = ContentBundle::Open(std::move(*bytes));
        }
        if (load->bundle_) {
            load->fromCache_ = true;
            load->done_ = true;
            return load;
        }
        // A damaged entry is dropped and fetched again.
        fs::remove(path, ec);
    }
    load->request_ = WebRequest::Get(url);
    return load;
}

bool BundleLoad::IsDone() const {
    Advance();
    return done_;
}

float BundleLoad::Progress() const {
    Advance();
    if (done_) {
        return 1.0f;
    }
    return request_ ? request_->Progress() : 0.0f;
}

const std::string& BundleLoad::Error() const {
    Advance();
    return error_;
}

ContentBundlePtr BundleLoad::Bundle() const {
    Advance();
    return bundle_;
}

void BundleLoad::Advance() const {
    // Both tests make sure Complete runs at most once per load; one served from the cache has no
    // request at all.
    if (!done_ && request_ && request_->IsDone()) {
        Complete();
    }
}

void BundleLoad::Complete() const {
    // Moving the request out empties request_, and done_ is set before the first return, so every
    // way out leaves the load finished.
    std::shared_ptr<WebRequest> request = std::move(request_);
    done_ = true;
    if (request->Failed()) {
        error_ = request->Error();
        return;
    }
    fs::path folder = folder_;
    std::string stem = fileName_.substr(0, kHashDigits);
    std::vector<uint8_t> bytes = request->TakeBytes();
    RemoveStaleParts(folder, stem);
    fs::path temp;
    // Written before Open, because the bytes are moved into that call and are not available
    // afterwards.
    bool written = WriteTemporary(folder, stem, bytes, &temp);
    std::string openError;
    bundle_ = ContentBundle::Open(std::move(bytes), &openError);
    if (!bundle_) {
        if (written) {
            unlink(temp.c_str());
        }
        error_ = "the downloaded bundle is unreadable: " + openError;
        return;
    }
    // A bundle that could not be written (a full disk, say) is still good to use; it is
    // simply downloaded again next time.
    if (written) {
        fs::path final = folder / fileName_;
        // The part lies in the same folder, so the rename swaps the entry in as one step,
        // replacing an older one. If it fails, the part is removed and the bundle is still
        // returned without an error.
        if (rename(temp.c_str(), final.c_str()) == 0) {
            SyncFolder(folder);
        } else {
            unlink(temp.c_str());
        }
    }
}

}  // namespace nl
