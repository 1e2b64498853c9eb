// The ninelines program itself, run as a new user runs it: its options, no display, a headless
// run of the embedded default that plays and keeps the balance, and a real window under Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CoinsForTests.h"
#include "app/ProgramRun.h"
#include "content/BadBundles.h"
#include "engine/GameRecall.h"
#include "engine/PendingRecord.h"
#include "engine/SlotMachine.h"
#include "model/BalanceStore.h"
#include "model/OutcomeJournal.h"
#include "platform/base/Picture.h"
#include "platform/system/Prefs.h"
#include "progress/Experience.h"
#include "scenes/GameContentFixture.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

using Result = test::ProgramRun;
using test::ReadAll;

// Runs `argv` with the environment changed by `set` ("NAME=value") and `unset`, and waits up to
// `seconds` of real time for it.
Result RunProgram(const std::vector<std::string>& argv, const std::string& scratch,
                  const std::vector<std::string>& set = {}, const std::vector<std::string>& unset = {},
                  int seconds = 60) {
    const std::string outPath = scratch + "/stdout.txt";
    const std::string errPath = scratch + "/stderr.txt";
    Result result;
    bool timedOut = false;
    result.status =
        test::WaitProgram(test::StartProgram(argv, outPath, errPath, "", set, unset), seconds, &timedOut);
    if (timedOut) {
        ADD_FAILURE() << argv[0] << " did not finish in " << seconds << " s";
    }
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

std::string Program() {
    return std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines";
}

size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// The sanitizer's options for a run in a real window: the system's graphics driver and its
// desktop bus keep a few allocations until exit, which the leak check would report as ours.
std::string WithoutLeakChecks() {
    const char* current = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (current ? std::string(current) + ":" : "") + "detect_leaks=0";
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override { test::WriteSampleContent(content); }

    // The options every run of a test shares: its own content, data and cache folders.
    std::vector<std::string> Base() const {
        return {Program(),    "--content-dir", content,      "--data-dir",
                dir / "data", "--cache-dir",   dir / "cache"};
    }

    static std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    test::TempDir dir;
    std::string content = dir / "content";
};

TEST_F(ProgramTest, OptionsAreCheckedAndExplained) {
    const Result help = RunProgram({Program(), "--help"}, dir.Path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    EXPECT_NE(help.out.find("--click NAME@SECONDS"), std::string::npos);
    EXPECT_NE(help.out.find("--seed N"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case bad[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--click", "Spin"}, "--click needs NAME@SECONDS"},
        {{"--click", "@3"}, "--click needs NAME@SECONDS"},
        {{"--hold", "Spin@5-4"}, "--hold needs NAME@FROM-TO"},
        {{"--key", "Esc@3"}, "--key needs NAME@SECONDS"},
        {{"--run-for", "-1"}, "--run-for needs a number"},
        {{"--server", "ftp://example.com/"}, "needs an http:// or https:// address"},
        {{"--size", "10x10"}, "--size needs"},
        {{"--data-dir"}, "--data-dir needs DIR"},
        {{"--seed", "1", "--seed=2"}, "--seed is given twice"},
        {{"--seed", "-3"}, "--seed needs a whole number"},
        {{"--seed", "1.5"}, "--seed needs a whole number"},
        {{"--seed", "18446744073709551616"}, "--seed needs a whole number"},
    };
    for (const Case& c : bad) {
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = RunProgram(argv, dir.Path());
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
    }
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoInOneLineAndHowToRunHeadless) {
    const Result r = RunProgram(Base(), dir.Path(), {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, AHeadlessRunOfTheEmbeddedDefaultPlaysAndTheBalanceSurvivesARestart) {
    const std::string shot = dir / "shot.png";
    const Result first = RunProgram(With(Base(), {"--seed", "1", "--headless", "--run-for", "8", "--click",
                                                  "Spin@4", "--screenshot", shot}),
                                    dir.Path());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("scene \"Game\""), std::string::npos) << first.out;
    std::ifstream png(shot, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    std::optional<Picture> picture = Picture::DecodePng(bytes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 1280);
    EXPECT_EQ(picture->height, 768);
    test::KeepArtifact(*picture, "program_headless");
    // Not one flat colour: the game screen was drawn.
    EXPECT_TRUE(
        test::AnyPixel(*picture, {0, 0, 1280, 768}, test::DifferentFrom(test::At(*picture, 640, 10), 60)));

    const std::string store = dir / "data/prefs.sqlite3";
    ASSERT_TRUE(Prefs::Open(store));
    EXPECT_EQ(Prefs::GetInt("totalSpin", -5), 1);
    const std::string balance = Prefs::GetString("mm", "(none)");
    Prefs::Close();
    EXPECT_NE(balance, "(none)");

    const Result second = RunProgram(With(Base(), {"--headless", "--run-for", "4"}), dir.Path());
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(Prefs::Open(store));
    EXPECT_EQ(Prefs::GetString("mm", "(none)"), balance);  // read back, not reset to the start balance
    EXPECT_EQ(Prefs::GetInt("totalSpin", -5), 1);
    Prefs::Close();
}

TEST_F(ProgramTest, TheEmbeddedServersNewPortEachStartStillHitsTheBundleCache) {
    auto cacheFiles = [this] {
        std::map<std::string, uintmax_t> files;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "cache", ec)) {
            files[entry.path().filename().string()] = entry.file_size();
        }
        return files;
    };
    const Result first = RunProgram(With(Base(), {"--headless", "--run-for", "3"}), dir.Path());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::map<std::string, uintmax_t> cached = cacheFiles();
    EXPECT_EQ(cached.size(), 2u) << "the interface and the game";
    for (int run = 0; run < 2; ++run) {
        const Result again = RunProgram(With(Base(), {"--headless", "--run-for", "3"}), dir.Path());
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find("scene \"Game\""), std::string::npos) << again.out;
        EXPECT_EQ(cacheFiles(), cached) << "nothing downloaded again, nothing added";
    }
}

TEST_F(ProgramTest, AGameWithoutAPlayablePayTableNeverOpensAndNoSpinIsCharged) {
    // An empty data file: the game once opened with blank reels and charged every press.
    std::vector<uint8_t> bad = test::PicturedGame("fruits/").Data("").Build();
    std::ofstream(content + "/Android/fruits", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    const Result r = RunProgram(
        With(Base(), {"--headless", "--run-for", "8", "--click", "Spin@4", "--click", "Spin@6"}), dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("scene \"Game\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the game fruits cannot open: fruits/DATA.txt is empty"), std::string::npos)
        << r.err;
    ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 0);
    EXPECT_EQ(Prefs::GetString("mm", "10000000"), "10000000");
    Prefs::Close();
}

TEST_F(ProgramTest, ABetReturnedForAGoneGameIsPaidOnceWhateverMomentAKillComes) {
    const std::string store = dir / "data/prefs.sqlite3";
    auto leaveUnfinishedSpin = [&] {
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
        ASSERT_TRUE(Prefs::Open(store));
        SpinRecord started;
        started.id = 3;
        started.game = "oldgame";
        started.seed = 9;
        started.totalBet = Coins::Whole(900);
        started.balanceBefore = Coins::Whole(10000000);
        Prefs::SetString("mm", "9999100");
        Prefs::SetInt("spinId", 3);
        // Left as an older build kept a pending spin: under its own key, outside the journal.
        PendingRecord(SpinLedger::kPendingKey).Put(started.ToJson());
        Prefs::Close();
    };
    struct Outcome {
        std::string balance;
        bool pending;
        size_t recalled;
    };
    auto read = [&] {
        EXPECT_TRUE(Prefs::Open(store));
        Outcome o{Prefs::GetString("mm", ""), SpinLedger::Pending().has_value(), GameRecall::Load().size()};
        Prefs::Close();
        return o;
    };
    const std::string killable = std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines-killable";
    std::vector<std::string> run = Base();
    run[0] = killable;
    run = With(run, {"--headless", "--run-for", "5", "--click", "ReturnBet@3"});
    struct Case {
        const char* phase;
        bool returned;  // the commit was made before the kill
    };
    for (const Case& c : {Case{"return-commit", false}, Case{"returned", true}}) {
        SCOPED_TRACE(c.phase);
        leaveUnfinishedSpin();
        const Result killed =
            RunProgram(run, dir.Path(), {"NINELINES_KILL_AT=" + std::string(c.phase) + ":1"});
        EXPECT_EQ(killed.status, -1) << "killed at the phase: " << killed.err;
        Outcome after = read();
        EXPECT_EQ(after.balance, c.returned ? "10000000" : "9999100");
        EXPECT_EQ(after.pending, !c.returned);
        EXPECT_EQ(after.recalled, c.returned ? 1u : 0u);
        // The next start: the choice again if nothing was returned, else nothing more to return.
        const Result again = RunProgram(run, dir.Path());
        ASSERT_EQ(again.status, 0) << again.err;
        after = read();
        EXPECT_EQ(after.balance, "10000000");
        EXPECT_FALSE(after.pending);
        EXPECT_EQ(after.recalled, 1u);
    }
}

// A level-up reward with the program killed inside and right after the payment of its COLLECT:
// paid once, on the next start if the kill came first, and never twice.
TEST_F(ProgramTest, ALevelRewardIsPaidOnceWhateverMomentAKillComes) {
    const std::string store = dir / "data/prefs.sqlite3";
    auto oneShortOfLevelFive = [&] {
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
        ASSERT_TRUE(Prefs::Open(store));
        Prefs::SetInt("playerLevel", 4);
        Prefs::SetString("playerCurEXP", "919999");  // level 4 needs 920,000
        Prefs::Close();
    };
    struct State {
        Coins balance;
        int level = 0;
        size_t unpaid = 0;
        size_t paid = 0;
    };
    auto read = [&] {
        EXPECT_TRUE(Prefs::Open(store));
        State s;
        s.balance = Coins::Parse(Prefs::GetString("mm", "")).value_or(Coins{});
        s.level = Prefs::GetInt("playerLevel", 0);
        s.unpaid = OutcomeJournal(Experience::kJournalKind).Pending().size();
        for (const OutcomeJournal::Settled& settled : OutcomeJournal::History()) {
            s.paid += settled.kind == Experience::kJournalKind ? 1u : 0u;
        }
        Prefs::Close();
        return s;
    };
    std::vector<std::string> base = Base();
    base[0] = std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines-killable";
    const std::vector<std::string> play = With(
        base, {"--seed", "1", "--headless", "--run-for", "9", "--click", "Spin@3", "--click", "Collect@7"});
    struct Case {
        const char* phase;
        bool paid;  // the payment was committed before the kill
    };
    for (const Case& c : {Case{"levelup-pay", false}, Case{"levelup-paid", true}}) {
        SCOPED_TRACE(c.phase);
        oneShortOfLevelFive();
        const Result killed =
            RunProgram(play, dir.Path(), {"NINELINES_KILL_AT=" + std::string(c.phase) + ":1"});
        EXPECT_EQ(killed.status, -1) << "killed at the phase: " << killed.err;
        const State atKill = read();
        EXPECT_EQ(atKill.level, 5);
        EXPECT_EQ(atKill.unpaid, c.paid ? 0u : 1u);
        EXPECT_EQ(atKill.paid, c.paid ? 1u : 0u);
        // The next start offers what is still owed, and its COLLECT pays it; nothing more.
        const Result again =
            RunProgram(c.paid ? With(base, {"--headless", "--run-for", "6"})
                              : With(base, {"--headless", "--run-for", "6", "--click", "Collect@4"}),
                       dir.Path());
        ASSERT_EQ(again.status, 0) << again.err;
        const State after = read();
        EXPECT_EQ(after.unpaid, 0u);
        EXPECT_EQ(after.paid, 1u);
        EXPECT_EQ(after.balance, atKill.balance + (c.paid ? Coins{} : Coins::Whole(50000)));
    }

    // Killed inside the spin's start, where the level and its reward are stored with the bet:
    // none of them is kept, and the spin played again reaches the level and pays it once.
    oneShortOfLevelFive();
    const Result killed = RunProgram(play, dir.Path(), {"NINELINES_KILL_AT=levelup-draw:1"});
    EXPECT_EQ(killed.status, -1) << "killed at the draw: " << killed.err;
    const State atKill = read();
    EXPECT_EQ(atKill.level, 4);
    EXPECT_EQ(atKill.unpaid, 0u);
    const Result again = RunProgram(play, dir.Path());
    ASSERT_EQ(again.status, 0) << again.err;
    const State after = read();
    EXPECT_EQ(after.level, 5);
    EXPECT_EQ(after.unpaid, 0u);
    EXPECT_EQ(after.paid, 1u);
}

TEST_F(ProgramTest, AHeadlessRunGoesThroughTheLobbyIntoAnotherGameAndBack) {
    // The sample content of this test has one game; the lobby lists it and plays it again. The
    // door to the lobby waits for the spin's jackpot answer, which the embedded server gives in
    // real time while the virtual clock runs much faster: the run is long enough for a busy machine.
    // It also waits for a whole series of free spins: the seed gives a spin that awards none.
    const Result r =
        RunProgram(With(Base(), {"--seed", "1", "--headless", "--run-for", "60", "--key", "Escape@4",
                                 "--click", "ItemGame0/Play@7", "--click", "Spin@10", "--key", "Escape@13"}),
                   dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("--click"), std::string::npos) << r.err;  // every click found its control
    const std::string last = r.out.substr(r.out.rfind("ninelines:"));
    EXPECT_NE(last.find("scene \"Menu\""), std::string::npos) << r.out;
    ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 1);
    EXPECT_EQ(Prefs::GetInt("missionSpins", 0), 1);
    const std::vector<SpinRecord> spins = GameRecall::Load();
    Prefs::Close();
    ASSERT_EQ(spins.size(), 1u);
    EXPECT_EQ(spins[0].freeSpinsAwarded, 0);
}

// A Spin pressed in the first frames of the game scene, before the machine is set up: the press
// waits for the controls to take it, and then plays one spin at the set-up lines and bet,
// settled once.
TEST_F(ProgramTest, ASpinPressedBeforeTheMachineIsSetUpPlaysOneSpinSettledOnce) {
    const Result r = RunProgram(
        With(Base(), {"--seed", "15", "--headless", "--run-for", "12", "--click", "Spin@1"}), dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("--click"), std::string::npos) << r.err;  // the press was taken
    ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
    const std::vector<SpinRecord> spins = GameRecall::Load();
    const Coins balance = BalanceStore::Stored();
    const int counted = Prefs::GetInt("totalSpin", 0);
    const bool pending = Prefs::HasKey(SpinLedger::kPendingKey);
    Prefs::Close();
    ASSERT_EQ(spins.size(), 1u);
    EXPECT_EQ(counted, 1);
    EXPECT_FALSE(pending);
    EXPECT_EQ(spins[0].lanes, 9);
    EXPECT_EQ(spins[0].totalBet, Coins::Whole(45'000));
    EXPECT_EQ(spins[0].balanceBefore, BalanceStore::NewPlayer());
    EXPECT_EQ(balance, BalanceStore::NewPlayer() - spins[0].totalBet + spins[0].TotalWin());
    EXPECT_EQ(balance, spins[0].balanceAfter);
}

// A seed plays the same spins again, also when the second run finds the bundles in its cache
// and so loads at another pace.
TEST_F(ProgramTest, TheSameSeedPlaysTheSameSpins) {
    auto spinsOf = [this](const std::string& data) {
        const Result r =
            RunProgram({Program(), "--content-dir", content, "--data-dir", data, "--cache-dir", dir / "cache",
                        "--seed", "1", "--headless", "--run-for", "30", "--click", "Spin@4"},
                       dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Prefs::Open(data + "/prefs.sqlite3"));
        std::vector<SpinRecord> spins = GameRecall::Load();
        Prefs::Close();
        return spins;
    };
    const std::vector<SpinRecord> first = spinsOf(dir / "first");
    const std::vector<SpinRecord> second = spinsOf(dir / "second");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].seed, second[0].seed);
    EXPECT_EQ(first[0].window, second[0].window);
    EXPECT_EQ(first[0].balanceAfter, second[0].balanceAfter);
}

TEST_F(ProgramTest, TheWindowPlaysUnderXvfbAndTakesAScreenshot) {
    if (!fs::exists("/usr/bin/xvfb-run") || !fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    const std::string shot = dir / "window.png";
    // Holding the spin button for more than two seconds turns auto-play on.
    const Result r =
        RunProgram({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24", Program(), "--content-dir",
                    content, "--data-dir", dir / "data", "--cache-dir", dir / "cache", "--run-for", "16",
                    "--hold", "Spin@2-6", "--screenshot", shot},
                   dir.Path(), {"SDL_AUDIODRIVER=dummy", WithoutLeakChecks()}, {"SDL_VIDEODRIVER"}, 90);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream png(shot, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    std::optional<Picture> picture = Picture::DecodePng(bytes);
    ASSERT_TRUE(picture.has_value()) << r.err;
    test::KeepArtifact(*picture, "program_window_xvfb");
    ASSERT_TRUE(Prefs::Open(dir / "data/prefs.sqlite3"));
    EXPECT_GE(Prefs::GetInt("totalSpin", 0), 1);  // the hold switched auto-play on, which spins
    Prefs::Close();
}

}  // namespace
}  // namespace nl
