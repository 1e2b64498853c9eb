// ninelines-pack: the content tool of game makers. Builds a game bundle from a folder, shows
// what the game would read from a bundle, and lints a bundle for what would misbehave.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "content/GameBundleCheck.h"
#include "content/PayTableLoader.h"
#include "model/TyleStyle.h"
#include "platform/assets/ContentBundle.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/StreamLength.h"
#include "platform/base/CommandLine.h"
#include "platform/base/NaturalOrder.h"

namespace fs = std::filesystem;

namespace {

using nl::ContentBundle;
using nl::PayTableLoader;

// Packs a folder into a zip bundle, or opens a bundle to describe or check it. Build collects and
// orders the files, reads them into memory, compresses them into an archive also held in memory,
// has ContentBundle open the result and only then writes it out. Inspect and RunLint go the other
// way: OpenBundle loads the file, and what is found goes to standard output as JSON or as one
// problem per line. When a step fails it fills an error text, which the command passes to Fail for
// standard error and exit status 2.
constexpr int kExitOk = 0;
constexpr int kExitWarnings = 1;
constexpr int kExitFailure = 2;

// The largest file inspect or lint will read; the bundle itself caps far below this.
constexpr uintmax_t kMaxBundleFile = 1ull << 30;

// Entries get a fixed date (1980-01-01 00:00, the first the zip format can hold) and fixed
// permissions, so the same folder always packs to the same bytes.
constexpr zip_uint16_t kDosTime = 0;
// A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day in the low
// bits, so this is 0 + 32 + 1 = 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Octal Unix mode: a regular file that its owner may write and everyone may read. It goes into the
// upper 16 bits of the zip attributes, hence the shift where it is used.
constexpr zip_uint32_t kFileMode = 0100644;

const char* const kSynopsis =
    "usage: ninelines-pack build [--ui] FOLDER OUT  pack a game folder into the bundle OUT\n"
    "       ninelines-pack inspect BUNDLE           print the assets and symbols the game reads, as JSON\n"
    "       ninelines-pack lint [--ui] BUNDLE       list what would misbehave in the game (exit 1 if any)\n"
    "       ninelines-pack --help | --version";
const char* const kEpilogue =
    "build puts the folder's files under one folder named after it; the first entry is a file\n"
    "directly inside a sub-folder (such as avatar/a1.png), because the game finds its folder\n"
    "from the first entry. Files and folders whose names start with \".\" are left out.\n"
    "inspect reports a bundle the game cannot read through its \"errors\" member and still exits 0.\n"
    "Exit status: 0 done, 1 lint found problems, 2 bad arguments or an unreadable input.\n";

// Returns the failure status so that a command can print and leave in one statement.
int Fail(const std::string& message) {
    std::cerr << "ninelines-pack: " << message << "\n";
    return kExitFailure;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// --- build

struct SourceFile {
    fs::path path;         // on disk
    // Serves as the sort key, as the key for finding names that clash, and as the entry name once
    // Build puts the game's name in front.
    std::string relative;  // inside the game folder, "/"-separated
    uintmax_t size = 0;
};

bool NaturalLess(const std::string& a, const std::string& b) {
    return nl::NaturalOrder::Less(a, b);
}

// Pictures and compressed sounds gain nothing from deflate; everything else is deflated.
bool IsPrecompressed(const std::string& relative) {
    // Lower-casing first makes "A1.PNG" count as a picture too. Only the ending decides; the
    // content is not looked at.
    std::string lower = PayTableLoader::Lower(relative);
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".ogg", ".mp3"}) {
        if (lower.ends_with(ext)) {
            return true;
        }
    }
    return false;
}

