/*
 * Runs the ninelines-pack program with real arguments and checks its build, inspect and lint
 * commands by exit status, by output and by the archives written. Bundles come from
 * GameBundleBuilder, laid out as a folder for build or turned straight into zip bytes for inspect
 * and lint, all inside temporary directories. The tests hold the tool to one convention: status 0
 * for success, 1 when lint has something to name on standard output, and 2 when a command cannot
 * be carried out, with one line on standard error.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BadBundles.h"
#include "content/BundleFixture.h"
#include "platform/audio/SilentMp3.h"

namespace nl {
namespace {

using test::GameBundleBuilder;
using test::ProgramRun;
using test::ReadAll;
using test::RunProgram;
using test::TempDir;
using test::WriteBytes;
using Json = nlohmann::json;

// The macro must expand to a string literal, because the path is joined to it at compile time.
const std::string kTool = NINELINES_TEST_BINARY_DIR "/ninelines-pack";

// Splits on line feeds so that tests can count messages. Empty text gives no lines, and a final
// line feed adds none: "a\nb\n" and "a\nb" both give two. A blank line in the middle does count.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Runs the tool with the given arguments, its output captured in files of `dir`.
ProgramRun RunPack(const std::vector<std::string>& args, const TempDir& dir) {
    // The tests pack sub-folders of `dir`, never `dir` itself, so the captured output does not lie
    // among the files being packed.
    return RunProgram(kTool, args, dir.Path());
}

struct EntryInfo {
    std::string name;
    // True for an entry kept uncompressed, false for every other method.
    bool stored = false;
    time_t mtime = 0;
};

// Lists the entries in archive order, which the ordering test relies on, so nothing may be sorted
// here.
std::vector<EntryInfo> ZipEntries(const std::string& path) {
    std::vector<EntryInfo> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded and the caller goes on with an empty list.
        ADD_FAILURE() << "cannot open " << path;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // The name is copied into a string here because st.name points into memory of the archive,
        // which is gone after zip_discard.
        entries.push_back({st.name, st.comp_method == ZIP_CM_STORE, st.mtime});
    }
    zip_discard(archive);
    return entries;
}

TEST(PackToolTest, BuildThenInspectShowsWhatTheGameReads) {
    TempDir dir;
    // The prefix "fruits/" becomes the folder below the temporary directory that build is then
    // given, and the game folder that inspect reports as curPath.
    GameBundleBuilder::Standard(4, "fruits/").WriteFiles(dir.Path());
    std::string bundle = dir / "fruits.zip";
    ProgramRun build = RunPack({"build", dir / "fruits", bundle}, dir);
    ASSERT_EQ(build.status, 0) << build.err;

    ProgramRun inspect = RunPack({"inspect", bundle}, dir);
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    Json json = Json::parse(inspect.out);
    EXPECT_EQ(json["curPath"], "fruits/");
    std::vector<std::string> assets = json["assets"];
    EXPECT_EQ(assets.front(), "fruits/avatar/a1.png");
    EXPECT_EQ(assets.back(), "fruits/wild-3.png");
    // Asset names are reported in lower case: the data file goes into the archive as
    // fruits/DATA.txt, as the next test shows, but is listed as fruits/data.txt.
    EXPECT_NE(std::find(assets.begin(), assets.end(), "fruits/data.txt"), assets.end());

    const Json& symbols = json["symbols"];
    // This has to stop the test on a mismatch: `symbols` is const, and indexing a const JSON array
    // past its end is undefined behaviour.
    ASSERT_EQ(symbols.size(), 7u);
    EXPECT_EQ(symbols[0],
              Json::parse(R"({"index": 0, "name": "a1", "kind": "Normal", "pays": [0, 0, 5, 8, 15],
        "isLong": true, "gifPath": "fruits/a1", "sound": "fruits/sounds/a1.wav"})"));
    EXPECT_EQ(symbols[1]["sound"], nullptr);
    EXPECT_EQ(symbols[4]["name"], "wild");
    EXPECT_EQ(symbols[4]["kind"], "Wild");
    EXPECT_EQ(symbols[4]["pays"], Json::parse("[0, 0, 80, 100, 150]"));
    EXPECT_EQ(symbols[5]["kind"], "Scatter");
    EXPECT_EQ(symbols[6]["index"], 6);
    EXPECT_EQ(json["frames"],
              Json::parse(R"({"shortWild": 3, "shortScatter": 0, "shortBonus": 0, "shortOther": 0})"));
    // A bundle without problems has neither key at all, rather than empty lists.
    EXPECT_FALSE(json.contains("errors"));
    EXPECT_FALSE(json.contains("warnings"));

    ProgramRun lint = RunPack({"lint", bundle}, dir);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.out, "");
}

TEST(PackToolTest, BuildOrdersEntriesStoresPicturesAndIsReproducible) {
    TempDir dir;
    GameBundleBuilder game("fruits/");
    game.Picture("anim/deep/a1-1.png")  // sorts first but lies too deep to name the game folder
        .Avatars({"a1", "a2", "a3", "a4"})
        .Picture("background.png")
        .Sound("sounds/a1.wav")
        .Raw("fruits/sounds/silence.wav", std::vector<uint8_t>(300'000, 0))
        .Text(".notes/todo.txt", "hidden")
        .Text(".DS_Store", "hidden");
    // Ten frames are needed to tell number order from text order, which would put wild-10 between
    // wild-1 and wild-2.
    for (int i = 1; i <= 10; ++i) {
        game.Picture("wild-" + std::to_string(i) + ".png");
    }
    game.Data("a1\na2\na3\na4\nWILD-5\n").WriteFiles(dir.Path());
    std::string first = dir / "first.zip";
    std::string second = dir / "second.zip";
    // The folder is given with a trailing slash here and without one below; both must lead to the
    // same entry names.
    ASSERT_EQ(RunPack({"build", dir / "fruits/", first}, dir).status, 0);
    // Moves one file's time back by two days between the builds. If the archive carried the files'
    // own times, the byte comparison below would fail.
    std::filesystem::last_write_time(dir / "fruits/avatar/a2.png",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    ASSERT_EQ(RunPack({"build", dir / "fruits", second}, dir).status, 0);
    EXPECT_EQ(ReadAll(first), ReadAll(second));

    std::vector<std::string> names;
    for (const EntryInfo& entry : ZipEntries(first)) {
        names.push_back(entry.name);
        // Deflate would squeeze the silence past what the game accepts, so it is stored too.
        bool stored = entry.name.ends_with(".png") || entry.name.ends_with("silence.wav");
        EXPECT_EQ(entry.stored, stored) << entry.name;
    }
    // The first entry must lie exactly one folder deep, so avatar/a1.png is moved ahead of
    // anim/deep/a1-1.png. After it come the other files in sub-folders, then those directly in the
    // game folder. Case is ignored in sorting: background, DATA, wild, where plain byte order
    // would put DATA first. The two dot entries are left out.
    std::vector<std::string> expected = {
        "fruits/avatar/a1.png",      "fruits/anim/deep/a1-1.png", "fruits/avatar/a2.png",
        "fruits/avatar/a3.png",      "fruits/avatar/a4.png",      "fruits/sounds/a1.wav",
        "fruits/sounds/silence.wav", "fruits/background.png",     "fruits/DATA.txt"};
    for (int i = 1; i <= 10; ++i) {
        expected.push_back("fruits/wild-" + std::to_string(i) + ".png");
    }
    EXPECT_EQ(names, expected);
}

TEST(PackToolTest, BuildRefusesFoldersTheGameCouldNotRead) {
    struct Case {
        std::string what;
        GameBundleBuilder game;
        std::string errorPart;
    };
    // The last case needs a file system that tells a1.png from A1.png; on one that does not, the
    // second file would replace the first and there would be no clash to refuse.
    std::vector<Case> cases = {
        {"no file in a sub-folder", GameBundleBuilder("g/").Picture("a1.png").Data("a1"), "no sub-folder"},
        {"files only deep down", GameBundleBuilder("g/").Picture("a/b/a1.png").Data("a1"), "no sub-folder"},
        {"no data file", GameBundleBuilder("g/").Avatars({"a1"}), "no DATA.txt"},
        {"names differing in case",
         GameBundleBuilder("g/").Avatars({"a1"}).Picture("avatar/A1.png").Data("a1"), "upper and lower case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.game.WriteFiles(dir.Path());
        ProgramRun run = RunPack({"build", dir / "g", dir / "out.zip"}, dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
        // A refused build must leave no archive behind. Each case has a fresh directory, so a file
        // found here could only come from this run.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.zip"));
    }
}

TEST(PackToolTest, InterfaceBundleNeedsNoDataFileAndIsLintedForFontAndSounds) {
    TempDir dir;
    GameBundleBuilder("ui/").Picture("buttons/spin.png").Sound("sounds/click.wav").WriteFiles(dir.Path());
    ProgramRun built = RunPack({"build", "--ui", dir / "ui", dir / "ui.zip"}, dir);
    ASSERT_EQ(built.status, 0) << built.err;
    ProgramRun lint = RunPack({"lint", "--ui", dir / "ui.zip"}, dir);
    EXPECT_EQ(lint.status, 1);
    ASSERT_EQ(Lines(lint.out).size(), 1u) << lint.out;
    EXPECT_NE(lint.out.find("no font"), std::string::npos) << lint.out;

    // Writes into the same folder as before, and the archive of the same name is built anew from
    // it.
    GameBundleBuilder("ui/")
        .Picture("buttons/spin.png")
        .Sound("sounds/click.wav")
        .Text("fonts/face.ttf", "stand-in font bytes")
        .WriteFiles(dir.Path());
    ASSERT_EQ(RunPack({"build", "--ui", dir / "ui", dir / "ui.zip"}, dir).status, 0);
    ProgramRun clean = RunPack({"lint", "--ui", dir / "ui.zip"}, dir);
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out, "");

    // A sound that does not decode is refused in the interface bundle as in a game's.
    GameBundleBuilder("ui/").Text("sounds/win.wav", "RIFF....WAVE not a sound").WriteFiles(dir.Path());
    // Build accepts the undecodable sound; only lint looks into it. The font written earlier is
    // still in the folder, which is why the sound is the single finding below.
    ASSERT_EQ(RunPack({"build", "--ui", dir / "ui", dir / "ui.zip"}, dir).status, 0);
    ProgramRun garbage = RunPack({"lint", "--ui", dir / "ui.zip"}, dir);
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.out, "ui/sounds/win.wav is not a sound the game can play\n");
}

TEST(PackToolTest, LintNamesWhatWouldMisbehave) {
    struct Case {
        std::string what;
        GameBundleBuilder game;
        std::vector<std::string> expectedParts;  // each must appear on some line
    };
    std::vector<Case> cases = {
        {"a1 catches a10's files and there is no background",
         GameBundleBuilder().Avatars({"a1", "a2", "a3", "a10"}).Data("a1\na2\na3\na10\n"),
         {"'a1' is part of the name 'a10'", "no background"}},
        {"missing picture and too few normal symbols",
         GameBundleBuilder().Avatars({"a1", "wild"}).Picture("background.png").Data("a1\na2\nWILD\n"),
         {"'a2' has no picture", "only 2 normal symbols"}},
        {"the first entry is the data file",
         GameBundleBuilder("fruits/").Text("DATA.txt", "a1\n").Avatars({"a1"}).Picture("background.png"),
         {"first entry fruits/data.txt is not in a sub-folder of the game folder fruits/"}},
        {"no pay row",
         GameBundleBuilder()
             .Avatars({"a1", "a2", "a3", "a4", "a16"})
             .Picture("background.png")
             .Data("a1\na2\na3\na4\na16\n"),
         {"'a16' asks for pay row 16", "'a1' is part of the name 'a16'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The bytes bypass the tool's own build, which would reorder the entries or refuse the
        // folder, so lint gets to see archives such as the one that starts with its data file.
        WriteBytes(dir / "game.zip", c.game.Build());
        ProgramRun run = RunPack({"lint", dir / "game.zip"}, dir);
        EXPECT_EQ(run.status, 1) << run.err;
        std::vector<std::string> lines = Lines(run.out);
        for (const std::string& part : c.expectedParts) {
            bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(part) != std::string::npos;
            });
            EXPECT_TRUE(found) << "no line with: " << part << "\n" << run.out;
        }
        // With one line for each expected part, any additional finding fails the case. The bundle
        // that starts with its data file has a1 as its only symbol, yet no line about too few
        // normal symbols is expected, unlike the case with two.
        EXPECT_EQ(lines.size(), c.expectedParts.size()) << run.out;
    }
}

TEST(PackToolTest, LintRefusesEveryBundleTheGameRefusesWithTheGamesOwnWords) {
    for (const test::BadBundle& bad : test::BadBundles()) {
        SCOPED_TRACE(bad.what);
        TempDir dir;
        WriteBytes(dir / "game.zip", bad.bytes);
        ProgramRun run = RunPack({"lint", dir / "game.zip"}, dir);
        EXPECT_EQ(run.status, 1) << run.err;
        std::vector<std::string> lines = Lines(run.out);
        // Guards front() below, which is undefined on an empty vector. Only the first line is
        // compared, so further findings are allowed here.
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find(bad.textPart), std::string::npos) << run.out;
    }
    // A garbage sound and a pay row given twice fail lint, though the game opens.
    TempDir dir;
    GameBundleBuilder odd = GameBundleBuilder::Standard(5);
    odd.Raw("root/game/sounds/a2.wav", test::Bytes("RIFF....WAVEnot a sound"))
        .Data("a1\na2\na3\na4\na5\na2\nWILD-3\n");
    WriteBytes(dir / "odd.zip", odd.Build());
    ProgramRun run = RunPack({"lint", dir / "odd.zip"}, dir);
    EXPECT_EQ(run.status, 1) << run.err;
    // The order counts as well: the finding about the symbol comes before the one about the sound.
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"symbol 'a2' is listed twice in DATA.txt",
                                        "root/game/sounds/a2.wav is not a sound the game can play"}))
        << run.out;
}

TEST(PackToolTest, LintPlaysMp3SoundsWithoutTheSoundBackEnd) {
    // The tool links no SDL: an MP3 the game plays passes, a broken one is named.
    TempDir dir;
    GameBundleBuilder game = GameBundleBuilder::Standard();
    game.Raw("root/game/sounds/win.mp3", MakeSilentMp3(20))
        .Raw("root/game/sounds/bad.mp3", {0xFF, 0xFB, 0x90, 1});
    WriteBytes(dir / "game.zip", game.Build());
    ProgramRun run = RunPack({"lint", dir / "game.zip"}, dir);
    EXPECT_EQ(run.status, 1) << run.err;
    // Comparing the whole output is what proves that win.mp3 passes, since a sound that plays is
    // not mentioned.
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"root/game/sounds/bad.mp3 is not a sound the game can play"}))
        << run.out;
}

TEST(PackToolTest, InspectReportsErrorsAndSymbolsWithoutPays) {
    TempDir dir;
    WriteBytes(dir / "broken.zip", GameBundleBuilder().Avatars({"a1"}).Build());
    WriteBytes(dir / "odd.zip", GameBundleBuilder().Avatars({"a1"}).Data("a16\nBONUS-2\n").Build());

    ProgramRun broken = RunPack({"inspect", dir / "broken.zip"}, dir);
    // Inspect succeeds on a bundle without a data file and puts the problem into its JSON, whereas
    // lint answers problems with status 1.
    ASSERT_EQ(broken.status, 0) << broken.err;
    Json json = Json::parse(broken.out);
    EXPECT_EQ(json["symbols"], Json::array());
    ASSERT_EQ(json["errors"].size(), 1u);
    EXPECT_NE(json["errors"][0].get<std::string>().find("no DATA.txt"), std::string::npos);

    ProgramRun odd = RunPack({"inspect", dir / "odd.zip"}, dir);
    ASSERT_EQ(odd.status, 0) << odd.err;
    json = Json::parse(odd.out);
    EXPECT_FALSE(json.contains("errors"));
    // A symbol without a pay row has null for its pays, while the bonus below has a row of five
    // zeros, so readers must keep the two apart.
    EXPECT_EQ(json["symbols"][0]["pays"], nullptr);
    EXPECT_EQ(json["symbols"][1]["kind"], "Bonus");
    EXPECT_EQ(json["symbols"][1]["pays"], Json::parse("[0, 0, 0, 0, 0]"));
    // The number comes from the data line: BONUS-2 asks for two frames, and as the bundle has no
    // bonus pictures each one gives a warning.
    EXPECT_EQ(json["frames"]["shortBonus"], 2);
    // a16 without pays, and the two missing bonus frames.
    EXPECT_EQ(json["warnings"].size(), 3u);
}

TEST(PackToolTest, BadInputFailsWithOneLineAndStatusTwo) {
    TempDir dir;
    WriteBytes(dir / "garbage.zip", std::vector<uint8_t>(300, 'x'));
    std::vector<uint8_t> truncated = GameBundleBuilder::Standard().Build();
    // A zip keeps its directory of entries at the end, so cutting the file in half removes it and
    // the archive cannot be opened.
    truncated.resize(truncated.size() / 2);
    WriteBytes(dir / "truncated.zip", truncated);
    // Covers unreadable archives, paths that are missing or of the wrong type, and malformed
    // command lines: no command, no path, an unknown command and an argument too many.
    const std::vector<std::vector<std::string>> cases = {
        {"inspect", dir / "garbage.zip"},
        {"lint", dir / "garbage.zip"},
        {"inspect", dir / "truncated.zip"},
        {"lint", dir / "missing.zip"},
        {"inspect", dir.Path()},
        {"build", dir / "missing", dir / "out.zip"},
        {},
        {"inspect"},
        {"pack", dir / "garbage.zip"},
        {"lint", dir / "garbage.zip", "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0] + " " + (args.size() > 1 ? args[1] : ""));
        ProgramRun run = RunPack(args, dir);
        EXPECT_EQ(run.status, 2);
        // Nothing may reach standard output on failure, so a script reading JSON or findings never
        // gets a partial answer.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
    ProgramRun help = RunPack({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage"), std::string::npos);
}

}  // namespace
}  // namespace nl
