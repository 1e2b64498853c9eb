#pragma once

// Zip archives built in memory for tests: well-formed ones through libzip (ZipBuilder), and
// hand-written ones (RawZip) for archives that no honest writer produces: lying sizes,
// duplicate or overlapping entries, odd methods and flags.

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nl::test {

enum class ZipMethod { Store, Deflate, Bzip2 };

inline std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Copies a finished libzip write target (a buffer source kept alive) into a byte vector.
inline std::vector<uint8_t> ReadZipSource(zip_source_t* source) {
    std::vector<uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_open(source) < 0) {
        return out;
    }
    if (zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
        out.resize(st.size);
        zip_int64_t got = zip_source_read(source, out.data(), out.size());
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    }
    zip_source_close(source);
    return out;
}

// Builds a well-formed archive with libzip. Entries keep the order they were added in.
class ZipBuilder {
public:
    ZipBuilder& Add(std::string name, std::vector<uint8_t> bytes, ZipMethod method = ZipMethod::Deflate) {
        entries_.push_back({std::move(name), std::move(bytes), method, {}, false, 0});
        return *this;
    }
    ZipBuilder& Add(std::string name, std::string_view text, ZipMethod method = ZipMethod::Deflate) {
        return Add(std::move(name), Bytes(text), method);
    }
    // An entry filled with `size` zero bytes, produced lazily so large ones cost no memory.
    ZipBuilder& AddZeros(std::string name, uint64_t size, ZipMethod method = ZipMethod::Deflate) {
        entries_.push_back({std::move(name), {}, method, {}, false, size});
        return *this;
    }
    // A deflated entry encrypted with AES-256 under the password.
    ZipBuilder& AddEncrypted(std::string name, std::string_view text, std::string password) {
        entries_.push_back({std::move(name), Bytes(text), ZipMethod::Deflate, std::move(password), false, 0});
        return *this;
    }
    // A folder entry; the name should end in "/".
    ZipBuilder& AddDirectory(std::string name) {
        entries_.push_back({std::move(name), {}, ZipMethod::Store, {}, true, 0});
        return *this;
    }

    // The archive bytes; empty (and a test failure) when libzip refuses something.
    std::vector<uint8_t> Build() const {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_error_fini(&error);
        if (target == nullptr) {
            ADD_FAILURE() << "cannot create a zip write buffer";
            return {};
        }
        zip_source_keep(target);
        zip_error_init(&error);
        zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
        zip_error_fini(&error);
        if (archive == nullptr) {
            zip_source_free(target);
            ADD_FAILURE() << "cannot start a zip archive";
            return {};
        }
        // Zero sources must outlive zip_close, which is when libzip reads them.
        std::vector<std::unique_ptr<ZeroSource>> zeros;
        bool ok = true;
        for (const Entry& e : entries_) {
            ok = AddEntry(archive, e, zeros) && ok;
        }
        std::vector<uint8_t> out;
        if (!ok) {
            zip_discard(archive);
        } else if (zip_close(archive) != 0) {
            ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
            zip_discard(archive);
        } else {
            out = ReadZipSource(target);
        }
        zip_source_free(target);
        return out;
    }

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> bytes;
        ZipMethod method;
        std::string password;
        bool directory;
        uint64_t zeros;
    };
    struct ZeroSource {
        uint64_t size = 0;
        uint64_t position = 0;
    };

    static zip_int64_t ZeroCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* z = static_cast<ZeroSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                z->position = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                zip_uint64_t n = std::min<zip_uint64_t>(length, z->size - z->position);
                std::memset(data, 0, n);
                z->position += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = z->size;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(*st);
            }
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_ERROR:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                return -1;
        }
    }

    static bool AddEntry(zip_t* archive, const Entry& e, std::vector<std::unique_ptr<ZeroSource>>& zeros) {
        if (e.directory) {
            if (zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_GUESS) < 0) {
                ADD_FAILURE() << "zip_dir_add '" << e.name << "': " << zip_strerror(archive);
                return false;
            }
            return true;
        }
        zip_source_t* source = nullptr;
        if (e.zeros > 0) {
            zeros.push_back(std::make_unique<ZeroSource>(ZeroSource{e.zeros, 0}));
            source = zip_source_function(archive, ZeroCallback, zeros.back().get());
        } else {
            source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        }
        if (source == nullptr) {
            ADD_FAILURE() << "zip source for '" << e.name << "': " << zip_strerror(archive);
            return false;
        }
        zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            ADD_FAILURE() << "zip_file_add '" << e.name << "': " << zip_strerror(archive);
            return false;
        }
        zip_int32_t method = e.method == ZipMethod::Store   ? ZIP_CM_STORE
                             : e.method == ZipMethod::Bzip2 ? ZIP_CM_BZIP2
                                                            : ZIP_CM_DEFLATE;
        auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, method, 0) != 0) {
            ADD_FAILURE() << "compression of '" << e.name << "': " << zip_strerror(archive);
            return false;
        }
        if (!e.password.empty() &&
            zip_file_set_encryption(archive, i, ZIP_EM_AES_256, e.password.c_str()) != 0) {
            ADD_FAILURE() << "encryption of '" << e.name << "': " << zip_strerror(archive);
            return false;
        }
        return true;
    }

    std::vector<Entry> entries_;
};

