// The sample content as the build writes it (content-out/ and resources/ of the build tree):
// each game bundle reads as a whole game with its pictures, frames and sounds, stays small
// enough for a phone, lints clean, and the content server hands it out.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ContentArtFixture.h"
#include "content/PayTableLoader.h"
#include "model/PayData.h"
#include "model/TyleStyle.h"
#include "platform/assets/ContentBundle.h"
#include "platform/assets/Resources.h"
#include "platform/base/Sha256.h"

namespace nl::test {
namespace {

namespace fs = std::filesystem;

// That is 4,194,304 bytes. The size test compares with less-than, so a bundle of exactly this size
// already fails.
constexpr uintmax_t kPhoneBundleLimit = 4u * 1024 * 1024;

// Reads the list leniently: unparsable text gives no names, and an item whose Name is absent or
// not a string is skipped. The strict checks of the list's shape are in the first test, so the
// other tests can loop over the result without repeating them.
std::vector<std::string> GameNames() {
    std::vector<std::string> names;
    // The last argument turns parse exceptions off. Malformed text then yields a discarded value,
    // for which is_object() is false, and the function falls through to an empty list.
    nlohmann::json list = nlohmann::json::parse(ReadText(ContentOut() + "/data4.txt"), nullptr, false);
    if (list.is_object() && list.contains("Items") && list["Items"].is_array()) {
        for (const nlohmann::json& item : list["Items"]) {
            if (item.contains("Name") && item["Name"].is_string()) {
                names.push_back(item["Name"].get<std::string>());
            }
        }
    }
    return names;
}

// Returns null in two ways: quietly when the file cannot be read, and with a recorded failure
// carrying the reader's error text when the bytes are not a bundle. EXPECT does not stop the test,
// so each caller asserts the pointer before using it.
std::shared_ptr<ContentBundle> OpenBundle(const std::string& name) {
    std::optional<std::vector<uint8_t>> bytes = ReadBytes(ContentOut() + "/Android/" + name);
    if (!bytes) {
        return nullptr;
    }
    std::string error;
    std::shared_ptr<ContentBundle> bundle = ContentBundle::Open(std::move(*bytes), &error);
    EXPECT_NE(bundle, nullptr) << name << ": " << error;
    return bundle;
}

TEST(SampleContent, TheContentListNamesThreeGamesAndTheVersionIsANumber) {
    nlohmann::json list = nlohmann::json::parse(ReadText(ContentOut() + "/data4.txt"), nullptr, false);
    ASSERT_TRUE(list.is_object()) << "data4.txt is JSON";
    // The list is not const, so a missing Items key is inserted here as null and fails this
    // assertion instead of throwing.
    ASSERT_TRUE(list["Items"].is_array());
    std::set<std::string> names;
    for (const nlohmann::json& item : list["Items"]) {
        ASSERT_TRUE(item["Name"].is_string());
        ASSERT_TRUE(item["LevelRequire"].is_number_integer());
        EXPECT_GE(item["LevelRequire"].get<int>(), 1);
        // The set folds equal names together, so three entries of which two share a name give a
        // size of 2 and fail the count below.
        names.insert(item["Name"].get<std::string>());
        const std::string bundle = ContentOut() + "/Android/" + item["Name"].get<std::string>();
        EXPECT_TRUE(fs::is_regular_file(bundle));
        // The identity the bundle cache keys and checks the bundle by.
        ASSERT_TRUE(item["Hash"].is_string()) << item.dump();
        // The digest covers the file's raw bytes exactly as they lie on disk. It is compared as
        // text, so the hash in the list must also match the letter case that Sha256::Hex writes.
        const std::string bytes = ReadText(bundle);
        EXPECT_EQ(item["Hash"],
                  Sha256::Hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    }
    EXPECT_EQ(names.size(), 3u) << "three different games";
    EXPECT_TRUE(fs::is_regular_file(ContentOut() + "/Android/ui"));
    // The interface bundle is not one of the Items. Its hash stands beside them at the top level
    // of the list, which is also why the size test has to add its name to the games by hand.
    const std::string ui = ReadText(ContentOut() + "/Android/ui");
    EXPECT_EQ(list["UiHash"], Sha256::Hex(std::span(reinterpret_cast<const uint8_t*>(ui.data()), ui.size())));
    std::string version = ReadText(ContentOut() + "/version.txt");
    // atoi gives 0 for text that does not start with a number, so such a file fails here, while a
    // trailing newline does no harm: "12" and a line break reads as 12.
    EXPECT_GE(std::atoi(version.c_str()), 1) << version;
}

TEST(SampleContent, EveryBundleIsSmallEnoughForAPhoneAndEveryGameLintsClean) {
    std::vector<std::string> games = GameNames();
    // Without a game the loops below would check nothing and the test would pass, so an empty or
    // unreadable list stops it here.
    ASSERT_FALSE(games.empty());
    std::vector<std::string> bundles = games;
    bundles.push_back("ui");
    for (const std::string& name : bundles) {
        std::string path = ContentOut() + "/Android/" + name;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_LT(fs::file_size(path), kPhoneBundleLimit) << name;
    }
    for (const std::string& game : games) {
        RunResult lint = RunCommand(Tool("ninelines-pack") + " lint " + ContentOut() + "/Android/" + game);
        EXPECT_EQ(lint.exitCode, 0) << game << ":\n" << lint.output;
        // A clean exit code is not enough: a lint that succeeds but prints a remark fails as well.
        EXPECT_EQ(lint.output, "") << game;
    }
    // The interface bundle holds no game and is linted for what the interface needs.
    RunResult lint = RunCommand(Tool("ninelines-pack") + " lint --ui " + ContentOut() + "/Android/ui");
    EXPECT_EQ(lint.output, "");
}

// The frames a cell's highlighted face plays for a picture prefix: the bundle's sprites whose
// names contain it, in asset order.
std::vector<SpritePtr> Frames(ContentBundle& bundle, const std::string& path) {
    return PayTableLoader::GetSprites(bundle, path);
}

// The paying symbols of each game, chosen from its PAR sheet: the pay rows set each game's return
// and volatility (see content/par/).
const std::map<std::string, std::vector<int>> kPayRows = {
    {"fruits", {6, 7, 8, 9, 10, 12, 13, 14}},
    {"gems", {2, 3, 6, 9, 12, 13, 14, 15}},
    {"space", {2, 3, 4, 8, 13, 15}},
};

// Relies on the order in which the loader returns the symbols: first the paying ones, in the order
// of the game's rows in kPayRows, then the four specials in whatever order. With 8 rows fruits
// must therefore have 12 entries, and space with 6 rows must have 10.
TEST(SampleContent, EachGameHasItsPayingSymbolsFourSpecialsAndTheirPicturesFramesAndSounds) {
    for (const std::string& game : GameNames()) {
        SCOPED_TRACE(game);
        std::shared_ptr<ContentBundle> bundle = OpenBundle(game);
        ASSERT_NE(bundle, nullptr);
        PayTableLoader::Result result = PayTableLoader::Load(*bundle);
        ASSERT_EQ(result.error, "");
        EXPECT_TRUE(result.warnings.empty());
        // at() on the next line throws for an unknown key, so a game added to the content list
        // needs its own row list in kPayRows first.
        ASSERT_EQ(kPayRows.count(game), 1u);
        const std::vector<int>& rows = kPayRows.at(game);
        const size_t normals = rows.size();
        // Must be an assertion, because the loops below index the list up to normals + 4 without
        // checking its size again.
        ASSERT_EQ(result.settingPays.size(), normals + 4);
        bool short1 = false;
        bool long1 = false;
        for (size_t i = 0; i < normals; ++i) {
            const SettingPay& pay = result.settingPays[i];
            // Both the name and the pay come from the row number. The first symbol of fruits has
            // row 6, so it must be called a6 and pay by PayData::table[6].
            EXPECT_EQ(pay.Name, "a" + std::to_string(rows[i]));
            EXPECT_EQ(pay.tyleStyle, TyleStyle::Normal);
            EXPECT_EQ(pay.tylePay, PayData::table[size_t(rows[i])]) << "pays rise with the list";
            // Of the rows up to 15, row 1 is the one whose name begins others: a1 is the start of
            // a10 to a15, while a2 to a9 are not contained in any of them. The two flags note
            // whether a game has both sides of that clash.
            short1 = short1 || rows[i] == 1;
            long1 = long1 || rows[i] >= 10;
        }
        // The game finds a symbol's files by its name in theirs: a1 would also find a10's to a15's.
        EXPECT_FALSE(short1 && long1);
        // Keyed by kind, so the order of the four does not matter. Two specials of one kind would
        // overwrite each other and leave fewer than four entries, which the comparison then
        // reports.
        std::map<TyleStyle, std::string> specials;
        for (size_t i = normals; i < normals + 4; ++i) {
            specials[result.settingPays[i].tyleStyle] = result.settingPays[i].Name;
        }
        EXPECT_EQ(specials, (std::map<TyleStyle, std::string>{{TyleStyle::Wild, "wild"},
                                                              {TyleStyle::Scatter, "scatter"},
                                                              {TyleStyle::Bonus, "bonus"},
                                                              {TyleStyle::Other, "other"}}));
        ASSERT_EQ(result.shortWild.size(), 3u);
        ASSERT_GE(result.shortScatter.size(), 2u);

        for (const SettingPay& pay : result.settingPays) {
            SCOPED_TRACE(pay.Name);
            EXPECT_NE(pay.soundCash, nullptr) << "a win sound per symbol";
            // The pay table finds a special by its bare name; that must be a picture, not the
            // win sound whose name also holds it.
            SpritePtr byName = PayTableLoader::GetAvatar(*bundle, pay.Name);
            ASSERT_NE(byName, nullptr);
            SpritePtr still = PayTableLoader::GetAvatar(*bundle, pay);
            ASSERT_NE(still, nullptr);
            // The highlight animation: the still's own folder, 8 to 12 frames of the still's size.
            std::vector<std::string> paths;
            // Points at the picture variants of this special inside result, or is null for a
            // paying symbol. A special whose list is empty is handled below like a paying symbol,
            // with a single still.
            std::vector<SpritePtr>* variants = pay.tyleStyle == TyleStyle::Wild      ? &result.shortWild
                                               : pay.tyleStyle == TyleStyle::Scatter ? &result.shortScatter
                                               : pay.tyleStyle == TyleStyle::Bonus   ? &result.shortBonus
                                               : pay.tyleStyle == TyleStyle::Other   ? &result.shortOther
                                                                                     : nullptr;
            std::vector<SpritePtr> stills;
            if (variants != nullptr && !variants->empty()) {
                for (size_t k = 0; k < variants->size(); ++k) {
                    ASSERT_NE((*variants)[k], nullptr) << "variant " << k + 1;
                    // Variants are numbered from 1 in the files and from 0 in the list, so the
                    // second wild, k = 1, has its frames under gifPath followed by "-2". The paths
                    // and stills lists grow together, and index k in one belongs to index k in the
                    // other.
                    paths.push_back(pay.gifPath + "-" + std::to_string(k + 1));
                    stills.push_back((*variants)[k]);
                }
            } else {
                paths.push_back(pay.gifPath);
                stills.push_back(still);
            }
            for (size_t k = 0; k < paths.size(); ++k) {
                std::vector<SpritePtr> frames = Frames(*bundle, paths[k]);
                // Both bounds lie one above the 8 to 12 frames, so the count has room for one
                // further picture whose name holds the prefix, such as the still itself.
                EXPECT_GE(frames.size(), 9u) << paths[k];
                EXPECT_LE(frames.size(), 13u) << paths[k];
                for (const SpritePtr& frame : frames) {
                    // Each frame is measured against the still of its own variant, so variants may
                    // differ in size from one another but not from their own frames.
                    EXPECT_EQ(frame->rectWidth, stills[k]->rectWidth) << paths[k];
                    EXPECT_EQ(frame->rectHeight, stills[k]->rectHeight) << paths[k];
                }
            }
            // Still pictures read well on a reel cell: at least 128 pixels a side.
            EXPECT_GE(still->rectWidth, 128);
            EXPECT_GE(still->rectHeight, 128);
        }

        // The search goes by a part of the name, so another picture with "background" in its name
        // would count towards the limit of three and would have to be 1024 pixels wide too.
        std::vector<SpritePtr> backgrounds = PayTableLoader::GetSprites(*bundle, "background");
        EXPECT_GE(backgrounds.size(), 2u);
        EXPECT_LE(backgrounds.size(), 3u);
        for (const SpritePtr& bg : backgrounds) {
            EXPECT_GE(bg->rectWidth, 1024);
        }
    }
}

// Judges the loop by the music itself: the jump from the last sample back to the first may be no
// larger than the largest jump between two neighbouring samples. If neighbours differ by at most
// 900, an ending at 300 and a start at -200 make a seam of 500 and pass, while a seam of 1500
// fails.
TEST(SampleContent, BackgroundMusicLoopsWithoutAClick) {
    for (const std::string& game : GameNames()) {
        SCOPED_TRACE(game);
        std::shared_ptr<ContentBundle> bundle = OpenBundle(game);
        ASSERT_NE(bundle, nullptr);
        // The game's files lie under a folder of its own inside the bundle, so the prefix is
        // worked out from the asset names before a sound can be asked for by its full path.
        std::string curPath = PayTableLoader::CurPath(bundle->AssetNames());
        AudioClipPtr music = bundle->LoadSound(curPath + "sounds/background.wav");
        ASSERT_NE(music, nullptr);
        EXPECT_GE(music->length, 4.0);
        EXPECT_LE(music->length, 12.0);
        WavSamples wav = ParseWav(*bundle->LoadBytes(curPath + "sounds/background.wav"));
        // Also guards the lines below, since back() and front() need at least one sample.
        ASSERT_GT(wav.samples.size(), 1000u);
        int biggestStep = 0;
        for (size_t i = 1; i < wav.samples.size(); ++i) {
            biggestStep = std::max(biggestStep, std::abs(int(wav.samples[i]) - int(wav.samples[i - 1])));
        }
        int seam = std::abs(int(wav.samples.back()) - int(wav.samples.front()));
        EXPECT_LE(seam, biggestStep) << "the loop's seam jumps more than the music ever does";
    }
}

TEST(SampleContent, OneGameHasTallSpecialsAndItsLobbyPreviewIsTall) {
    int tallGames = 0;
    for (const std::string& game : GameNames()) {
        SCOPED_TRACE(game);
        std::shared_ptr<ContentBundle> bundle = OpenBundle(game);
        ASSERT_NE(bundle, nullptr);
        PayTableLoader::Result result = PayTableLoader::Load(*bundle);
        bool tallWild = false;
        for (const SettingPay& pay : result.settingPays) {
            // Only specials may be tall; a long symbol among the paying ones fails in every game.
            EXPECT_FALSE(pay.isLong && pay.tyleStyle == TyleStyle::Normal) << pay.Name;
            tallWild = tallWild || (pay.isLong && pay.tyleStyle == TyleStyle::Wild);
        }
        // The lobby sizes its preview by the first non-avatar picture holding "wild": more
        // than 500 pixels high shows it tall.
        SpritePtr first;
        // The order of the asset names decides which picture is found. A name holding "wild" that
        // does not load as a sprite, such as its win sound, leaves first null and the search moves
        // on.
        for (const std::string& name : bundle->AssetNames()) {
            if (name.find("wild") != std::string::npos && name.find("avatar") == std::string::npos) {
                if ((first = bundle->LoadSprite(name))) {
                    break;
                }
            }
        }
        ASSERT_NE(first, nullptr);
        // Holds in both directions: a game with a tall wild must have a preview picture above 500
        // pixels, and a game without one must stay at 500 or below.
        EXPECT_EQ(first->rectHeight > 500, tallWild);
        if (tallWild) {
            ++tallGames;
            for (const SpritePtr& variant : result.shortWild) {
                ASSERT_NE(variant, nullptr);
                // Three square cells on top of each other: a variant 200 wide must be 600 high.
                // Where such a variant is also the lobby's preview picture, it must be at least
                // 167 wide, since 3 x 166 is 498 and misses the 500 limit.
                EXPECT_EQ(variant->rectHeight, 3 * variant->rectWidth) << "three cells tall";
            }
        }
    }
    // A lower bound, so more games with tall wilds may be added without touching this test.
    EXPECT_GE(tallGames, 1);
}

TEST(SampleContent, TheInterfaceBundleHoldsTheControlsSoundsAndFont) {
    std::shared_ptr<ContentBundle> ui = OpenBundle("ui");
    ASSERT_NE(ui, nullptr);
    // These are full asset names, matched one by one, so renaming a picture in the interface
    // bundle means changing it here as well.
    const char* pictures[] = {
        "ui/buttons/spin.png",          "ui/buttons/autoplay.png",     "ui/buttons/stop.png",
        "ui/buttons/line-up.png",       "ui/buttons/line-down.png",    "ui/buttons/bet-up.png",
        "ui/buttons/bet-down.png",      "ui/buttons/risk.png",         "ui/buttons/paytable.png",
        "ui/buttons/leaderboard.png",   "ui/buttons/lobby.png",        "ui/buttons/close.png",
        "ui/buttons/collect.png",       "ui/buttons/buy.png",          "ui/panels/reel-window.png",
        "ui/panels/paytable.png",       "ui/panels/bigwin.png",        "ui/freespin/new.png",
        "ui/freespin/more.png",         "ui/freespin/symbol.png",      "ui/panels/booster.png",
        "ui/panels/booster-timer.png",  "ui/panels/store.png",         "ui/panels/levelup.png",
        "ui/panels/rate.png",           "ui/panels/pickbonus.png",     "ui/pickbonus/chest-closed.png",
        "ui/pickbonus/chest-open.png",  "ui/panels/risk-table.png",    "ui/meters/jackpot.png",
        "ui/meters/levelbar-frame.png", "ui/meters/levelbar-fill.png", "ui/coins/coin.png",
        "ui/lobby/background.jpg",      "ui/lobby/game-fruits.png",    "ui/lobby/game-gems.png",
        "ui/lobby/game-space.png"};
    for (const char* name : pictures) {
        EXPECT_NE(ui->LoadSprite(name), nullptr) << name;
    }
    std::vector<std::string> sounds = {"spin",           "reel-stop",      "cash",           "anticipation",
                                       "scatter-land-1", "scatter-land-2", "scatter-land-3", "bigwin-1",
                                       "bigwin-2",       "bigwin-3",       "coin-shower",    "card-tick",
                                       "card-expand"};
    // Adds bet-1 to bet-8 to the 13 names above, 21 sounds in all, each looked up as a .wav file
    // under ui/sounds.
    for (int level = 1; level <= 8; ++level) {
        sounds.push_back("bet-" + std::to_string(level));
    }
    for (const std::string& s : sounds) {
        EXPECT_NE(ui->LoadSound("ui/sounds/" + s + ".wav"), nullptr) << s;
    }
    // The coin of the coin shower turns through its frames.
    EXPECT_GE(PayTableLoader::GetSprites(*ui, "ui/coins/coin").size(), 9u);
    for (const char* font : {"ui/fonts/dejavusans.ttf", "ui/fonts/dejavusans-bold.ttf"}) {
        std::optional<std::vector<uint8_t>> bytes = ui->LoadBytes(font);
        ASSERT_TRUE(bytes) << font;
        // Makes sure that the four bytes compared next exist.
        ASSERT_GT(bytes->size(), 4u);
        // A font file with TrueType outlines opens with the version 1.0 as the bytes 0, 1, 0, 0.
        // An OpenType font with CFF outlines begins with the letters OTTO and would fail.
        EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->begin() + 4),
                  (std::vector<uint8_t>{0, 1, 0, 0}))
            << font << " is a TrueType font";
    }
}

// Resources is reached through static calls, so its folder and cache outlast a single test. The
// fixture clears the cache on both sides of the change of folder, which keeps pictures loaded by
// other tests out of these and these out of later ones. GoogleTest runs TearDown even after a
// failed assertion in the test body.
class BuiltInResources : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::ClearCache();
        Resources::SetFolder(ResourcesDir());
    }
    void TearDown() override {
        Resources::ClearCache();
        Resources::SetFolder("");
    }
};

