/*
 * Keeps downloaded content bundles as files in one folder and hands them out through BundleLoad
 * objects. There is no index: a file's name carries the hashed bundle name, the version and the
 * SHA-256 of its bytes, so lookup, clean-up and checking all work from the folder listing. Load
 * answers from disk when the stored bytes still match their name, and otherwise starts a web
 * request. The load is then driven by polling: each getter calls Advance, which runs Complete once
 * the request is done. Complete checks the bytes, writes them to a temporary file, opens the
 * bundle and only then renames the file to its entry name and evicts older entries.
 */
#include "platform/assets/BundleCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "platform/base/Sha256.h"
#include "platform/net/WebClient.h"
#include "platform/net/WebRequest.h"
#include "platform/system/DataPaths.h"

namespace nl {

namespace fs = std::filesystem;

namespace {

// A 64-bit value in hex. The name hash, the random end of a temporary file and the earlier
// format's names all have this width.
constexpr size_t kHashDigits = 16;
constexpr const char* kEntrySuffix = ".bundle";
constexpr const char* kPartInfix = ".part";

// Fills from the last digit backwards and keeps leading zeros, so 255 gives "00000000000000ff".
// The name checks below rely on the fixed width.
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
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char ch : text) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // the same name would hash differently there.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Takes lower-case digits only, as Hex64 and LowerHex produce them. The length test comes first,
// so the loop stays inside the text.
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

constexpr size_t kShaDigits = 64;
// "<16 hex name>-<8 hex version>-": the part of an entry's name its key fixes.
constexpr size_t kKeyPrefix = kHashDigits + 1 + 8 + 1;
// 16 + 1 + 8 + 1 = 26 characters of key prefix and 64 of hash make a stem of 90; with ".bundle" an
// entry's name has 97.
constexpr size_t kEntryStem = kKeyPrefix + kShaDigits;

// The low 32 bits are the last eight of the sixteen digits: version 3 gives "00000003".
std::string Hex32(uint32_t value) {
    return Hex64(value).substr(kHashDigits - 8);
}

// A new version changes the prefix, so entries of the old one are no longer found and stay until
// Evict, Clear or a Remove with the old key takes them.
std::string KeyPrefix(const BundleKey& key) {
    return Hex64(Fnv1a(key.name)) + "-" + Hex32(key.version) + "-";
}

// The hash in a key may be written in capitals, while file names and the name checks use lower
// case. Without this such an entry would never be recognised.
std::string LowerHex(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// "<16 hex>-<8 hex>-<64 hex>": the stem of an entry of this cache.
bool IsEntryStem(const std::string& name, size_t length) {
    // The length says where the stem ends, as the name may go on with a suffix. It is compared
    // first, so the fixed positions after it lie inside the name.
    return length == kEntryStem && IsHex(name, 0, kHashDigits) && name[kHashDigits] == '-' &&
           IsHex(name, kHashDigits + 1, 8) && name[kKeyPrefix - 1] == '-' &&
           IsHex(name, kKeyPrefix, kShaDigits);
}

// "<stem>.part<16 hex>": a download being written, or left over from a crash. Stems of the
// earlier cache format (16 hex digits, keyed by address) count too, so Clear() removes them.
bool IsPartName(const std::string& name) {
    const size_t infix = std::strlen(kPartInfix);
    // The first match is the right one, since a stem holds only hex digits and dashes and cannot
    // contain ".part" itself.
    size_t at = name.find(kPartInfix);
    if (at == std::string::npos || name.size() != at + infix + kHashDigits ||
        !IsHex(name, at + infix, kHashDigits)) {
        return false;
    }
    return IsEntryStem(name, at) || (at == kHashDigits && IsHex(name, 0, kHashDigits));
}

// "<stem>.bundle": a finished entry.
bool IsEntryName(const std::string& name) {
    const size_t suffix = std::strlen(kEntrySuffix);
    return name.size() == kEntryStem + suffix && IsEntryStem(name, kEntryStem) &&
           name.compare(kEntryStem, suffix, kEntrySuffix) == 0;
}

// "<16 hex>.bundle": an entry of the earlier format, keyed by the server's address. Such an
// entry can never be hit again and is removed wherever it is found.
bool IsLegacyEntryName(const std::string& name) {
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
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The sign is tested before the cast, which would turn -1 into a huge size. A file of
        // exactly maxBytes is accepted; one byte more gives nothing.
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

// A single write may take only part of the bytes, so the loop goes on from where it stopped. A
// result of 0 counts as failure, or the loop might never end.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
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
        // O_EXCL makes the call fail when the name exists, so another download's file is never
        // overwritten. Only that case draws a new suffix, at most eight times; other errors give
        // up at once.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return false;
        }
        // The data is forced to disk before the caller renames the file, so that a crash does not
        // leave a finished name on missing bytes.
        bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
        // The close stands first in the condition so that it runs even after a failed write;
        // otherwise the descriptor would leak.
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
    // Failures are ignored here: the entry is already in place, and if a power cut loses the
    // rename, the bundle is downloaded again.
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

// Worked out again on every call, so a later SetFolder takes effect. The reference is to a member
// that the next call overwrites.
const std::string& BundleCache::Folder() const {
    resolved_ = folder_.empty() ? DataPaths::CacheDir() : folder_;
    return resolved_;
}

bool BundleCache::IsReady() const {
    const std::string& folder = Folder();
    return DataPaths::EnsureDir(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

bool BundleCache::Clear() {
    std::error_code ec;
    fs::path folder = Folder();
    if (!fs::exists(folder, ec)) {
        // A folder that does not exist counts as cleared; false means that the check itself
        // failed.
        return !ec;
    }
    // Collect first, remove after: the listing is not disturbed while it is read.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Other files in the folder stay, as only names of the cache's own forms are collected.
        if (IsEntryName(name) || IsPartName(name) || IsLegacyEntryName(name)) {
            doomed.push_back(it->path());
        }
    }
    bool ok = !ec;
    for (const fs::path& path : doomed) {
        std::error_code removeError;
        fs::remove(path, removeError);
        // One failed removal does not stop the rest, but it makes the result false. A file that is
        // already gone is not an error.
        ok = ok && !removeError;
    }
    return ok;
}

// Find and Complete both build names here, so an entry is looked up under exactly the name it was
// stored with.
std::string BundleCache::FileName(const BundleKey& key, const std::string& sha256) {
    return KeyPrefix(key) + LowerHex(sha256) + kEntrySuffix;
}

// Returns a file name without its folder, or an empty string when nothing fits. A key with a hash
// names one exact file; a key without one accepts any content stored for its name and version.
std::string BundleCache::Find(const BundleKey& key) const {
    fs::path folder = Folder();
    std::error_code ec;
    if (!key.hash.empty()) {
        std::string name = FileName(key, key.hash);
        return Sha256::IsHex(key.hash) && fs::is_regular_file(folder / name, ec) ? name : std::string();
    }
    const std::string prefix = KeyPrefix(key);
    std::string newest;
    fs::file_time_type newestTime{};
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!IsEntryName(name) || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::error_code timeError;
        fs::file_time_type time = fs::last_write_time(it->path(), timeError);
        // The first match is taken whatever its time, because the zero file time is the clock's
        // epoch and need not lie before real ones. Load renews the time at each hit, so the newest
        // entry is the one last downloaded or used.
        if (!timeError && (newest.empty() || time > newestTime)) {
            newest = name;
            newestTime = time;
        }
    }
    return newest;
}

bool BundleCache::Contains(const BundleKey& key) const {
    return !Find(key).empty();
}

// The key's hash plays no part: all contents stored for this name and version go. Temporary files
// stay.
void BundleCache::Remove(const BundleKey& key) {
    fs::path folder = Folder();
    const std::string prefix = KeyPrefix(key);
    std::vector<fs::path> doomed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsEntryName(name) && name.compare(0, prefix.size(), prefix) == 0) {
            doomed.push_back(it->path());
        }
    }
    for (const fs::path& path : doomed) {
        fs::remove(path, ec);
    }
}