// CRC-32 as zip uses it; pass the previous result to continue over more bytes.
inline uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (uint8_t b : bytes) {
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

inline uint32_t Crc32OfZeros(uint64_t count, uint32_t crc = 0) {
    static const std::vector<uint8_t> block(1 << 16, 0);
    while (count > 0) {
        size_t n = count < block.size() ? static_cast<size_t>(count) : block.size();
        crc = Crc32(std::span(block.data(), n), crc);
        count -= n;
    }
    return crc;
}

// A raw deflate stream with the size and CRC of what it inflates to.
struct DeflatedData {
    std::vector<uint8_t> data;
    uint32_t crc = 0;
    uint64_t size = 0;
};

// Deflates `size` zero bytes without holding them in memory: libzip compresses a lazy source
// and the compressed bytes are read back raw. 100 MB of zeros comes out near 100 KB.
inline DeflatedData DeflateZeros(uint64_t size) {
    DeflatedData result;
    std::vector<uint8_t> archive = ZipBuilder().AddZeros("zeros", size).Build();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* za = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (za == nullptr) {
        zip_source_free(source);
        ADD_FAILURE() << "cannot reopen the zeros archive";
        return result;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, 0, 0, &st);
    result.crc = st.crc;
    result.size = st.size;
    result.data.resize(st.comp_size);
    zip_file_t* file = zip_fopen_index(za, 0, ZIP_FL_COMPRESSED);
    if (file == nullptr || zip_fread(file, result.data.data(), result.data.size()) !=
                               static_cast<zip_int64_t>(result.data.size())) {
        ADD_FAILURE() << "cannot read the raw deflate stream";
        result.data.clear();
    }
    if (file != nullptr) {
        zip_fclose(file);
    }
    zip_discard(za);
    return result;
}

// Hand-written zip records (no zip64, no data descriptors). What they declare is taken as
// given, so tests can make them disagree with the data.
namespace raw {

inline constexpr uint16_t kStore = 0;
inline constexpr uint16_t kDeflate = 8;
inline constexpr uint16_t kFlagEncrypted = 1;

// What a local header and its central-directory record declare about one entry.
struct Record {
    std::string name;
    uint16_t method = kStore;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t compSize = 0;
    uint32_t size = 0;
};

inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
inline void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

constexpr uint16_t kTime = 0;
constexpr uint16_t kDate = 0x21;  // 1980-01-01

inline std::vector<uint8_t> LocalHeader(const Record& r) {
    std::vector<uint8_t> out;
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, r.flags);
    Put16(out, r.method);
    Put16(out, kTime);
    Put16(out, kDate);
    Put32(out, r.crc);
    Put32(out, r.compSize);
    Put32(out, r.size);
    Put16(out, static_cast<uint16_t>(r.name.size()));
    Put16(out, 0);
    PutBytes(out, Bytes(r.name));
    return out;
}

inline void AppendCentralHeader(std::vector<uint8_t>& out, const Record& r, uint32_t localOffset) {
    Put32(out, 0x02014b50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, r.flags);
    Put16(out, r.method);
    Put16(out, kTime);
    Put16(out, kDate);
    Put32(out, r.crc);
    Put32(out, r.compSize);
    Put32(out, r.size);
    Put16(out, static_cast<uint16_t>(r.name.size()));
    Put16(out, 0);  // extra field
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, localOffset);
    PutBytes(out, Bytes(r.name));
}