// The expectations add up to 53 pictures: one back and 13 cards in each of four suits. A card that
// matches no suit or two fails on its own name, and a suit without cards has no entry in the map,
// so the final comparison fails too.
TEST_F(BuiltInResources, CardsMakeAFullDeckWithOneBackAndEverySuitFoundByName) {
    std::vector<SpritePtr> cards = Resources::LoadAll("Cards/");
    int backs = 0;
    std::map<std::string, int> suits;
    for (const SpritePtr& card : cards) {
        if (card->name.find("FaceDown") != std::string::npos) {
            ++backs;
            continue;
        }
        int matches = 0;
        for (const char* suit : {"Diamonds", "Hearts", "Spade", "Clubs"}) {
            if (card->name.find(suit) != std::string::npos) {
                ++suits[suit];
                ++matches;
            }
        }
        EXPECT_EQ(matches, 1) << card->name << " names exactly one suit";
        // The yardstick is the first picture loaded, whichever it is. Should that be the back, all
        // the faces must have its size.
        EXPECT_EQ(card->rectWidth, cards.front()->rectWidth);
        EXPECT_EQ(card->rectHeight, cards.front()->rectHeight);
    }
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(suits,
              (std::map<std::string, int>{{"Clubs", 13}, {"Diamonds", 13}, {"Hearts", 13}, {"Spade", 13}}));
}

