/*
 * Keeps one JPEG per game and name on disk, working through directory descriptors instead of full
 * paths. A save puts the upload through the cheap checks first, then decodes and re-encodes it in
 * memory, and reaches the disk only once the new bytes exist. Saving, renaming and loading each
 * check their names before building a path, then open the game's folder through one helper, which
 * creates it for a save alone. That helper never makes the root folder, so Init has to come first
 * when it is missing. No lock is held: the methods share a counter for temporary names and
 * otherwise rely on atomic file system calls.
 */
#include "server/AvatarStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/Picture.h"
#include "server/FileDescriptor.h"

namespace nl {

namespace {

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// write() may accept only part of the data, so the rest is offered again: if 4096 of 10000 bytes
// are taken, the next call starts at byte 4096 with 5904 left. An empty buffer succeeds without
// any call.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too; retrying it could loop forever without progress.
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The folder of one game, made on first use. It must be a real directory: a symbolic link
// planted there is not followed.
int OpenGameDir(const std::string& root, const std::string& game, bool create) {
    FileDescriptor rootFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.Ok()) {
        return -1;
    }
    // EEXIST is fine, as the folder may be there from before or have just been made by a parallel
    // save. Whether it really is a directory is settled by the open below.
    if (create && mkdirat(rootFd.Get(), game.c_str(), 0755) != 0 && errno != EEXIST) {
        return -1;
    }
    // The caller owns the returned descriptor. O_NOFOLLOW refuses a link at the game's name only;
    // a root folder that is itself a link is still followed.
    return openat(rootFd.Get(), game.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The picture size the JPEG header declares, read before anything is decoded.
bool JpegHeaderSize(std::span<const uint8_t> bytes, int* w, int* h) {
    // The deleter releases the decompressor on each way out, and is not run for a null handle.
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) {
        return false;
    }
    int subsampling = 0;
    int colorspace = 0;
    return tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), w, h,
                               &subsampling, &colorspace) == 0;
}

// Atomic because saves on several threads may take a number at the same moment.
std::atomic<uint64_t> tempCounter{0};

// A missing file, and a link where a folder or a file should be (which is never followed),
// both mean there is no such picture here.
bool Absent(int err) {
    return err == ENOENT || err == ELOOP || err == ENOTDIR;
}

}  // namespace

AvatarStore::AvatarStore(std::string folder) : AvatarStore(std::move(folder), Limits{}) {}

AvatarStore::AvatarStore(std::string folder, Limits limits) : folder_(std::move(folder)), limits_(limits) {}