inline void AppendEnd(std::vector<uint8_t>& out, uint16_t count, uint32_t centralSize,
                      uint32_t centralOffset) {
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, centralSize);
    Put32(out, centralOffset);
    Put16(out, 0);
}

// One entry laid out as a local header followed by its data.
struct Entry {
    Record record;
    std::vector<uint8_t> data;
};

// An ordinary sequential archive of the given entries (each one's data after its header).
inline std::vector<uint8_t> Archive(const std::vector<Entry>& entries) {
    std::vector<uint8_t> out;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        PutBytes(out, LocalHeader(e.record));
        PutBytes(out, e.data);
    }
    auto centralOffset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        AppendCentralHeader(out, entries[i].record, offsets[i]);
    }
    AppendEnd(out, static_cast<uint16_t>(entries.size()), static_cast<uint32_t>(out.size()) - centralOffset,
              centralOffset);
    return out;
}

// A stored entry whose headers tell the truth.
inline Entry Stored(std::string name, std::string_view text) {
    std::vector<uint8_t> data = Bytes(text);
    auto size = static_cast<uint32_t>(data.size());
    return {{std::move(name), kStore, 0, Crc32(data), size, size}, std::move(data)};
}

}  // namespace raw

// A valid 8-bit mono PCM WAV of `samples` samples at 8000 Hz (800 is a tenth of a second).
inline std::vector<uint8_t> TinyWav(uint32_t samples = 800) {
    std::vector<uint8_t> out = Bytes("RIFF");
    raw::Put32(out, 36 + samples);
    raw::PutBytes(out, Bytes("WAVEfmt "));
    raw::Put32(out, 16);
    raw::Put16(out, 1);     // PCM
    raw::Put16(out, 1);     // mono
    raw::Put32(out, 8000);  // samples per second
    raw::Put32(out, 8000);  // bytes per second
    raw::Put16(out, 1);     // block align
    raw::Put16(out, 8);     // bits per sample
    raw::PutBytes(out, Bytes("data"));
    raw::Put32(out, samples);
    out.insert(out.end(), samples, 128);
    return out;
}

// Overlapping entries that each pass every consistency check: entry i's deflate stream opens
// with a stored block quoting entry i+1's local header and then runs on into entry i+1's own
// data, so all of them end in the one shared kernel and every load inflates it again. Entry i
// is named namePrefix + i + nameSuffix.
inline std::vector<uint8_t> QuotedOverlapBomb(int count, const DeflatedData& kernel,
                                              const std::string& namePrefix, const std::string& nameSuffix) {
    const auto n = static_cast<size_t>(count);
    std::vector<std::vector<uint8_t>> headers(n);
    std::vector<raw::Record> records(n);
    uint64_t size = kernel.size;
    uint64_t compSize = kernel.data.size();
    for (size_t i = n; i-- > 0;) {
        raw::Record& r = records[i];
        r.name = namePrefix + std::to_string(i) + nameSuffix;
        r.method = raw::kDeflate;
        r.size = static_cast<uint32_t>(size);
        r.compSize = static_cast<uint32_t>(compSize);
        uint32_t crc = 0;
        for (size_t j = i + 1; j < n; ++j) {
            crc = Crc32(headers[j], crc);
        }
        r.crc = Crc32OfZeros(kernel.size, crc);
        headers[i] = raw::LocalHeader(r);
        size += headers[i].size();
        compSize += headers[i].size() + 5;
    }
    std::vector<uint8_t> out;
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < n; ++i) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        raw::PutBytes(out, headers[i]);
        if (i + 1 < n) {
            auto length = static_cast<uint16_t>(headers[i + 1].size());
            out.push_back(0);  // a stored block that is not the last
            raw::Put16(out, length);
            raw::Put16(out, static_cast<uint16_t>(~length));
        }
    }
    raw::PutBytes(out, kernel.data);
    auto centralOffset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < n; ++i) {
        raw::AppendCentralHeader(out, records[i], offsets[i]);
    }
    raw::AppendEnd(out, static_cast<uint16_t>(count), static_cast<uint32_t>(out.size()) - centralOffset,
                   centralOffset);
    return out;
}

}  // namespace nl::test