TEST_F(BuiltInResources, ADozenAvatarsAndTheFrameAnimations) {
    EXPECT_GE(Resources::LoadAll("avatars").size(), 12u);
    for (const char* animation : {"GIFs/coin", "GIFs/sparkle", "GIFs/fairy", "GIFs/wizard"}) {
        std::vector<SpritePtr> frames = Resources::LoadAll(animation);
        // An animation that finds no pictures fails here and then skips the loop, so front() is
        // not called on an empty list.
        EXPECT_GE(frames.size(), 9u) << animation;
        for (const SpritePtr& frame : frames) {
            EXPECT_EQ(frame->rectWidth, frames.front()->rectWidth) << animation;
        }
    }
}

// A port nothing listens on right now, from the kernel.
int FreePort() {
    // The address is zeroed, so its port is 0, which asks the kernel to choose a free one at bind.
    // getsockname then reads the choice back in network byte order, and closing the socket
    // releases the port for the server. A failed step returns -1, which the caller's check for a
    // port above 0 catches.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    close(fd);
    return ntohs(addr.sin_port);
}

TEST(SampleContent, TheContentServerServesTheBuiltFolder) {
    int port = FreePort();
    ASSERT_GT(port, 0);
    std::string server = Tool("ninelines-server");
    std::string listen = "127.0.0.1:" + std::to_string(port);
    // The argument strings are built before the fork, so the child has nothing to do but replace
    // itself with the server.
    std::string content = ContentOut();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(server.c_str(), server.c_str(), "--listen", listen.c_str(), "--content", content.c_str(),
              static_cast<char*>(nullptr));
        // Reached when execl fails, since it does not return otherwise. _exit leaves at once,
        // without running the test program's exit handlers or flushing its copied output buffers a
        // second time.
        _exit(127);
    }
    httplib::Client client("127.0.0.1", port);
    bool answered = false;
    // Waits (without judging how long) until the server takes connections or has exited.
    for (int attempt = 0; attempt < 200 && !answered; ++attempt) {
        int status = 0;
        // With WNOHANG the call returns 0 while the server still runs, and its process id once it
        // has exited and been reaped. The id is no longer ours after that, so child becomes -1 and
        // the shutdown below is skipped.
        if (waitpid(child, &status, WNOHANG) == child) {
            child = -1;
            break;
        }
        // The result converts to true when a response arrived, whatever its status. A refused
        // connection, as long as the server is still starting, gives false and leads to the pause.
        if (httplib::Result version = client.Get("/version.txt")) {
            answered = true;
            EXPECT_EQ(version->status, 200);
            EXPECT_EQ(version->body, ReadText(ContentOut() + "/version.txt"));
        } else {
            // 200 attempts with 25 ms between them allow about 5 seconds of waiting, plus the time
            // the requests take.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (answered) {
        for (const std::string& file : {std::string("data4.txt"), std::string("Android/ui")}) {
            httplib::Result got = client.Get("/" + file);
            ASSERT_TRUE(got) << file;
            EXPECT_EQ(got->status, 200) << file;
            EXPECT_EQ(got->body, ReadText(ContentOut() + "/" + file)) << file;
        }
        for (const std::string& game : GameNames()) {
            httplib::Result got = client.Get("/Android/" + game);
            ASSERT_TRUE(got) << game;
            EXPECT_EQ(got->body.size(), fs::file_size(ContentOut() + "/Android/" + game)) << game;
        }
    }
    // The check matters beyond tidiness: kill with -1 would signal every process the user may
    // signal. The second waitpid blocks until the server is gone, so no child is left behind.
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    // Stands after the shutdown on purpose, since a failed assertion leaves the test at once and a
    // server that runs but does not answer must still be stopped.
    ASSERT_TRUE(answered) << "the server never answered on " << listen;
}

}  // namespace
}  // namespace nl::test