bool IsHidden(const fs::path& path) {
    std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

// The files of the game folder in bundle order, or an error text.
std::optional<std::vector<SourceFile>> CollectFiles(const fs::path& folder, const fs::path& skip,
                                                    bool interface, std::string& error) {
    // Works in three passes: gather the files, split and sort them, then check their names. The
    // order returned here is the order of the archive, and a file's position stays its index in
    // Build's lists and in the zip.
    std::vector<SourceFile> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec);
    if (ec) {
        error = "cannot read the folder " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            error = "cannot read the folder " + folder.string() + ": " + ec.message();
            return std::nullopt;
        }
        const fs::directory_entry& entry = *it;
        if (IsHidden(entry.path())) {
            // Skipping the entry alone would still let the walk descend into it. Without this,
            // ".git/config" would be packed, because the name "config" does not start with a dot.
            if (entry.is_directory(ec)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        // symlink_status describes the link itself and not its target. With a plain status call, a
        // link to a file would pass the regular-file test below.
        fs::file_status status = entry.symlink_status(ec);
        if (ec) {
            error = "cannot read " + entry.path().string() + ": " + ec.message();
            return std::nullopt;
        }
        if (fs::is_directory(status)) {
            continue;
        }
        if (!fs::is_regular_file(status)) {
            // Links could reach outside the folder; a bundle holds only the folder's own files.
            std::cerr << "ninelines-pack: leaving out " << entry.path().string() << " (not a regular file)\n";
            continue;
        }
        // equivalent compares the files themselves and not the spelling of their paths, so the old
        // output is recognised however its path was written. Packing it would put the previous
        // bundle inside the new one.
        if (!skip.empty() && fs::equivalent(entry.path(), skip, ec)) {
            continue;  // an earlier bundle written into the folder itself
        }
        SourceFile file;
        file.path = entry.path();
        // Gives "avatar/a1.png" for a file two levels down, with forward slashes on every
        // platform, as the slash tests below and zip entry names need.
        file.relative = entry.path().lexically_relative(folder).generic_string();
        file.size = entry.file_size(ec);
        if (ec) {
            error = "cannot read " + entry.path().string() + ": " + ec.message();
            return std::nullopt;
        }
        files.push_back(std::move(file));
    }

    // Files in sub-folders and files directly in the game folder are kept apart, because the
    // second kind must never come first in the bundle.
    std::vector<SourceFile> nested;
    std::vector<SourceFile> own;
    for (SourceFile& file : files) {
        (Contains(file.relative, "/") ? nested : own).push_back(std::move(file));
    }
    // A directory walk has no defined order, so without sorting the same folder could pack to
    // different bytes on another machine.
    auto byName = [](const SourceFile& a, const SourceFile& b) {
        return NaturalLess(a.relative, b.relative);
    };
    std::sort(nested.begin(), nested.end(), byName);
    std::sort(own.begin(), own.end(), byName);
    // The game takes its folder from the first entry, which must sit exactly one folder down.
    auto first = std::find_if(nested.begin(), nested.end(), [](const SourceFile& f) {
        return std::count(f.relative.begin(), f.relative.end(), '/') == 1;
    });
    if (first == nested.end()) {
        error = "the folder " + folder.string() +
                " has no sub-folder with a file in it (such as avatar/a1.png); the game finds its "
                "folder from the bundle's first entry, which must be such a file";
        return std::nullopt;
    }
    // Moves that one file to the front and shifts those before it back by one, keeping their
    // order: a/b/x.png, avatar/a1.png, c/y.png becomes avatar/a1.png, a/b/x.png, c/y.png. Nothing
    // moves when the file is already first.
    std::rotate(nested.begin(), first, first + 1);

    std::vector<SourceFile> ordered = std::move(nested);
    for (SourceFile& file : own) {
        ordered.push_back(std::move(file));
    }
    // Holds lower-cased names, so "Avatar/A1.png" and "avatar/a1.png" clash here even where the
    // disk keeps both.
    std::set<std::string> seen;
    for (const SourceFile& file : ordered) {
        if (!seen.insert(PayTableLoader::Lower(file.relative)).second) {
            error = "two files are named " + file.relative +
                    " but for upper and lower case; the game ignores case";
            return std::nullopt;
        }
    }
    // The set is lower-cased, so any spelling of DATA.txt will do, but it must sit directly in the
    // game folder: "docs/DATA.txt" is stored as "docs/data.txt" and does not match.
    if (!interface && seen.count("data.txt") == 0) {
        error = "the folder " + folder.string() + " has no DATA.txt, so the game would find no symbols";
        return std::nullopt;
    }
    return ordered;
}

// Reads a file whole, for both the files to pack and a finished bundle. The size is checked
// against the limit before memory is set aside for it. A file that turns out shorter than its
// reported size is an error and not a short result; an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> ReadFile(const fs::path& path, uintmax_t limit, std::string& error) {
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        error = "cannot read " + path.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (size > limit) {
        error = path.string() + " is too large (" + std::to_string(size) + " bytes, limit " +
                std::to_string(limit) + ")";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return bytes;
}

// Copies the text into a string, because the returned characters belong to the error object and go
// away with zip_error_fini. Callers must therefore build their message before that call.
std::string ZipErrorText(zip_error_t* error) {
    return zip_error_strerror(error);
}

// Writes one archive to memory; `stored` marks the entries to keep uncompressed.
std::optional<std::vector<uint8_t>> WriteArchive(const std::vector<std::string>& names,
                                                 const std::vector<std::vector<uint8_t>>& contents,
                                                 const std::vector<bool>& stored, std::string& error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (target == nullptr) {
        error = "cannot start the archive: " + ZipErrorText(&zipError);
        zip_error_fini(&zipError);
        return std::nullopt;
    }
    // The archive takes over one reference to the target and drops it when it is closed or
    // discarded. This extra one keeps the buffer alive so that the finished bytes can be read
    // back.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &zipError);
    if (archive == nullptr) {
        error = "cannot start the archive: " + ZipErrorText(&zipError);
        zip_error_fini(&zipError);
        zip_source_free(target);
        return std::nullopt;
    }
    // This error object served only the opening calls. From here on errors are kept in the archive
    // and read with zip_strerror.
    zip_error_fini(&zipError);
    // Common exit for failures while the archive is open. The text is taken first, since it
    // belongs to the archive; then the archive is discarded with its reference to the target, and
    // last the extra reference is released.
    auto abandon = [&](const std::string& what) {
        error = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        return std::nullopt;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        // The final 0 leaves the memory with the caller, and libzip does not copy it. The contents
        // must stay unchanged until zip_close, which is when they are read.
        zip_source_t* source = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
        if (source == nullptr) {
            return abandon("cannot add " + names[i]);
        }
        zip_int64_t index = zip_file_add(archive, names[i].c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // Adding an entry passes ownership of its source to the archive only on success, so
            // after a failure it must be freed here.
            zip_source_free(source);
            return abandon("cannot add " + names[i]);
        }
        auto at = static_cast<zip_uint64_t>(index);
        // Level 9 is the strongest deflate setting and has no effect on stored entries. The date
        // and mode are set on each entry, as the current time would otherwise make every build
        // differ.
        if (zip_set_file_compression(archive, at, stored[i] ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) != 0 ||
            zip_file_set_dostime(archive, at, kDosTime, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kFileMode << 16) != 0) {
            return abandon("cannot set up " + names[i]);
        }
    }
    // The compressing and writing happen here, so errors from any entry can surface at this point.
    // On success the archive is gone; on failure it is still open, which is why abandon may still
    // discard it.
    if (zip_close(archive) != 0) {
        return abandon("cannot write the archive");
    }
    std::vector<uint8_t> bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // Reads the archive back out of the target buffer. A step that fails leaves the vector empty,
    // so the single test after the release covers them all.
    if (zip_source_open(target) == 0) {
        if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
            bytes.resize(st.size);
            zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
            bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
        }
        zip_source_close(target);
    }
    zip_source_free(target);
    if (bytes.empty()) {
        error = "cannot read back the written archive";
        return std::nullopt;
    }
    return bytes;
}