// Counts finished entries only; one whose size cannot be read adds 0.
uint64_t BundleCache::StoredBytes() const {
    uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(Folder()), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (IsEntryName(it->path().filename().string())) {
            uintmax_t size = fs::file_size(it->path(), sizeError);
            total += sizeError ? 0 : size;
        }
    }
    return total;
}

// Brings the folder under the limit by removing the entries unused for longest. The file named by
// keep counts towards the total but is never removed, so the total can stay above the limit when
// that file alone exceeds it.
void BundleCache::Evict(const std::string& keep) const {
    struct Stored {
        fs::path path;
        fs::file_time_type used;
        uint64_t size;
    };
    std::vector<Stored> entries;
    uint64_t total = 0;
    fs::path folder = Folder();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code fileError;
        // Entries of the earlier format go on every pass, even when the total is under the limit.
        if (IsLegacyEntryName(name)) {
            fs::remove(it->path(), fileError);
            continue;
        }
        if (!IsEntryName(name)) {
            continue;
        }
        uintmax_t size = fs::file_size(it->path(), fileError);
        fs::file_time_type used = fs::last_write_time(it->path(), fileError);
        if (fileError) {
            continue;
        }
        total += size;
        if (name != keep) {
            entries.push_back({it->path(), used, size});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Stored& a, const Stored& b) { return a.used < b.used; });
    for (const Stored& entry : entries) {
        // With a limit of 100, a kept file of 50 and others of 40 (oldest) and 30, the total is
        // 120; removing the 40 leaves 80 and the loop stops.
        if (total <= sizeLimit_) {
            break;
        }
        std::error_code removeError;
        // The total drops only when a file was really removed, so a failure makes the loop go on
        // to the next entry.
        if (fs::remove(entry.path, removeError)) {
            total -= entry.size;
        }
    }
}

