/*
 * Opens a zip archive held in memory, vets its entries, and inflates them on request into bytes,
 * text, sprites or sounds. Open checks names, sizes and methods, refuses the whole archive at the
 * first bad entry, and fills a map keyed by lower-case name. The loading methods look names up in
 * that map and get their data through Impl::Inflate, which charges one decompression budget shared
 * by the whole bundle. Decoded sprites and sounds are kept, as are failed decodes, so asking again
 * costs nothing, while LoadBytes and LoadText inflate anew on each call. Once Unload has dropped
 * the Impl, lookups find nothing.
 */
#include "platform/assets/ContentBundle.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/base/Picture.h"

namespace nl {

namespace {

// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters stay
// intact. Names that differ in the case of an accented letter therefore remain two different keys.
// The entry map and the sprite, sound and failure tables are all keyed by this form.
std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// "70 MB", "1.5 KB", "12 bytes": sizes in error texts, in binary units.
std::string SizeText(uint64_t bytes) {
    auto withUnit = [](double value, const char* unit) {
        char buffer[48];
        // Rounding to tenths comes before the test for a whole number, so 1.96 MB prints as "2 MB"
        // and not "2.0 MB", while 1536 bytes prints as "1.5 KB".
        double tenths = std::round(value * 10) / 10;
        if (tenths == std::trunc(tenths)) {
            std::snprintf(buffer, sizeof buffer, "%.0f %s", tenths, unit);
        } else {
            std::snprintf(buffer, sizeof buffer, "%.1f %s", tenths, unit);
        }
        return std::string(buffer);
    };
    if (bytes >= (1ull << 20)) {
        return withUnit(static_cast<double>(bytes) / (1ull << 20), "MB");
    }
    if (bytes >= 1024) {
        return withUnit(static_cast<double>(bytes) / 1024, "KB");
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Length of the UTF-8 sequence at `s[i]`, or 0 when it is malformed (overlong forms, surrogates
// and values past U+10FFFF included) or encodes a C1 control character.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    }
    // Leads 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms,
    // and 0xF5 upwards lies past U+10FFFF. Excluding 0xC0 and 0xC1 here is why the overlong test
    // below needs no case for length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads the continuation bytes without a bounds check of its
    // own.
    if (i + length > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone does not settle these cases: E0 80 AF decodes to 0x2F, an overlong "/",
    // and F4 90 80 80 decodes to 0x110000.
    bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    bool c1Control = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1Control || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

// Entry names come from outside and end up in logs: control bytes, quotes, backslashes and
// bytes that are not UTF-8 are shown escaped.
std::string Printable(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        auto c = static_cast<unsigned char>(raw[i]);
        size_t length = Utf8SequenceLength(raw, i);
        // The backslash is escaped too, which keeps the output unambiguous: a real newline shows
        // as \x0a, while a name spelling out those four characters shows as \x5cx0a. Single quotes
        // are escaped because the messages put names between them.
        if (length == 0 || c < 0x20 || c == 0x7F || c == '\'' || c == '\\') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
            // Moves on by one byte only, so after a malformed lead the next byte is judged afresh
            // and valid text behind it is still shown as it is.
            i += 1;
        } else {
            out.append(raw.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Why an entry name is refused, or empty when it is acceptable. Folder entries are checked
// without their trailing "/". Names are never turned into file paths, but a name that would
// climb out of a folder, or that reads differently on another system, marks a hostile archive.
std::string NameProblem(std::string_view name) {
    if (name.empty()) {
        return "an empty name";
    }
    if (name.front() == '/') {
        return "an absolute path";
    }
    // Walks by whole UTF-8 sequences. The ASCII refusals come first because Utf8SequenceLength
    // accepts every byte below 0x80, control characters included.
    for (size_t i = 0; i < name.size();) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            return "a control character";
        }
        if (c == '\\') {
            return "a backslash";
        }
        if (c == ':') {
            return "a colon";
        }
        size_t length = Utf8SequenceLength(name, i);
        if (length == 0) {
            return "bytes that are not UTF-8 text";
        }
        i += length;
    }
    // Stricter than a check per folder: two dots in a row are refused anywhere, so "a..b.png"
    // fails as well.
    if (name.find("..") != std::string_view::npos) {
        return "\"..\"";
    }
    // Only one trailing slash is taken off: "ui/" is checked as "ui", but "ui//" leaves "ui/",
    // whose last part is empty and refused.
    std::string_view path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || part == ".") {
            return "an empty or \".\" folder";
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

// "game/a3.png" -> "a3": the file name without folder and (last) extension.
std::string FileStem(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    // A dot in first place does not start an extension, so ".png" stays whole; "a.tar.gz" gives
    // "a.tar".
    if (dot != std::string_view::npos && dot > 0) {
        file = file.substr(0, dot);
    }
    return std::string(file);
}

// Unix zip tools keep the file mode in the high half of the external attributes; a link is
// stored as its target's path.
bool IsLinkEntry(zip_t* archive, zip_int64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &opsys, &attributes) !=
        0) {
        return false;
    }
    constexpr zip_uint32_t kTypeMask = 0170000;
    constexpr zip_uint32_t kLink = 0120000;
    // The mode sits above bit 16: attributes 0xA1FF0000 give octal 120777, and the mask leaves
    // 0120000, a link. The host system is tested as well, since the high half holds a Unix mode
    // only for entries written that way.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

// Call this before zip_error_fini, because the text from zip_error_strerror belongs to the error
// object; the returned string is a copy and outlives it.
std::string OpenErrorText(zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP:
            return "not a zip archive (or a truncated one)";
        case ZIP_ER_EXISTS:
            return "the archive holds two entries with the same name";
        case ZIP_ER_MEMORY:
            return "out of memory while reading the archive";
        default:
            return std::string("cannot read the archive: ") + zip_error_strerror(error);
    }
}

}  // namespace

struct ContentBundle::Impl {
    struct Entry {
        zip_uint64_t index = 0;
        // The size the archive declares, already held to maxEntrySize by Open; Inflate allocates
        // its buffer from it.
        uint64_t size = 0;
        // The spelling as stored, kept for asset names and messages because the map key has lost
        // its case.
        std::string originalName;
        bool link = false;
    };

    // Must not be resized or replaced while the archive is open, since libzip keeps a pointer to
    // this storage.
    std::vector<uint8_t> bytes;  // the archive; libzip reads it in place
    zip_t* archive = nullptr;
    BundleLimits limits;
    std::unordered_map<std::string, Entry> entries;  // by lower-case name
    std::unordered_map<std::string, SpritePtr> sprites;
    std::unordered_map<std::string, AudioClipPtr> sounds;
    // Assets that were read but did not decode as that kind; a bundle never changes, so
    // asking again would only spend the budget on the same answer.
    std::unordered_set<std::string> notSprites;
    std::unordered_set<std::string> notSounds;
    // Shared by all kinds of load: once an entry is listed here, Inflate turns it away before any
    // budget is spent.
    std::unordered_set<std::string> broken;  // entries whose data failed to inflate
    // Bytes inflated so far, over all loads. It only grows, and repeated and failed reads count
    // too.
    uint64_t inflated = 0;
    bool budgetReported = false;

    // The destructor body runs before the members are destroyed, so the archive is closed while
    // the bytes it reads still exist. zip_discard drops it without writing anything.
    ~Impl() {
        if (archive != nullptr) {
            zip_discard(archive);
        }
    }

    // Takes a name in any case. The pointer leads into the map, which does not change after Open,
    // so it holds until the Impl is destroyed.
    const Entry* Find(const std::string& name) const {
        auto it = entries.find(AsciiLower(name));
        return it == entries.end() ? nullptr : &it->second;
    }

    std::optional<std::vector<uint8_t>> Inflate(const std::string& key, const Entry& entry);
};

// Expects the lower-case key, since the broken set is searched with it as given. Returns either
// the complete, verified data or nothing, never a partial buffer.
std::optional<std::vector<uint8_t>> ContentBundle::Impl::Inflate(const std::string& key, const Entry& entry) {
    if (broken.count(key) != 0) {
        return std::nullopt;
    }
    // The spent amount can pass the budget by the probe byte below: with a budget of 100, a
    // 100-byte entry that inflates too far counts as 101. An unguarded subtraction would then wrap
    // to a huge remainder.
    uint64_t remaining =
        limits.maxDecompressedBudget > inflated ? limits.maxDecompressedBudget - inflated : 0;
    // Decided from the declared size, before any memory is taken. With 30 bytes left, an entry of
    // 40 is refused but one of 20 still loads, so the entry is not marked broken.
    if (entry.size > remaining) {
        if (!budgetReported) {
            budgetReported = true;
            std::fprintf(stderr,
                         "content bundle: decompression budget of %s is spent; '%s' and any later load that "
                         "does not fit fail\n",
                         SizeText(limits.maxDecompressedBudget).c_str(), Printable(key).c_str());
        }
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (file == nullptr) {
        broken.insert(key);
        std::fprintf(stderr, "content bundle: cannot open '%s': %s\n", Printable(key).c_str(),
                     zip_strerror(archive));
        return std::nullopt;
    }
    // Read exactly the declared size, then probe one byte more: a stream that inflates past its
    // declared size is a bomb in disguise and is cut off there, never read to its end.
    std::vector<uint8_t> out(entry.size);
    uint64_t got = 0;
    bool failed = false;
    while (got < entry.size) {
        // One call may deliver less than was asked for, hence the loop. Zero means the data ended
        // before the declared size, and a negative value is a read error.
        zip_int64_t n = zip_fread(file, out.data() + got, entry.size - got);
        if (n <= 0) {
            failed = true;
            break;
        }
        got += static_cast<uint64_t>(n);
    }
    const char* problem = failed ? "its data ends early or is corrupt" : nullptr;
    if (!failed) {
        uint8_t probe = 0;
        // Zero is the good answer here. For an empty entry the loop above does not run, and this
        // is the only read.
        zip_int64_t n = zip_fread(file, &probe, 1);
        if (n > 0) {
            got += 1;
            problem = "its data inflates past the declared size";
        } else if (n < 0) {
            problem = "its data is corrupt";  // the checksum and size are verified at the end
        }
    }
    // Charged before the outcome is judged, so corrupt entries also pay for what they inflated.
    inflated += got;
    std::string detail;
    // The detail has to be fetched before zip_fclose, which releases the file and its error text.
    if (zip_error_code_zip(zip_file_get_error(file)) != ZIP_ER_OK) {
        detail = std::string(" (") + zip_file_strerror(file) + ")";
    }
    // Closing can report an error that the reads did not; a problem found earlier is kept because
    // it says more.
    if (zip_fclose(file) != 0 && problem == nullptr) {
        problem = "its data is corrupt";
    }
    if (problem != nullptr) {
        broken.insert(key);
        std::fprintf(stderr, "content bundle: cannot load '%s': %s%s\n", Printable(key).c_str(), problem,
                     detail.c_str());
        return std::nullopt;
    }
    return out;
}

ContentBundle::~ContentBundle() = default;

// On failure returns null and, when `error` is given, puts the reason there; on success `error` is
// left untouched. Each early return after the Impl exists also destroys it, which closes the
// archive.
std::shared_ptr<ContentBundle> ContentBundle::Open(std::vector<uint8_t> bytes, std::string* error,
                                                   const BundleLimits& limits) {
    auto fail = [&](std::string text) -> std::shared_ptr<ContentBundle> {
        if (error != nullptr) {
            *error = std::move(text);
        }
        return nullptr;
    };
    // A zip starts with a local header, or with the end record when it is empty.
    static constexpr uint8_t kLocal[] = {'P', 'K', 3, 4};
    static constexpr uint8_t kEmpty[] = {'P', 'K', 5, 6};
    // 22 bytes is the length of a zip end record without a comment, the smallest archive there can
    // be. The size test comes first so that both comparisons have four bytes to read.
    if (bytes.size() < 22 ||
        (std::memcmp(bytes.data(), kLocal, 4) != 0 && std::memcmp(bytes.data(), kEmpty, 4) != 0)) {
        return fail("not a zip archive");
    }

    auto impl = std::make_unique<Impl>();
    // The bytes move to their final place before libzip gets their address; handing over the Impl
    // later moves only a pointer to it.
    impl->bytes = std::move(bytes);
    impl->limits = limits;
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The 0 tells libzip not to free the buffer, which stays owned by the Impl.
    zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &zipError);
    if (source == nullptr) {
        std::string text = OpenErrorText(&zipError);
        zip_error_fini(&zipError);
        return fail(text);
    }
    // ZIP_CHECKCONS asks libzip for stricter consistency checks on the archive. After a successful
    // open the source belongs to the archive and must not be freed separately.
    impl->archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &zipError);
    if (impl->archive == nullptr) {
        zip_source_free(source);  // not taken over when the open fails
        std::string text = OpenErrorText(&zipError);
        zip_error_fini(&zipError);
        return fail(text);
    }
    zip_error_fini(&zipError);

    std::shared_ptr<ContentBundle> bundle(new ContentBundle());
    zip_int64_t count = zip_get_num_entries(impl->archive, 0);
    if (count < 0 || count > limits.maxEntries) {
        return fail("the archive has " + std::to_string(count) + " entries (limit " +
                    std::to_string(limits.maxEntries) + ")");
    }
    // libzip marks in `valid` which fields it filled in, and the checks below may rely only on
    // those.
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE |
                                     ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Raw names: no guessing of legacy encodings, so what is checked is what is stored.
        if (zip_stat_index(impl->archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
            (st.valid & kNeeded) != kNeeded) {
            return fail("cannot read entry #" + std::to_string(i) + " of the archive");
        }
        std::string raw = st.name;
        std::string shown = "entry '" + Printable(raw) + "'";
        if (std::string problem = NameProblem(raw); !problem.empty()) {
            return fail(shown + " has a name with " + problem);
        }
        if (st.encryption_method != ZIP_EM_NONE) {
            return fail(shown + " is encrypted");
        }
        if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
            return fail(shown + " uses compression method " + std::to_string(st.comp_method) +
                        " (only stored and deflated entries are read)");
        }
        if (st.size > limits.maxEntrySize) {
            return fail(shown + " is too large (" + SizeText(st.size) + ", limit " +
                        SizeText(limits.maxEntrySize) + ")");
        }
        // Stored data is not compressed, so both sizes must agree.
        if (st.comp_method == ZIP_CM_STORE && st.comp_size != st.size) {
            return fail(shown + " is stored but declares two different sizes");
        }
        // Multiplying avoids a division by zero when comp_size is 0. With a limit of 100, 10
        // packed bytes may declare up to 1000. Entries up to ratioExemptSize skip the test, as
        // small repetitive files can compress very well.
        if (st.size > limits.ratioExemptSize &&
            static_cast<double>(st.size) > limits.maxCompressionRatio * static_cast<double>(st.comp_size)) {
            double ratio =
                st.comp_size == 0 ? 0 : static_cast<double>(st.size) / static_cast<double>(st.comp_size);
            char text[96];
            if (st.comp_size == 0) {
                std::snprintf(text, sizeof text, "declares %s from no data", SizeText(st.size).c_str());
            } else {
                std::snprintf(text, sizeof text, "compresses too well (%.0f:1, limit %.0f:1)", ratio,
                              limits.maxCompressionRatio);
            }
            return fail(shown + " " + text);
        }
        // Written as a subtraction so that the sum cannot overflow. Each accepted entry passed
        // this test, so `total` stays within the limit: with a limit of 100 and 70 taken, an entry
        // of 40 exceeds the remaining 30.
        if (st.size > limits.maxTotalSize - total) {
            return fail(shown + " brings the archive's total past " + SizeText(limits.maxTotalSize));
        }
        total += st.size;
        // Comes after the checks, so a folder entry with a bad name still refuses the archive.
        // NameProblem has already ruled out an empty name, which back() needs.
        if (raw.back() == '/') {
            continue;  // folders are not assets
        }
        std::string key = AsciiLower(raw);
        // try_emplace leaves an existing entry in place, so on a clash such as "UI/a.png" and
        // "ui/A.png" `it` points to the earlier one, which the message names.
        auto [it, added] = impl->entries.try_emplace(
            key, Impl::Entry{static_cast<zip_uint64_t>(i), st.size, raw, IsLinkEntry(impl->archive, i)});
        if (!added) {
            return fail(shown + " has the same name as entry '" + Printable(it->second.originalName) +
                        "' (names ignore case)");
        }
        // The map took a copy of the key, so it can be moved here. The names are listed in lower
        // case and in archive order.
        bundle->names_.push_back(std::move(key));
    }
    bundle->impl_ = std::move(impl);
    return bundle;
}

// Also true for link entries, although the loading methods refuse them; IsLink tells them apart.
bool ContentBundle::Contains(const std::string& name) const {
    return impl_ != nullptr && impl_->Find(name) != nullptr;
}

bool ContentBundle::IsLink(const std::string& name) const {
    const Impl::Entry* entry = impl_ != nullptr ? impl_->Find(name) : nullptr;
    return entry != nullptr && entry->link;
}

uint64_t ContentBundle::DecompressedBytes() const {
    return impl_ != nullptr ? impl_->inflated : 0;
}

std::optional<std::vector<uint8_t>> ContentBundle::LoadBytes(const std::string& name) {
    if (impl_ == nullptr) {
        return std::nullopt;
    }
    const Impl::Entry* entry = impl_->Find(name);
    if (entry == nullptr || entry->link) {
        return std::nullopt;
    }
    // The result is not kept, so each successful call charges the entry's full size to the budget
    // again.
    return impl_->Inflate(AsciiLower(name), *entry);
}

std::optional<std::string> ContentBundle::LoadText(const std::string& name) {
    std::optional<std::vector<uint8_t>> bytes = LoadBytes(name);
    if (!bytes) {
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    // Drops a UTF-8 byte order mark, which would otherwise become part of the first word. The rest
    // is passed on without checking its encoding.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    return text;
}

SpritePtr ContentBundle::LoadSprite(const std::string& name) {
    if (impl_ == nullptr) {
        return nullptr;
    }
    std::string key = AsciiLower(name);
    // Looked up before anything else, so a sprite loaded once stays available even after the
    // budget is spent.
    if (auto it = impl_->sprites.find(key); it != impl_->sprites.end()) {
        return it->second;
    }
    const Impl::Entry* entry = impl_->Find(key);
    if (entry == nullptr || entry->link || impl_->notSprites.count(key) != 0) {
        return nullptr;
    }
    std::optional<std::vector<uint8_t>> bytes = impl_->Inflate(key, *entry);
    // Not recorded in notSprites: Inflate remembers broken entries itself, and a refusal for lack
    // of budget says nothing about the content.
    if (!bytes) {
        return nullptr;
    }
    std::optional<Picture> picture = Picture::Decode(*bytes);
    if (!picture) {
        // Concerns this kind only; the same entry can still be read with LoadBytes or tried as a
        // sound.
        impl_->notSprites.insert(key);
        return nullptr;
    }
    // Named from the stored spelling, so "Game/A3.PNG" gives a sprite called "A3" although its key
    // is lower case.
    SpritePtr sprite = Sprite::FromPicture(FileStem(entry->originalName),
                                           std::make_shared<const Picture>(std::move(*picture)));
    impl_->sprites.emplace(key, sprite);
    return sprite;
}

// Follows the same steps as LoadSprite with its own tables, so an entry that failed as a sprite
// can still be tried here, at the price of inflating it again.
AudioClipPtr ContentBundle::LoadSound(const std::string& name) {
    if (impl_ == nullptr) {
        return nullptr;
    }
    std::string key = AsciiLower(name);
    if (auto it = impl_->sounds.find(key); it != impl_->sounds.end()) {
        return it->second;
    }
    const Impl::Entry* entry = impl_->Find(key);
    if (entry == nullptr || entry->link || impl_->notSounds.count(key) != 0) {
        return nullptr;
    }
    std::optional<std::vector<uint8_t>> bytes = impl_->Inflate(key, *entry);
    if (!bytes) {
        return nullptr;
    }
    AudioClipPtr clip = AudioClip::FromBytes(FileStem(entry->originalName), *bytes);
    if (clip == nullptr) {
        impl_->notSounds.insert(key);
        return nullptr;
    }
    impl_->sounds.emplace(key, clip);
    return clip;
}

void ContentBundle::Unload() {
    // Destroys the Impl, which closes the archive and frees its bytes and tables. Pointers
    // obtained from Impl::Find end here, and the byte count restarts at zero for
    // DecompressedBytes. A second call finds nothing left to release.
    impl_.reset();
    names_.clear();
    unloaded_ = true;
}

}  // namespace nl