// Entries whose deflated form compresses past what the game accepts (long silences in a WAV,
// say); storing them keeps the bundle readable.
std::vector<size_t> TooCompressed(const std::vector<uint8_t>& archiveBytes, const nl::BundleLimits& limits) {
    // Reopens the freshly written archive to see the compressed sizes. An archive that cannot be
    // opened gives an empty list, and the failure is left for ContentBundle::Open in Build to
    // report.
    std::vector<size_t> found;
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &zipError);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &zipError) : nullptr;
    zip_error_fini(&zipError);
    if (archive == nullptr) {
        zip_source_free(source);
        return found;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The ratio is tested by multiplying, which avoids dividing by a compressed size of zero.
        // With a ratio limit of 100, for example, 1,000,000 bytes packed into 5,000 would be
        // listed, because 100 * 5,000 is only 500,000. Entries up to ratioExemptSize are passed
        // over.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            st.size > limits.ratioExemptSize &&
            static_cast<double>(st.size) > limits.maxCompressionRatio * static_cast<double>(st.comp_size)) {
            // Entries are numbered in the order they were added, so this index also fits the
            // caller's names, contents and stored lists.
            found.push_back(static_cast<size_t>(i));
        }
    }
    // The archive was only read, so it is discarded and not closed; this releases the source as
    // well.
    zip_discard(archive);
    return found;
}