// Returns a load in every case; a failure shows in its Error() with the load already done. The
// address is used only for downloading and is no part of the lookup, so a bundle stored from one
// server is found again when another address is given.
std::shared_ptr<BundleLoad> BundleCache::Load(const BundleKey& key, const std::string& url) {
    std::shared_ptr<BundleLoad> load(new BundleLoad(Folder(), key));
    if (!IsReady()) {
        load->error_ = "the bundle cache folder is not usable";
        load->done_ = true;
        return load;
    }
    // Checked before the lookup, since Find would report such a hash as a plain miss and a
    // download would start that could never match.
    if (!key.hash.empty() && !Sha256::IsHex(key.hash)) {
        load->error_ = "the content list gives the bundle " + key.name + " a hash that is not SHA-256";
        load->done_ = true;
        return load;
    }
    if (std::string name = Find(key); !name.empty()) {
        fs::path path = fs::path(load->folder_) / name;
        std::optional<std::vector<uint8_t>> bytes =
            ReadFile(path, WebClient::Instance().settings.maxBodyBytes);
        // The file's name holds its bytes' hash: a file changed on disk is not taken for the bundle.
        const std::string stored = name.substr(kKeyPrefix, kShaDigits);
        // The bytes are compared with the name before they are opened. For a key with a hash this
        // also proves them to be the content asked for, since Find built the name from that hash.
        if (bytes && Sha256::Hex(*bytes) == stored) {
            load->bundle_ = ContentBundle::Open(std::move(*bytes));
        }
        std::error_code ec;
        if (load->bundle_) {
            // Used now: the last to go when the cache is over its limit.
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
            load->fromCache_ = true;
            load->done_ = true;
            return load;
        }
        // A damaged entry is dropped and fetched again.
        fs::remove(path, ec);
    }
    // Only starts the download. Checking and storing wait until a getter of the load is called
    // after the request has finished.
    load->request_ = WebRequest::Get(url);
    return load;
}

bool BundleLoad::IsDone() const {
    Advance();
    return done_;
}

// A finished load reports 1 even when it failed, so success has to be read from Bundle() or
// Error().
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

// Null while the download runs and after a failure.
ContentBundlePtr BundleLoad::Bundle() const {
    Advance();
    return bundle_;
}

// Lets the const getters finish the load. Complete runs at most once, because it sets done_ and
// takes the request away.
void BundleLoad::Advance() const {
    if (!done_ && request_ && request_->IsDone()) {
        Complete();
    }
}

void BundleLoad::Complete() const {
    std::shared_ptr<WebRequest> request = std::move(request_);
    // Set before anything can fail, so that each early return below leaves a finished load.
    done_ = true;
    if (request->Failed()) {
        error_ = request->Error();
        stalled_ = request->Stalled();
        return;
    }
    fs::path folder = folder_;
    std::vector<uint8_t> bytes = request->TakeBytes();
    const std::string sha = Sha256::Hex(bytes);
    // Bytes that differ from the listed hash are rejected before anything is written. With no hash
    // in the key there is nothing to compare, and the computed one simply becomes part of the
    // name.
    if (!key_.hash.empty() && LowerHex(key_.hash) != sha) {
        error_ = "the downloaded bundle is not the one the content list names (its SHA-256 is " + sha + ")";
        return;
    }
    const std::string fileName = BundleCache::FileName(key_, sha);
    const std::string stem = fileName.substr(0, kEntryStem);
    RemoveStaleParts(folder, stem);
    fs::path temp;
    // Writing comes first because Open takes the bytes over. The file keeps its temporary name
    // until Open has accepted them, so unreadable content never becomes an entry.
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
        fs::path final = folder / fileName;
        // A rename within one folder replaces the target in a single step, so a reader finds a
        // whole entry or none. Eviction follows it so that the new file is counted, and passes its
        // name so that it stays.
        if (rename(temp.c_str(), final.c_str()) == 0) {
            SyncFolder(folder);
            BundleCache::Instance().Evict(fileName);
        } else {
            // The opened bundle is still handed out; only the stored copy is given up.
            unlink(temp.c_str());
        }
    }
}

}  // namespace nl
