/*
 * Pins down how a bundle's DATA.txt becomes the game's symbols, pays, pictures and sounds, from
 * fixed tables through the loader to the component. The loader tests build a small archive, open
 * it and compare the result of PayTableLoader::Load, which reports trouble through an error text
 * and a list of warnings. The component tests put a bundle on the shared AssetBundleController
 * first and then create a PayTable, which loads at creation and can load again through InitPay.
 * Asset order matters in many cases, and the builder keeps entries in the order they are added,
 * with the data file last.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/BundleFixture.h"
#include "content/PayTable.h"
#include "content/PayTableLoader.h"
#include "effects/GifImage.h"
#include "model/PayData.h"
#include "model/SymbolKind.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"

namespace nl {
namespace {

using test::GameBundleBuilder;
using Pays = std::array<int32_t, 5>;

// The order is that of the result, so comparing the list also checks the order in which symbols
// were added.
std::vector<std::string> Names(const PayTableLoader::Result& result) {
    std::vector<std::string> names;
    for (const SettingPay& pay : result.settingPays) {
        names.push_back(pay.Name);
    }
    return names;
}

std::vector<SymbolKind> Kinds(const PayTableLoader::Result& result) {
    std::vector<SymbolKind> kinds;
    for (const SettingPay& pay : result.settingPays) {
        kinds.push_back(pay.tyleStyle);
    }
    return kinds;
}

// Sprite names carry neither folder nor extension, so a missing sprite can be given a text that no
// picture in these tests has.
std::string StemOf(const SpritePtr& sprite) {
    return sprite ? sprite->name : "(none)";
}

// --- constants

TEST(PayDataTest, ConstantsHaveTheirFixedValues) {
    // Checked at compile time, as a changed type could still compare equal to the values below.
    static_assert(std::is_same_v<decltype(PayData::timeShowChoise), const float>);
    static_assert(std::is_same_v<decltype(PayData::totalFreeSpins), const int32_t>);
    EXPECT_EQ(PayData::timeShowChoise, 8.0f);
    EXPECT_EQ(PayData::totalFreeSpins, 10);

    // Row 0 is the wild's, and the row of a symbol is the number in its name, up to a15. Row 8
    // repeats row 0, so a8 pays the same as the wild.
    EXPECT_EQ(PayData::table.size(), 16u);
    EXPECT_EQ(PayData::table[0], (Pays{0, 0, 80, 100, 150}));
    EXPECT_EQ(PayData::table[8], PayData::table[0]);
    EXPECT_EQ(PayData::table[1], (Pays{0, 0, 5, 8, 15}));
    EXPECT_EQ(PayData::table[15], (Pays{0, 0, 300, 320, 350}));
    // Columns 0 and 1 stand for one and two symbols, which pay nothing in any row.
    for (const auto& row : PayData::table) {
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 0);
    }

    ASSERT_EQ(PayData::line.size(), 9u);
    EXPECT_EQ(PayData::line[3], (Pays{0, 1, 2, 1, 0}));
    EXPECT_EQ(PayData::line[8], (Pays{1, 2, 2, 2, 1}));
    // Each entry is the row the line crosses in that column. The pay-table screen draws three rows
    // of five cells, so a value outside 0 to 2 would have no cell.
    for (const auto& line : PayData::line) {
        for (int32_t row : line) {
            EXPECT_TRUE(row >= 0 && row <= 2);
        }
    }

    EXPECT_EQ(PayData::betline.size(), 8u);
    EXPECT_EQ(PayData::betline[0], 5000.0);
    EXPECT_EQ(PayData::betline[3], 50000.0);
    EXPECT_EQ(PayData::betline[6], 500000.0);
    EXPECT_EQ(PayData::betline[7], 10000000.0);
}

TEST(SymbolKindTest, KindsKeepTheirValuesAndNames) {
    struct Case {
        SymbolKind style;
        int value;
        std::string_view name;
    };
    // The last case casts a number that no kind has, which must give a name of its own and not one
    // of the real kinds.
    for (const Case& c : std::vector<Case>{{SymbolKind::Normal, 0, "Normal"},
                                           {SymbolKind::Scatter, 1, "Scatter"},
                                           {SymbolKind::Wild, 2, "Wild"},
                                           {SymbolKind::Bonus, 3, "Bonus"},
                                           {SymbolKind::Other, 4, "Other"},
                                           {SymbolKind::Hearts, 5, "Hearts"},
                                           {static_cast<SymbolKind>(9), 9, "Unknown"}}) {
        EXPECT_EQ(static_cast<int>(c.style), c.value);
        EXPECT_EQ(SymbolKindName(c.style), c.name);
    }
}

// --- the data file

TEST(PayTableLoaderTest, CurPathDropsTheLastTwoPartsOfTheFirstAsset) {
    struct Case {
        std::string first;
        std::string curPath;
    };
    // For root/game/avatar/a1.png the parts a1.png and avatar/ go and root/game/ stays. With two
    // parts or fewer nothing is left, which means the top folder. The second asset lies in another
    // folder to show that only the first one counts.
    for (const Case& c : std::vector<Case>{{"root/game/avatar/a1.png", "root/game/"},
                                           {"fruits/avatar/a1.png", "fruits/"},
                                           {"a/b/c/d/e.png", "a/b/c/"},
                                           {"fruits/data.txt", ""},
                                           {"a1.png", ""}}) {
        EXPECT_EQ(PayTableLoader::CurPath({c.first, "root/other/x.png"}), c.curPath) << c.first;
    }
    EXPECT_EQ(PayTableLoader::CurPath({}), "");
}

// One game folder with every frame picture a data file may ask for; each case varies the
// data file only.
ContentBundlePtr FramesGame(const std::string& data) {
    // The picture avatar/a1.png goes in first because the game folder is worked out from the first
    // entry.
    GameBundleBuilder game;
    game.Avatars({"a1"});
    for (std::string kind : {"wild", "scatter", "bonus", "other"}) {
        for (int i = 1; i <= 5; ++i) {
            game.Picture(kind + "-" + std::to_string(i) + ".png");
        }
    }
    return game.Data(data).Open();
}

TEST(PayTableLoaderTest, LinesAddSymbolsAndFramesInFileOrder) {
    // The fields go wild, scatter, bonus, other, which is not the order in which the loader takes
    // the keywords of a line.
    struct Frames {
        size_t wild = 0, scatter = 0, bonus = 0, other = 0;
    };
    struct Case {
        std::string what;
        std::string data;
        std::vector<std::string> names;
        std::vector<SymbolKind> kinds;
        Frames frames;
    };
    using enum SymbolKind;
    // A mark such as WILD-3 sets the frame count for the whole file, and its symbol is then added
    // once, where the keyword first appears: "a1, WILD, a2, WILD-2" gives a1, wild, a2 with two
    // frames. Without a mark each keyword line adds a symbol named by the trimmed line in lower
    // case. The kind then depends on that whole name, so BONUS becomes a bonus while "SCATTER
    // symbol" stays a normal symbol.
    const std::vector<Case> cases = {
        {"symbols then frame marks",
         "a1\na2\na3\nWILD-3\nSCATTER-2",
         {"a1", "a2", "a3", "wild", "scatter"},
         {Normal, Normal, Normal, Wild, Scatter},
         {3, 2, 0, 0}},
        {"a keyword line takes its count from a later mark line",
         "a1\nWILD\na2\nWILD-2",
         {"a1", "wild", "a2"},
         {Normal, Wild, Normal},
         {2, 0, 0, 0}},
        {"the mark nearest the end wins", "WILD-5\na1\nWILD-3", {"wild", "a1"}, {Wild, Normal}, {3, 0, 0, 0}},
        {"within one line the higher mark is tested first", "WILD-2 WILD-4", {"wild"}, {Wild}, {4, 0, 0, 0}},
        {"two wild lines without a mark",
         "WILD\na1\nWILD",
         {"wild", "a1", "wild"},
         {Wild, Normal, Wild},
         {0, 0, 0, 0}},
        {"a keyword line without a mark is named by the line",
         "a1\n BONUS \r\nOTHER\nSCATTER symbol",
         {"a1", "bonus", "other", "scatter symbol"},
         {Normal, Bonus, Other, Normal},
         {0, 0, 0, 0}},
        {"keywords of one line go WILD, OTHER, BONUS, SCATTER",
         "SCATTER-2 BONUS-3 OTHER-4 WILD-5",
         {"wild", "other", "bonus", "scatter"},
         {Wild, Other, Bonus, Scatter},
         {5, 2, 3, 4}},
        {"a line with two keywords and no marks adds two symbols",
         "a1\nWILD SCATTER",
         {"a1", "wild scatter", "wild scatter"},
         {Normal, Normal, Normal},
         {0, 0, 0, 0}},
        {"a symbol line is never a keyword line",
         "a1 WILD-3\na2",
         {"a1 wild-3", "a2"},
         {Normal, Normal},
         {0, 0, 0, 0}},
        {"a mark on a symbol line still counts",
         "a1 WILD-3\nWILD",
         {"a1 wild-3", "wild"},
         {Normal, Wild},
         {3, 0, 0, 0}},
        {"keywords and marks are upper case only",
         "# pays\n\nwild\nWild-3\nScatter\na2",
         {"a2"},
         {Normal},
         {0, 0, 0, 0}},
        {"a12 holds a1 and is one symbol", "a12", {"a12"}, {Normal}, {0, 0, 0, 0}},
        {"spaces and a carriage return are trimmed",
         " a3 \r\n\ta4\r",
         {"a3", "a4"},
         {Normal, Normal},
         {0, 0, 0, 0}},
        {"a frame count of one is no mark", "WILD-1", {"wild-1"}, {Normal}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContentBundlePtr bundle = FramesGame(c.data);
        ASSERT_NE(bundle, nullptr);
        PayTableLoader::Result result = PayTableLoader::Load(*bundle);
        // None of these files is an error, not even the one whose marks are ignored for their
        // case, as each still lists at least one symbol.
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.curPath, "root/game/");
        EXPECT_EQ(Names(result), c.names);
        EXPECT_EQ(Kinds(result), c.kinds);
        // Only the number of frames is compared here. A frame without a picture would still count.
        EXPECT_EQ(result.shortWild.size(), c.frames.wild);
        EXPECT_EQ(result.shortScatter.size(), c.frames.scatter);
        EXPECT_EQ(result.shortBonus.size(), c.frames.bonus);
        EXPECT_EQ(result.shortOther.size(), c.frames.other);
    }
}

TEST(PayTableLoaderTest, FramesArePicturesByNumberAndMissingOnesStayAsGaps) {
    // WILD-3 asks for three frames, but the bundle has pictures for the first two only. The second
    // exists twice, in avatar/ and in anim/.
    ContentBundlePtr bundle = GameBundleBuilder()
                                  .Avatars({"a1", "wild-2"})
                                  .Picture("wild-1.png")
                                  .Picture("anim/wild-2.png")
                                  .Data("a1\nWILD-3")
                                  .Open();
    PayTableLoader::Result result = PayTableLoader::Load(*bundle);
    // The list keeps the length the mark asks for, so a frame's index stays its number less one
    // even where a picture is missing.
    ASSERT_EQ(result.shortWild.size(), 3u);
    EXPECT_EQ(StemOf(result.shortWild[0]), "wild-1");
    // The avatar folder's picture beats an earlier listed one of the same name.
    EXPECT_EQ(result.shortWild[1], bundle->LoadSprite("root/game/avatar/wild-2.png"));
    EXPECT_EQ(result.shortWild[2], nullptr);
    // One warning for the one gap, naming the picture that was looked for.
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("wild-3"), std::string::npos);
}

TEST(PayTableLoaderTest, PaysComeFromTheRowTheNameGives) {
    struct Case {
        std::string line;
        std::string name;
        SymbolKind kind;
        Pays pays;
        // Tells a symbol whose row is all zeros, such as the scatter, from one that has no row at
        // all. The pays are the same in both cases.
        bool hasPays;
        std::string warningPart;  // empty: no warning
    };
    const Pays zeros{};
    // The outcomes match dropping every 'a' from the name and reading the rest as a whole number:
    // "aa1a" gives 1, "-a1" gives -1, which is outside the table, and "a1b" leaves "1b", which is
    // no number. The name a99999999999 leaves more than a 32-bit number can hold and is treated as
    // having no row.
    const std::vector<Case> cases = {
        {"a1", "a1", SymbolKind::Normal, PayData::table[1], true, ""},
        {"a12", "a12", SymbolKind::Normal, PayData::table[12], true, ""},
        {"a15", "a15", SymbolKind::Normal, Pays{0, 0, 300, 320, 350}, true, ""},
        {"aa1a", "aa1a", SymbolKind::Normal, PayData::table[1], true, ""},
        {"WILD", "wild", SymbolKind::Wild, Pays{0, 0, 80, 100, 150}, true, ""},
        {"SCATTER", "scatter", SymbolKind::Scatter, zeros, true, ""},
        {"BONUS", "bonus", SymbolKind::Bonus, zeros, true, ""},
        {"OTHER", "other", SymbolKind::Other, zeros, true, ""},
        // Past the table's last row: still a symbol, paying nothing.
        {"a16", "a16", SymbolKind::Normal, zeros, false, "pay row 16"},
        {"-a1", "-a1", SymbolKind::Normal, zeros, false, "pay row -1"},
        {"a1b", "a1b", SymbolKind::Normal, zeros, false, "no pay row"},
        {"A1 a1", "a1 a1", SymbolKind::Normal, zeros, false, "no pay row"},
        {"a99999999999", "a99999999999", SymbolKind::Normal, zeros, false, "no pay row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The only picture is that of a1, so a12 and a15 show as well that a symbol without a
        // picture of its own draws no warning here.
        ContentBundlePtr bundle = GameBundleBuilder().Avatars({"a1"}).Data(c.line + "\n").Open();
        PayTableLoader::Result result = PayTableLoader::Load(*bundle);
        ASSERT_EQ(result.settingPays.size(), 1u);
        const SettingPay& pay = result.settingPays[0];
        EXPECT_EQ(pay.Name, c.name);
        EXPECT_EQ(pay.tyleStyle, c.kind);
        EXPECT_EQ(pay.tylePay, c.pays);
        EXPECT_EQ(pay.hasPays, c.hasPays);
        if (c.warningPart.empty()) {
            EXPECT_TRUE(result.warnings.empty());
        } else {
            // The warning has to name the symbol as well as the trouble, so that the line in the
            // data file can be found.
            ASSERT_EQ(result.warnings.size(), 1u);
            EXPECT_NE(result.warnings[0].find(c.warningPart), std::string::npos) << result.warnings[0];
            EXPECT_NE(result.warnings[0].find(c.name), std::string::npos) << result.warnings[0];
        }
    }
}

TEST(PayTableLoaderTest, PicturesAndSoundsAreFoundBySubstringAndTheLastSoundWins) {
    // The name a1 is part of a10, so a1 matches both sounds/a1.wav and sounds/a10.wav, and the
    // later one is taken. The file a2.wav matches a2 but holds no sound.
    ContentBundlePtr bundle = GameBundleBuilder()
                                  .Avatars({"a10", "wild"})
                                  .Sound("sounds/a1.wav")
                                  .Sound("sounds/a10.wav")
                                  .Text("sounds/a2.wav", "not a sound")
                                  .Sound("sounds/wild.wav")
                                  .Data("a1\na2\na10\nWILD\n")
                                  .Open();
    PayTableLoader::Result result = PayTableLoader::Load(*bundle);
    ASSERT_EQ(Names(result), (std::vector<std::string>{"a1", "a2", "a10", "wild"}));
    const auto& pays = result.settingPays;
    EXPECT_EQ(pays[0].soundName, "root/game/sounds/a10.wav");
    EXPECT_EQ(pays[0].soundCash, bundle->LoadSound("root/game/sounds/a10.wav"));
    EXPECT_TRUE(pays[0].isLong);  // through avatar/a10.png
    // An entry that cannot be played leaves the name empty too, so soundName is not set without a
    // sound behind it.
    EXPECT_EQ(pays[1].soundCash, nullptr);
    EXPECT_EQ(pays[1].soundName, "");
    // No picture in avatar/ has a2 in its name, unlike the other three symbols.
    EXPECT_FALSE(pays[1].isLong);
    EXPECT_EQ(pays[2].soundName, "root/game/sounds/a10.wav");
    EXPECT_EQ(pays[3].soundName, "root/game/sounds/wild.wav");
    EXPECT_TRUE(pays[3].isLong);
    for (const SettingPay& pay : pays) {
        // The gif path is a prefix and not a file: game folder plus symbol name, with no number or
        // extension.
        EXPECT_EQ(pay.gifPath, "root/game/" + pay.Name);
        EXPECT_FALSE(pay.fxSquare);
    }
}

TEST(PayTableLoaderTest, OtherSymbolTakesItsAnimationFrames) {
    // The folder is written with a capital to show that the resulting path is in lower case. The
    // text file starts with the same prefix as the frames and has to be passed over.
    ContentBundlePtr bundle = GameBundleBuilder("Fruits/")
                                  .Avatars({"other"})
                                  .Picture("other-2.png")
                                  .Text("other-notes.txt", "not a picture")
                                  .Picture("other-1.png")
                                  .Data("OTHER\n")
                                  .Open();
    PayTableLoader::Result result = PayTableLoader::Load(*bundle);
    EXPECT_EQ(result.curPath, "fruits/");
    ASSERT_EQ(Kinds(result), (std::vector<SymbolKind>{SymbolKind::Other}));
    std::vector<std::string> frames;
    for (const SpritePtr& sprite : result.otherFrames) {
        frames.push_back(StemOf(sprite));
    }
    // Asset order, not numbering; the still picture in avatar/ is not under the prefix.
    EXPECT_EQ(frames, (std::vector<std::string>{"other-2", "other-1"}));
}

TEST(PayTableLoaderTest, BundlesWithoutReadableDataGiveAnErrorAndNoSymbols) {
    struct Case {
        std::string what;
        std::vector<uint8_t> archive;
        std::string errorPart;
    };
    // Where a file is looked for follows from the first asset. With avatar/big/a1.png first,
    // dropping two parts leaves root/game/avatar/, so the data file in root/game/ is not found.
    // When the data file is itself the first asset, its own folder is dropped as well:
    // root/game/DATA.txt leads to root/, and game/DATA.txt to the top folder.
    const std::vector<Case> cases = {
        {"no assets", test::raw::Archive({}), "no assets"},
        {"folders only", test::ZipBuilder().AddDirectory("root/").AddDirectory("root/game/").Build(),
         "no assets"},
        {"no data file", GameBundleBuilder().Avatars({"a1"}).Build(), "no DATA.txt in root/game/"},
        {"data file beside the first asset's folder",
         GameBundleBuilder().Picture("avatar/big/a1.png").Data("a1").Build(),
         "no DATA.txt in root/game/avatar/"},
        {"data file first", GameBundleBuilder().Data("a1").Build(), "no DATA.txt in root/"},
        {"data file first in a top folder", GameBundleBuilder("game/").Data("a1").Build(),
         "no DATA.txt in its top folder"},
        {"no symbol lines", GameBundleBuilder().Avatars({"a1"}).Data("# nothing yet\n\n").Build(),
         "lists no symbols"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string openError;
        ContentBundlePtr bundle = ContentBundle::Open(c.archive, &openError);
        // Each archive has to open, so that the error checked below is the loader's and not one
        // from opening the bundle.
        ASSERT_NE(bundle, nullptr) << openError;
        PayTableLoader::Result result = PayTableLoader::Load(*bundle);
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        EXPECT_TRUE(result.settingPays.empty());
    }
}

TEST(PayTableLoaderTest, DataFileNameIgnoresCase) {
    // Text() is used because Data() always writes the name as DATA.txt.
    ContentBundlePtr bundle = GameBundleBuilder().Avatars({"a1"}).Text("data.TXT", "a1\n").Open();
    PayTableLoader::Result result = PayTableLoader::Load(*bundle);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(Names(result), (std::vector<std::string>{"a1"}));
}

TEST(PayTableLoaderTest, GetAvatarPrefersTheAvatarFolderAndFallsBackToTheFirstMatch) {
    struct Case {
        std::string what;
        std::vector<std::string> assets;  // inside root/game/; .txt files are not pictures
        std::string type;
        std::string stem;
    };
    // An avatar that is no picture is skipped in favour of the first match elsewhere. The first
    // match itself gets no such second chance: with y/a3.txt ahead of z/a3.png the result is none.
    // The stem a3-big tells apart which of two matching files was taken.
    const std::vector<Case> cases = {
        {"avatar after an earlier match", {"x/a3-big.png", "avatar/a3.png"}, "a3", "a3"},
        {"first match without an avatar", {"x/a3-big.png", "y/a3.png"}, "a3", "a3-big"},
        {"avatar that is no picture", {"y/a3.png", "avatar/a3.txt"}, "a3", "a3"},
        {"first match that is no picture", {"y/a3.txt", "z/a3.png"}, "a3", "(none)"},
        {"substring of a longer name", {"avatar/a30.png"}, "a3", "a30"},
        {"nothing", {"avatar/a4.png"}, "a3", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameBundleBuilder game;
        for (const std::string& asset : c.assets) {
            if (asset.ends_with(".txt")) {
                game.Text(asset, "text");
            } else {
                game.Picture(asset);
            }
        }
        // There is no data file in these bundles, as this lookup needs only the asset list.
        ContentBundlePtr bundle = game.Open();
        EXPECT_EQ(StemOf(PayTableLoader::GetAvatar(*bundle, c.type)), c.stem);
    }
}

TEST(PayTableLoaderTest, GetAvatarOfASymbolFallsBackOnItsGifPath) {
    // Neither picture of a2 is in avatar/, and the one in frames/ is listed first, so a plain
    // search for the name would find that one.
    ContentBundlePtr bundle = GameBundleBuilder()
                                  .Picture("frames/a2-1.png")  // not under the gif path
                                  .Picture("a2-1.png")
                                  .Picture("a2-2.png")
                                  .Avatars({"a1"})
                                  .Data("a1\na2\n")
                                  .Open();
    PayTableLoader::Result result = PayTableLoader::Load(*bundle);
    ASSERT_EQ(result.settingPays.size(), 2u);
    EXPECT_EQ(PayTableLoader::GetAvatar(*bundle, result.settingPays[0]),
              bundle->LoadSprite("root/game/avatar/a1.png"));
    // The symbol's gif path is root/game/a2, and the first asset that starts with it is a2-1.png.
    EXPECT_EQ(PayTableLoader::GetAvatar(*bundle, result.settingPays[1]),
              bundle->LoadSprite("root/game/a2-1.png"));
}

// --- the component

class PayTableComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls = 0;
        // The callback is static and captures this fixture, so TearDown has to clear it before the
        // fixture goes.
        PayTable::onFirstActive = [this] { ++calls; };
        // An inactive holder: the controller is only a holder of bundles here.
        SceneObject* holder = engine.ActiveScene()->CreateObject("content");
        holder->SetActive(false);
        controller = holder->AddComponent<AssetBundleController>();
        AssetBundleController::Instance = controller;
    }
    void TearDown() override {
        PayTable::onFirstActive = nullptr;
        AssetBundleController::Instance = nullptr;
    }
    // Outside a BeginBuild and EndBuild pair the component is created at once and loads straight
    // away, so the controller's bundle has to be set before this call.
    PayTable* AddPayTable() {
        return engine.ActiveScene()->CreateObject("paytable")->AddComponent<PayTable>();
    }

    Engine engine;
    AssetBundleController* controller = nullptr;
    int calls = 0;
};

TEST_F(PayTableComponentTest, LoadsAtCreationAndHandsOverOnceWhenFirstActive) {
    controller->bundle = GameBundleBuilder::Standard(4).Open();
    PayTable* table = AddPayTable();
    EXPECT_EQ(PayTable::Instance, table);
    EXPECT_EQ(table->curPath, "root/game/");
    EXPECT_EQ(table->loadError, "");
    // Four normal symbols, then the wild, the scatter and the bonus, which puts the wild at index
    // 4.
    ASSERT_EQ(table->settingPays.size(), 7u);
    EXPECT_EQ(table->settingPays[4].tyleStyle, SymbolKind::Wild);
    EXPECT_EQ(table->shortWild.size(), 3u);
    // Creation loads the table but does not call back yet. That waits for a step.
    EXPECT_EQ(calls, 0);

    // Several steps are run to show that the callback comes once and not on every frame.
    engine.Step(3);
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(table->GetAvatar(0), controller->bundle->LoadSprite("root/game/avatar/a1.png"));
    EXPECT_EQ(table->GetAvatar("wild-2"), controller->bundle->LoadSprite("root/game/wild-2.png"));
    // An index just outside either end of the seven symbols gives no picture instead of reading
    // past the list.
    EXPECT_EQ(table->GetAvatar(-1), nullptr);
    EXPECT_EQ(table->GetAvatar(7), nullptr);

    // The object goes only with the step, and the table clears its static Instance when it does.
    engine.Destroy(table->GetObject());
    engine.Step();
    EXPECT_EQ(PayTable::Instance, nullptr);
}

TEST_F(PayTableComponentTest, OtherSymbolStartsItsAnimationOnTheOtherPicture) {
    controller->bundle = GameBundleBuilder()
                             .Avatars({"a1", "other"})
                             .Picture("other-1.png")
                             .Picture("other-2.png")
                             .Data("a1\nOTHER\n")
                             .Open();
    // Built as a scene set-up builds: fields are wired before any component is created.
    engine.BeginBuild();
    SceneObject* picture = engine.ActiveScene()->CreateObject("imageOther");
    Image* image = picture->AddComponent<Image>();
    GifImage* gif = picture->AddComponent<GifImage>();
    PayTable* table = AddPayTable();
    // The table has to know its picture before the build ends, since it starts the animation while
    // it is being created.
    table->imageOther = image;
    engine.EndBuild();
    ASSERT_EQ(table->otherFrames.size(), 2u);
    EXPECT_EQ(table->otherFrames[1], controller->bundle->LoadSprite("root/game/other-2.png"));
    // The frames are handed over as a list and the path stays empty, so the animation does not
    // look them up a second time.
    EXPECT_EQ(gif->gifPath, "");
    EXPECT_EQ(gif->lstSprite, table->otherFrames);
    engine.Step(2);
    EXPECT_TRUE(gif->IsPlaying());
    // Which frame is showing after two steps depends on the animation's timing, so either one is
    // accepted.
    EXPECT_TRUE(image->sprite == table->otherFrames[0] || image->sprite == table->otherFrames[1]);
}

TEST_F(PayTableComponentTest, GetSpritesReadsTheBundleAskedFor) {
    controller->bundle = GameBundleBuilder::Standard(4).Open();
    controller->bundleUI =
        GameBundleBuilder("ui/").Picture("background-1.png").Picture("background-2.png").Open();
    PayTable* table = AddPayTable();
    // The game bundle has one background and the UI bundle two, so the count shows which of them
    // was read.
    EXPECT_EQ(table->GetSprites("background", false).size(), 1u);
    std::vector<SpritePtr> ui = table->GetSprites("background", true);
    ASSERT_EQ(ui.size(), 2u);
    EXPECT_EQ(ui[1], controller->bundleUI->LoadSprite("ui/background-2.png"));

    // A bundle that is not there gives an empty list and not a failure.
    controller->bundleUI = nullptr;
    EXPECT_TRUE(table->GetSprites("background", true).empty());
}

TEST_F(PayTableComponentTest, WithoutAGameBundleItReportsAnErrorAndLoadsNothing) {
    // No bundle has been set on the controller, so the load at creation has nothing to read.
    PayTable* table = AddPayTable();
    EXPECT_FALSE(table->loadError.empty());
    EXPECT_TRUE(table->settingPays.empty());
    EXPECT_EQ(table->GetAvatar("a1"), nullptr);

    // A later load replaces everything, the error included.
    controller->bundle = GameBundleBuilder::Standard(4).Open();
    table->InitPay();
    EXPECT_EQ(table->loadError, "");
    EXPECT_EQ(table->settingPays.size(), 7u);
    // This game has no wild, so the three wild frames of the load before must be gone. It has no
    // scatter pictures either, yet SCATTER-2 still gives a list of two, both of them gaps.
    controller->bundle = GameBundleBuilder().Avatars({"a1"}).Data("a1\nSCATTER-2\n").Open();
    table->InitPay();
    EXPECT_EQ(table->settingPays.size(), 2u);
    EXPECT_TRUE(table->shortWild.empty());
    EXPECT_EQ(table->shortScatter.size(), 2u);
}

}  // namespace
}  // namespace nl