// Writes next to the target and renames, so a failed write never leaves half a bundle.
bool WriteOutput(const fs::path& out, const std::vector<uint8_t>& bytes, std::string& error) {
    fs::path partial = out;
    partial += ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        // The explicit flush brings out errors that buffering would hide until the stream closes,
        // where they would go unnoticed. A full disk is therefore caught before the rename
        // replaces an existing bundle.
        if (!file ||
            !file.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size())) ||
            !file.flush()) {
            error = "cannot write " + out.string();
            std::error_code ignored;
            fs::remove(partial, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(partial, out, ec);
    if (ec) {
        error = "cannot write " + out.string() + ": " + ec.message();
        fs::remove(partial, ec);
        return false;
    }
    return true;
}

// Checks both paths, then collects, reads, packs and verifies. Nothing reaches the disk until the
// last step, so a refused folder leaves an earlier bundle as it was.
int Build(const std::string& folderArg, const std::string& outArg, bool interface) {
    std::error_code ec;
    // Resolving the path gives the folder its real name, which becomes the top folder in the
    // bundle: "." run inside games/fruit yields "fruit". A file system root has no name and is
    // turned away below.
    fs::path folder = fs::weakly_canonical(fs::absolute(folderArg, ec), ec);
    if (ec || !fs::is_directory(folder, ec)) {
        return Fail(folderArg + " is not a folder");
    }
    std::string game = folder.filename().string();
    if (game.empty()) {
        return Fail("the game folder needs a name: " + folderArg);
    }
    fs::path out = fs::absolute(outArg, ec);
    if (ec || out.filename().empty()) {
        return Fail("bad output path " + outArg);
    }
    if (fs::is_directory(out, ec)) {
        return Fail(outArg + " is a folder; give the bundle's file name");
    }
    // Only a file that exists can turn up in the walk. An empty path tells CollectFiles that there
    // is nothing to leave out.
    fs::path existingOut = fs::exists(out, ec) ? out : fs::path();

    std::string error;
    std::optional<std::vector<SourceFile>> files = CollectFiles(folder, existingOut, interface, error);
    if (!files) {
        return Fail(error);
    }
    // The same limits govern the file count, the file sizes, the compression ratio and the final
    // opening, so the steps cannot disagree about what fits.
    const nl::BundleLimits limits;
    if (files->size() > static_cast<size_t>(limits.maxEntries)) {
        return Fail("the folder has " + std::to_string(files->size()) + " files; a bundle holds at most " +
                    std::to_string(limits.maxEntries));
    }
    // These three lists run in parallel: position i describes the same file in each, and becomes
    // entry i of the archive.
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> contents;
    std::vector<bool> stored;
    uint64_t total = 0;
    for (const SourceFile& file : *files) {
        std::optional<std::vector<uint8_t>> bytes = ReadFile(file.path, limits.maxEntrySize, error);
        if (!bytes) {
            return Fail(error);
        }
        total += bytes->size();
        // Tested after each file, so reading stops at the first one that goes over and the rest
        // are never loaded.
        if (total > limits.maxTotalSize) {
            return Fail("the folder's files add up to more than a bundle may hold (" +
                        std::to_string(limits.maxTotalSize) + " bytes)");
        }
        names.push_back(game + "/" + file.relative);
        contents.push_back(std::move(*bytes));
        stored.push_back(IsPrecompressed(file.relative));
    }

    std::optional<std::vector<uint8_t>> archive = WriteArchive(names, contents, stored, error);
    if (!archive) {
        return Fail(error);
    }
    // Entries that compressed too well are marked as stored, and the whole archive is written
    // again from the contents still in memory. One repeat is enough: a stored entry has equal
    // sizes, and the others deflate just as before.
    if (std::vector<size_t> redo = TooCompressed(*archive, limits); !redo.empty()) {
        for (size_t index : redo) {
            stored[index] = true;
        }
        archive = WriteArchive(names, contents, stored, error);
        if (!archive) {
            return Fail(error);
        }
    }
    // The game's own reader has the last word: a bundle it refuses is never written.
    if (!ContentBundle::Open(*archive, &error, limits)) {
        return Fail("the packed bundle would not open in the game: " + error);
    }
    if (!WriteOutput(out, *archive, error)) {
        return Fail(error);
    }
    std::cout << "packed " << names.size() << " files into " << outArg << "\n";
    return kExitOk;
}

// --- inspect and lint

std::shared_ptr<ContentBundle> OpenBundle(const std::string& path, std::string& error) {
    // Covers the first step of inspect and lint. A null result always comes with an error text;
    // the regular-file test gives folders and missing paths a plain message before any reading.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = path + " is not a readable file";
        return nullptr;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadFile(path, kMaxBundleFile, error);
    if (!bytes) {
        return nullptr;
    }
    std::string openError;
    std::shared_ptr<ContentBundle> bundle = ContentBundle::Open(std::move(*bytes), &openError);
    if (!bundle) {
        error = "cannot read " + path + ": " + openError;
    }
    return bundle;
}

nlohmann::ordered_json InspectJson(ContentBundle& bundle, const PayTableLoader::Result& result) {
    using Json = nlohmann::ordered_json;
    // The ordered JSON type keeps members in the order they are added, so the output follows the
    // order of the statements here.
    Json out = Json::object();
    out["curPath"] = result.curPath;
    out["assets"] = bundle.AssetNames();
    Json symbols = Json::array();
    for (size_t i = 0; i < result.settingPays.size(); ++i) {
        const nl::SettingPay& pay = result.settingPays[i];
        Json symbol = Json::object();
        symbol["index"] = i;
        symbol["name"] = pay.Name;
        symbol["kind"] = std::string(nl::TyleStyleName(pay.tyleStyle));
        // A symbol without pays shows null and not an empty list, and one without a sound shows
        // null and not an empty string, so a reader of the JSON can tell that the value is absent.
        symbol["pays"] = pay.hasPays ? Json(pay.tylePay) : Json(nullptr);
        symbol["isLong"] = pay.isLong;
        symbol["gifPath"] = pay.gifPath;
        symbol["sound"] = pay.soundName.empty() ? Json(nullptr) : Json(pay.soundName);
        symbols.push_back(std::move(symbol));
    }
    out["symbols"] = std::move(symbols);
    // Each inner pair starts with a string, which makes the library build an object from the list;
    // the values are frame counts, not the frames.
    out["frames"] = Json{{"shortWild", result.shortWild.size()},
                         {"shortScatter", result.shortScatter.size()},
                         {"shortBonus", result.shortBonus.size()},
                         {"shortOther", result.shortOther.size()}};
    // These two members appear only when there is something to report, so their presence alone is
    // a signal.
    if (!result.error.empty()) {
        out["errors"] = Json::array({result.error});
    }
    if (!result.warnings.empty()) {
        out["warnings"] = result.warnings;
    }
    return out;
}

int Inspect(const std::string& path) {
    std::string error;
    std::shared_ptr<ContentBundle> bundle = OpenBundle(path, error);
    if (!bundle) {
        return Fail(error);
    }
    PayTableLoader::Result result = PayTableLoader::Load(*bundle);
    // Names come from the bundle's text and may hold bytes that are not UTF-8.
    std::cout << InspectJson(*bundle, result).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
    return kExitOk;
}

// One line per problem: the game's own rules (GameBundleCheck), so what lint passes opens in
// the game and what the game refuses fails here.
std::vector<std::string> Lint(ContentBundle& bundle) {
    std::vector<std::string> problems;
    for (const nl::GameBundleCheck::Problem& problem :
         nl::GameBundleCheck::Check(bundle, nl::GameBundleCheck::Depth::Full).problems) {
        problems.push_back(problem.text);
    }
    return problems;
}

// The user-interface bundle holds no game: the interface needs a font to draw its texts and
// its sounds; a DATA.txt inside would be read by nothing.
std::vector<std::string> LintInterface(ContentBundle& bundle) {
    // Every test adds to the same list and none ends the run, so one call shows all the problems
    // together.
    std::vector<std::string> problems;
    const std::vector<std::string>& names = bundle.AssetNames();
    auto any = [&](auto test) { return std::any_of(names.begin(), names.end(), test); };
    // The length test asks for something before the ending, so an asset named just ".ttf" does not
    // count. The comparison is case-sensitive and relies on the names as AssetNames gives them.
    if (!any([](const std::string& n) { return n.size() > 4 && n.compare(n.size() - 4, 4, ".ttf") == 0; })) {
        problems.push_back("no font (no .ttf asset): the interface could not draw its texts");
    }
    // The folder may sit at any depth, so "ui/sounds/click.ogg" is enough. One matching sound
    // satisfies the test.
    if (!any([](const std::string& n) {
            return Contains(n, "sounds/") &&
                   (n.ends_with(".wav") || n.ends_with(".ogg") || n.ends_with(".mp3"));
        })) {
        problems.push_back("no interface sounds (no asset under sounds/)");
    }
    for (const nl::GameBundleCheck::Problem& problem : nl::GameBundleCheck::MediaProblems(bundle)) {
        problems.push_back(problem.text);
    }
    return problems;
}

// Problems found are a result, printed to standard output with status 1. A bundle that cannot be
// opened is a failure, with status 2 and its message on standard error.
int RunLint(const std::string& path, bool interface) {
    std::string error;
    std::shared_ptr<ContentBundle> bundle = OpenBundle(path, error);
    if (!bundle) {
        return Fail(error);
    }
    std::vector<std::string> problems = interface ? LintInterface(*bundle) : Lint(*bundle);
    for (const std::string& problem : problems) {
        std::cout << problem << "\n";
    }
    return problems.empty() ? kExitOk : kExitWarnings;
}

}  // namespace