bool AvatarStore::IsSafeSegment(std::string_view text, size_t maxLength) {
    if (text.empty() || text.size() > maxLength) {
        return false;
    }
    for (char c : text) {
        // Explicit ranges keep the answer independent of the locale. With no dot or slash allowed,
        // "..", "a/b" and the dotted temporary names are all refused.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool AvatarStore::Init(std::string* error) {
    if (folder_.empty()) {
        SetError(error, "no avatar folder given");
        return false;
    }
    // Only the last folder of the path is made; a missing parent is reported as an error.
    if (mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) {
        SetError(error, "cannot create the avatar folder " + folder_ + ": " + std::strerror(errno));
        return false;
    }
    // EEXIST above also covers a plain file of that name, so the type is checked here. Creating
    // entries in a folder takes both write and search permission.
    struct stat st {};
    if (stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        access(folder_.c_str(), W_OK | X_OK) != 0) {
        SetError(error, "the avatar folder " + folder_ + " is not a writable folder");
        return false;
    }
    return true;
}

AvatarStore::Problem AvatarStore::Save(const std::string& game, const std::string& name,
                                       std::span<const uint8_t> upload, std::string* error) {
    if (!IsSafeSegment(game) || !IsSafeSegment(name)) {
        SetError(error, "game and device must be 1 to 64 of A-Z a-z 0-9 _ -");
        return Problem::BadName;
    }
    if (upload.size() > limits_.maxBytes) {
        SetError(error, "the picture is larger than " + std::to_string(limits_.maxBytes) + " bytes");
        return Problem::TooLarge;
    }
    if (!Picture::LooksLikeJpeg(upload)) {
        SetError(error, "the picture is not a JPEG file");
        return Problem::NotJpeg;
    }
    int w = 0;
    int h = 0;
    // A header cut short can read as a picture of 0 x 0: that is a broken file, not a big one.
    if (!JpegHeaderSize(upload, &w, &h) || w < 1 || h < 1) {
        SetError(error, "the JPEG header cannot be read (it declares no picture size)");
        return Problem::BadPicture;
    }
    // Both limits matter: by default 2048 x 512 is exactly 1048576 pixels and passes, while 2048 x
    // 513 has an allowed side but too many pixels. The product is widened to 64 bits before
    // multiplying so it cannot overflow an int.
    if (w > limits_.maxSide || h > limits_.maxSide || static_cast<int64_t>(w) * h > limits_.maxPixels) {
        SetError(error, "the picture is " + std::to_string(w) + " x " + std::to_string(h) + ", more than " +
                            std::to_string(limits_.maxSide) + " pixels a side or " +
                            std::to_string(limits_.maxPixels) + " pixels");
        return Problem::TooLarge;
    }
    std::string why;
    // Decoding comes after the size check, so a small file declaring a huge picture is refused
    // before its pixels are unpacked.
    std::optional<Picture> picture = Picture::DecodeJpeg(upload, &why);
    if (!picture) {
        SetError(error, "the picture does not decode: " + why);
        return Problem::BadPicture;
    }
    std::vector<uint8_t> jpeg = picture->EncodeJpeg(limits_.quality);
    if (jpeg.empty()) {
        SetError(error, "the picture cannot be encoded");
        return Problem::BadPicture;
    }

    // Opened only now, so a refused upload does not leave an empty game folder behind.
    FileDescriptor dir(OpenGameDir(folder_, game, true));
    if (!dir.Ok()) {
        SetError(error, "cannot open the game's avatar folder");
        return Problem::Storage;
    }
    // A leading dot keeps the temporary file out of the served names.
    const std::string final = name + ".jpg";
    // The process id separates processes and the counter separates saves within one, as in
    // ".bob.tmp-4242-7".
    const std::string temp =
        "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++tempCounter);
    FileDescriptor out(
        openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    // The data is flushed before the rename; otherwise a crash could leave the final name on a
    // file whose contents never reached the disk.
    bool ok = out.Ok() && WriteAll(out.Get(), jpeg.data(), jpeg.size()) && fsync(out.Get()) == 0;
    ok = ok && renameat(dir.Get(), temp.c_str(), dir.Get(), final.c_str()) == 0;
    if (!ok) {
        // Saved at once, since unlinkat may overwrite errno before the message is built.
        const int cause = errno;
        // With O_EXCL an open descriptor means this call created the file, so the cleanup cannot
        // remove another save's temporary file.
        if (out.Ok()) {
            unlinkat(dir.Get(), temp.c_str(), 0);
        }
        SetError(error, std::string("cannot store the picture: ") + std::strerror(cause));
        return Problem::Storage;
    }
    // Flushes the directory entry, so that the rename itself also survives a crash.
    fsync(dir.Get());
    return Problem::None;
}

bool AvatarStore::Rename(const std::string& game, const std::string& from, const std::string& to,
                         std::string* error) {
    if (!IsSafeSegment(game) || !IsSafeSegment(from) || !IsSafeSegment(to)) {
        SetError(error, "not a picture name");
        return false;
    }
    FileDescriptor dir(OpenGameDir(folder_, game, false));
    if (!dir.Ok()) {
        return true;  // no folder for the game: no picture to move
    }
    const std::string source = from + ".jpg";
    const std::string target = to + ".jpg";
    struct stat st {};
    // The entry itself is examined, not what a link points to, so a link under the old name counts
    // as no picture.
    if (fstatat(dir.Get(), source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return true;
    }
    // A link, not a rename, so that a picture already under the new name is never replaced.
    if (linkat(dir.Get(), source.c_str(), dir.Get(), target.c_str(), 0) != 0 && errno != EEXIST) {
        SetError(error, std::string("cannot rename the picture: ") + std::strerror(errno));
        return false;
    }
    // Reached both when the link was made and when the new name was already taken. The new name
    // exists before the old one goes, so an interruption between the two steps leaves the picture
    // reachable, and a repeated call finishes the job.
    if (unlinkat(dir.Get(), source.c_str(), 0) != 0) {
        SetError(error, std::string("cannot remove the old picture: ") + std::strerror(errno));
        return false;
    }
    fsync(dir.Get());
    return true;
}

std::optional<std::vector<uint8_t>> AvatarStore::Load(const std::string& game, const std::string& name,
                                                      Problem* problem) const {
    auto fail = [problem](Problem p) {
        if (problem != nullptr) {
            *problem = p;
        }
        return std::nullopt;
    };
    if (!IsSafeSegment(game) || !IsSafeSegment(name)) {
        return fail(Problem::BadName);
    }
    FileDescriptor dir(OpenGameDir(folder_, game, false));
    if (!dir.Ok()) {
        return fail(Absent(errno) ? Problem::NotFound : Problem::Storage);
    }
    const std::string file = name + ".jpg";
    FileDescriptor in(openat(dir.Get(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.Ok()) {
        return fail(Absent(errno) ? Problem::NotFound : Problem::Storage);
    }
    // Checked on the open descriptor, so type and size belong to the very file being read, even if
    // a save replaces the name meanwhile. By default the bound is 4 x 262144 = 1048576 bytes, and
    // anything larger is reported as not found.
    struct stat st {};
    // Only files this store wrote are served; anything else in the folder is not ours.
    if (fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) > 4 * limits_.maxBytes) {
        return fail(Problem::NotFound);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(in.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An end of file before the expected size is a storage error, so a shortened picture is
        // never returned.
        if (n <= 0) {
            return fail(Problem::Storage);
        }
        got += static_cast<size_t>(n);
    }
    if (problem != nullptr) {
        *problem = Problem::None;
    }
    return bytes;
}

}  // namespace nl
