// Lengths of OGG Vorbis and MP3 sounds from libvorbisfile and libmpg123, read from memory.
#include "platform/audio/StreamLength.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nl {
namespace {

// A read position in the sound's bytes, for the decoders' read and seek callbacks.
struct Reader {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    size_t Read(void* into, size_t count) {
        // at never exceeds the size, so the subtraction cannot wrap. With 10 bytes and at = 8, a
        // request for 4 yields 2, and the next yields 0, which the decoders take as the end.
        const size_t n = std::min(count, bytes.size() - at);
        std::memcpy(into, bytes.data() + at, n);
        at += n;
        return n;
    }
    int64_t Seek(int64_t offset, int whence) {
        // Any whence other than SEEK_SET and SEEK_CUR counts from the end.
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(at)
                                                  : static_cast<int64_t>(bytes.size());
        const int64_t to = base + offset;
        // A target exactly at the end is allowed; a refused seek leaves the position where it was.
        if (to < 0 || to > static_cast<int64_t>(bytes.size())) {
            return -1;
        }
        at = static_cast<size_t>(to);
        return to;
    }
};

std::optional<double> VorbisLength(Reader& reader, std::string* why) {
    // Zeroed so that the close callback stays null: the reader belongs to Of, and ov_clear must
    // not try to close it.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* into, size_t size, size_t count, void* source) -> size_t {
        // Follows fread in returning whole items, not bytes; the zero test avoids a division by
        // zero.
        return size == 0 ? 0 : static_cast<Reader*>(source)->Read(into, size * count) / size;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        return static_cast<Reader*>(source)->Seek(offset, whence) < 0 ? -1 : 0;
    };
    callbacks.tell_func = [](void* source) -> long {
        return static_cast<long>(static_cast<Reader*>(source)->at);
    };
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) {
        *why = "not an Ogg Vorbis stream";
        return std::nullopt;
    }
    // Passing -1 asks for the total over all logical streams, which needs the seek and tell
    // callbacks above.
    const double seconds = ov_time_total(&file, -1);
    ov_clear(&file);
    // Negative library error codes are refused along with NaN and infinity; a length of 0 is
    // accepted, unlike for MP3.
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        *why = "an Ogg Vorbis stream of no known length";
        return std::nullopt;
    }
    return seconds;
}

std::optional<double> Mp3Length(Reader& reader, std::string* why) {
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) {
        *why = std::string("no MP3 decoder: ") + mpg123_plain_strerror(error);
        return std::nullopt;
    }
    auto read = [](void* source, void* into, size_t count) -> mpg123_ssize_t {
        return static_cast<mpg123_ssize_t>(static_cast<Reader*>(source)->Read(into, count));
    };
    auto seek = [](void* source, off_t offset, int whence) -> off_t {
        return static_cast<off_t>(static_cast<Reader*>(source)->Seek(offset, whence));
    };
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    std::optional<double> seconds;
    // The order matters: the callbacks must be in place before the open, and the format is read
    // before the scan. The scan goes through the whole stream, so that the length is counted and
    // not estimated. The first failure skips the rest, and a rate of 0 never reaches the division.
    if (mpg123_replace_reader_handle(handle, read, seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, &reader) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        mpg123_scan(handle) != MPG123_OK) {
        *why = std::string("not an MP3 stream: ") + mpg123_strerror(handle);
    } else if (const off_t samples = mpg123_length(handle); samples <= 0) {
        *why = "an MP3 stream of no samples";
    } else {
        // mpg123 counts samples per channel, so the channel count plays no part: 66150 samples at
        // 44100 Hz last 1.5 seconds.
        seconds = static_cast<double>(samples) / static_cast<double>(rate);
    }
    // Success and failure both arrive here, so the handle is released either way, after
    // mpg123_strerror has used it.
    mpg123_close(handle);
    mpg123_delete(handle);
    return seconds;
}

}  // namespace

// The reader lives on this stack frame, which is enough because both decoders are closed before
// their function returns. why must not be null, since the failure paths write to it unchecked.
std::optional<double> StreamLength::Of(std::span<const uint8_t> bytes, bool ogg, std::string* why) {
    Reader reader{bytes};
    return ogg ? VorbisLength(reader, why) : Mp3Length(reader, why);
}

}  // namespace nl