int main(int argc, char** argv) {
    // Lint checks that each sound plays; the tool has no sound back end, so OGG and MP3
    // lengths come from their decoders directly.
    nl::AudioClip::SetLengthDecoder(&nl::StreamLength::Of);
    bool ui = false;
    nl::CommandLine cli("ninelines-pack", kSynopsis, kEpilogue);
    cli.Flag("ui",
             "marks the user-interface bundle: it holds no game, so it needs no\n"
             "DATA.txt, and lint checks what the interface needs instead (a font,\n"
             "the interface sounds)",
             &ui);
    cli.TakeOperands();
    // A value here means the run is already over, and it is the exit status to return; otherwise
    // the operands are ready to use.
    if (const std::optional<int> exit = cli.ParseOrExit(argc, argv)) {
        return *exit;
    }
    const std::vector<std::string>& args = cli.Operands();
    // Refused early because an empty path would otherwise go on into the file system calls, as
    // when a script passes an unset variable in quotes.
    if (std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg.empty(); })) {
        return Fail("empty argument; see ninelines-pack --help");
    }
    if (args.size() == 1 && args[0] == "help" && !ui) {
        std::cout << cli.Usage();
        return kExitOk;
    }
    // Must come before the first operand is taken as the command.
    if (args.empty()) {
        return Fail("no command given; see ninelines-pack --help");
    }
    const std::string& command = args[0];
    // Tested ahead of the command names, so "--ui inspect x" gets this message and not the general
    // one at the end.
    if (ui && command != "build" && command != "lint") {
        return Fail("--ui is for build and lint; see ninelines-pack --help");
    }
    // The counts include the command itself, so build needs two paths after it, and inspect and
    // lint one. An unknown command or a wrong count falls through to the last message.
    if (args.size() == 3 && command == "build") {
        return Build(args[1], args[2], ui);
    }
    if (args.size() == 2 && command == "inspect") {
        return Inspect(args[1]);
    }
    if (args.size() == 2 && command == "lint") {
        return RunLint(args[1], ui);
    }
    return Fail("bad arguments for '" + command + "'; see ninelines-pack --help");
}
