/*
 * Recognises a sound by its leading bytes and works out its length in seconds, and builds a clip
 * only when both succeed. FromBytes picks the route: WAV headers are walked here, while OGG and
 * MP3 go through the function given to SetLengthDecoder, which therefore has to be set before such
 * a clip is loaded. The helpers hand back a bare reason on failure, and FromBytes turns it into
 * the caller's message. Silent skips all of this and takes its length from the caller.
 */
#include "platform/audio/AudioClip.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace nl {
namespace {

enum class Kind { None, Wav, Ogg, Mp3 };

constexpr uint16_t kWavPcm = 1;
constexpr uint16_t kWavFloat = 3;
// Marks a format chunk whose real encoding sits further in; WavLength replaces it before
// CheckFormat runs, so CheckFormat has no case for it.
constexpr uint16_t kWavExtensible = 0xFFFE;

// Little-endian read, built byte by byte so neither alignment nor host byte order matters: 0x44
// 0xAC gives 0xAC44, or 44100. There is no bounds check, so callers must have made sure of the
// bytes first.
uint16_t Le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool Tag(std::span<const uint8_t> b, size_t at, const char* tag) {
    // The size test comes first so that the compare cannot read past the end; a short input is
    // simply no match.
    return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

Kind Detect(std::span<const uint8_t> b) {
    if (Tag(b, 0, "RIFF")) {
        return Kind::Wav;
    }
    if (Tag(b, 0, "OggS")) {
        return Kind::Ogg;
    }
    if (b.size() >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
        return Kind::Mp3;
    }
    // An MPEG audio frame header: 11 sync bits, then a version other than "reserved" (01)
    // and a layer other than "reserved" (00).
    if (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 &&
        ((b[1] >> 1) & 3) != 0) {
        // For example 0xFF 0xFB passes: its sync bits are set, its version bits are 11 and its
        // layer bits 01.
        return Kind::Mp3;
    }
    return Kind::None;
}

struct WavFormat {
    uint16_t encoding = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// A returned value is the reason for refusal; an empty result means the format is accepted.
std::optional<std::string> CheckFormat(const WavFormat& f) {
    if (f.encoding == kWavPcm) {
        if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) {
            return "PCM with " + std::to_string(f.bits) + " bits per sample";
        }
    } else if (f.encoding == kWavFloat) {
        // The mixer's loader reads 32-bit floats only; a longer float would load but never play.
        if (f.bits != 32) {
            return "float samples of " + std::to_string(f.bits) + " bits";
        }
    } else {
        return "unsupported encoding " + std::to_string(f.encoding) + " (only PCM and float)";
    }
    if (f.channels == 0 || f.channels > 8) {
        return std::to_string(f.channels) + " channels";
    }
    if (f.rate == 0) {
        return "a sample rate of 0";
    }
    // Channels and bits are known to be non-zero here, so a block size that passes is too, and
    // WavLength can divide by it. 16-bit stereo needs 2 * (16 / 8) = 4.
    if (f.blockAlign != f.channels * (f.bits / 8)) {
        return "a block size that does not match its channels and sample size";
    }
    // Multiplied in 64 bits, because a large rate times the block size could wrap in 32 and match
    // by accident.
    if (static_cast<uint64_t>(f.byteRate) != static_cast<uint64_t>(f.rate) * f.blockAlign) {
        return "a byte rate that does not match its sample rate and block size";
    }
    return std::nullopt;
}

// Length of a RIFF/WAVE sound from its headers: whole sample frames of the data chunk
// over the sample rate. Chunks are walked within the bytes actually present; the size in
// the RIFF header is often wrong and is not trusted.
std::optional<double> WavLength(std::span<const uint8_t> b, std::string& why) {
    if (!Tag(b, 8, "WAVE")) {
        why = "a RIFF file that is not WAVE";
        return std::nullopt;
    }
    std::optional<WavFormat> format;
    size_t pos = 12;
    // The WAVE tag at offset 8 proved at least 12 bytes, and pos never passes the end, so this
    // unsigned subtraction cannot wrap. A tail of under 8 bytes ends the walk.
    while (b.size() - pos >= 8) {
        const bool isFmt = Tag(b, pos, "fmt ");
        const bool isData = Tag(b, pos, "data");
        const uint32_t size = Le32(b, pos + 4);
        pos += 8;
        // Compared with what remains instead of adding size to pos, so a huge size cannot overflow
        // the test.
        if (size > b.size() - pos) {
            why = isData ? "a data chunk longer than the file (truncated)" : "a chunk longer than the file";
            return std::nullopt;
        }
        if (isFmt) {
            if (size < 16) {
                why = "a format chunk of " + std::to_string(size) + " bytes";
                return std::nullopt;
            }
            WavFormat f;
            f.encoding = Le16(b, pos);
            f.channels = Le16(b, pos + 2);
            f.rate = Le32(b, pos + 4);
            f.byteRate = Le32(b, pos + 8);
            f.blockAlign = Le16(b, pos + 12);
            f.bits = Le16(b, pos + 14);
            // 16 basic bytes, a 2-byte extension size and 22 bytes of extension make the 40
            // required below.
            if (f.encoding == kWavExtensible) {
                // The real encoding is the first two bytes of the sub-format GUID.
                if (size < 40 || Le16(b, pos + 16) < 22) {
                    why = "an extensible format chunk that is too short";
                    return std::nullopt;
                }
                f.encoding = Le16(b, pos + 24);
            }
            if (auto bad = CheckFormat(f)) {
                why = *bad;
                return std::nullopt;
            }
            format = f;
        } else if (isData) {
            if (!format) {
                why = "sound data before its format";
                return std::nullopt;
            }
            // Integer division drops a trailing partial frame: 10 bytes in blocks of 4 count as 2
            // frames. The first data chunk settles the result, and an empty one is a valid sound
            // of length 0.
            const uint32_t frames = size / format->blockAlign;
            return static_cast<double>(frames) / format->rate;
        }
        // Chunks are padded to an even size.
        pos += size;
        // A 5-byte chunk advances by 6; when the padding byte is absent at the end of the input,
        // pos stays at the end.
        if ((size & 1) != 0 && pos < b.size()) {
            ++pos;
        }
    }
    why = format ? "no data chunk" : "no format chunk";
    return std::nullopt;
}

// Installed by the sound back end; constant-initialised, so it is set before any static
// initialiser of another file can run.
AudioClip::LengthDecoder lengthDecoder = nullptr;

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Wav:
            return "WAV";
        case Kind::Ogg:
            return "OGG";
        case Kind::Mp3:
            return "MP3";
        case Kind::None:
            break;
    }
    return "sound";
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::string name, std::span<const uint8_t> bytes,
                                                std::string* error) {
    const Kind kind = Detect(bytes);
    std::string why;
    std::optional<double> length;
    if (kind == Kind::None) {
        why = "not a WAV, OGG or MP3 sound";
    } else if (kind == Kind::Wav) {
        length = WavLength(bytes, why);
    } else {
        length = lengthDecoder ? lengthDecoder(bytes, kind == Kind::Ogg, &why) : std::nullopt;
        if (!lengthDecoder) {
            why = "this program has no sound decoder";
        }
    }
    if (!length) {
        // An unrecognised sound has no kind to name, so its reason stands alone; otherwise the
        // text reads like: sound "x": WAV: no data chunk.
        if (error) {
            *error = "sound \"" + name + "\": " + (kind == Kind::None ? why : KindName(kind) + (": " + why));
        }
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    // The span only borrows the caller's bytes, so the clip takes its own copy.
    clip->encoded.assign(bytes.begin(), bytes.end());
    clip->length = *length;
    return clip;
}

void AudioClip::SetLengthDecoder(LengthDecoder decoder) {
    lengthDecoder = decoder;
}

std::shared_ptr<AudioClip> AudioClip::Silent(std::string name, double seconds) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    // NaN, infinite, zero and negative lengths all become 0.
    clip->length = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return clip;
}

}  // namespace nl
