// The program around the game, run from outside as a player or an operator meets it: a data
// folder it cannot write, a script naming a control that does not exist, and Ctrl-C or a closed
// terminal in the middle of a spin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "engine/GameRecall.h"
#include "engine/SlotMachine.h"
#include "model/BalanceStore.h"
#include "platform/system/Prefs.h"
#include "scenes/GameContentFixture.h"

namespace nl {
namespace {

const std::string kGame = NINELINES_TEST_BINARY_DIR "/ninelines";
const std::string kKillable = NINELINES_TEST_BINARY_DIR "/ninelines-killable";

class ProgramEdgesTest : public testing::Test {
protected:
    void SetUp() override { test::WriteSampleContent(content); }

    std::vector<std::string> Args(const std::string& program, std::vector<std::string> more) const {
        std::vector<std::string> argv = {program,      "--content-dir", content,       "--data-dir",
                                         dir / "data", "--cache-dir",   dir / "cache", "--headless"};
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }

    test::ProgramRun Run(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {}) const {
        test::ProgramRun run;
        bool timedOut = false;
        run.status = test::WaitProgram(test::StartProgram(argv, dir / "out.txt", dir / "err.txt", "", env),
                                       120, &timedOut);
        EXPECT_FALSE(timedOut);
        run.out = test::ReadAll(dir / "out.txt");
        run.err = test::ReadAll(dir / "err.txt");
        return run;
    }

    test::TempDir dir;
    std::string content = dir / "content";
};

// A data folder that cannot be made (a file stands where it should be) stops the game before it
// starts, with the folder named and the way out, instead of a start screen that never ends.
TEST_F(ProgramEdgesTest, AnUnwritableDataFolderIsSaidAndEndsTheRun) {
    test::WriteFile(dir / "taken", "not a folder");
    std::vector<std::string> argv = Args(kGame, {"--run-for", "5"});
    argv[4] = dir / "taken/ninelines";
    const test::ProgramRun r = Run(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the data folder " + dir / "taken/ninelines"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--data-dir"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("resolve"), std::string::npos) << r.err;  // nothing about the network
    EXPECT_EQ(r.out.find("frames"), std::string::npos) << r.out;   // no game ran
}

// A scripted action whose control never appears in its 10 s of patience is a bad script: exit 2,
// with the control named. One that is found exits 0.
TEST_F(ProgramEdgesTest, AScriptedControlThatDoesNotExistExitsTwo) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--run-for", "14", "--click", "NoSuchButton@2"}, 2, "--click NoSuchButton@2"},
        {{"--run-for", "14", "--hold", "NoSuchButton@1-2"}, 2, "--hold NoSuchButton@1-2"},
        {{"--run-for", "8", "--click", "Spin@3"}, 0, ""},
    };
    for (const Case& c : cases) {
        const test::ProgramRun r = Run(Args(kGame, c.args));
        EXPECT_EQ(r.status, c.status) << c.args[3] << "\n" << r.err;
        if (!c.said.empty()) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("--click"), std::string::npos) << r.err;
        }
    }
}

// Ctrl-C (SIGINT) and a closed terminal (SIGHUP) the moment a spin's start is committed end the
// run cleanly, as SIGTERM does: exit 0, the spin kept pending, and the next start settles it
// once, its win in the balance.
TEST_F(ProgramEdgesTest, InterruptAndHangUpEndCleanlyWithTheRollingSpinKept) {
    for (const std::string signal : {"INT", "HUP"}) {
        SCOPED_TRACE(signal);
        const test::TempDir data;
        std::vector<std::string> argv =
            Args(kKillable, {"--seed", "5", "--run-for", "30", "--click", "Spin@3"});
        argv[4] = data / "store";
        const test::ProgramRun stopped =
            Run(argv, {"NINELINES_TERM_AT=spin-committed:1", "NINELINES_TERM_WITH=" + signal});
        ASSERT_EQ(stopped.status, 0) << stopped.err;
        ASSERT_TRUE(Prefs::Open(data / "store/prefs.sqlite3"));
        EXPECT_TRUE(SpinLedger::Pending().has_value());
        EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 1);
        Prefs::Close();

        argv = Args(kGame, {"--run-for", "8"});
        argv[4] = data / "store";
        const test::ProgramRun again = Run(argv);
        ASSERT_EQ(again.status, 0) << again.err;
        ASSERT_TRUE(Prefs::Open(data / "store/prefs.sqlite3"));
        const std::vector<SpinRecord> spins = GameRecall::Load();
        const bool pending = SpinLedger::Pending().has_value();
        const Coins balance = BalanceStore::Stored();
        Prefs::Close();
        EXPECT_FALSE(pending);
        ASSERT_EQ(spins.size(), 1u);
        EXPECT_EQ(balance, BalanceStore::NewPlayer() - spins[0].totalBet + spins[0].TotalWin());
    }
}

// The window as the desktop shows it: the desktop entry's name as its title and the desktop
// entry's picture as its icon, read back from the X server while the game runs.
TEST_F(ProgramEdgesTest, TheWindowHasTheDesktopEntrysTitleAndIcon) {
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/Xvfb", "/usr/bin/xprop"}) {
        if (!std::filesystem::exists(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    // The window is looked for until it has its icon (or the game has ended), then read.
    const std::string script =
        "\"$0\" --content-dir \"$1\" --data-dir \"$2/data\" --cache-dir \"$2/cache\" --run-for 8 & pid=$!\n"
        "until xprop -name 'Nine Lines' _NET_WM_ICON 2>/dev/null | grep -q Icon || ! kill -0 $pid "
        "2>/dev/null; "
        "do sleep 0.05; done\n"
        "xprop -name 'Nine Lines' WM_NAME _NET_WM_ICON | head -c 200\n"
        "wait $pid\n";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const test::ProgramRun r =
        Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/bin/sh", "-c", script, kGame,
             content, dir.Path()},
            {"SDL_AUDIODRIVER=dummy",
             std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("WM_NAME(STRING) = \"Nine Lines\""), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("Icon (64 x 64)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace nl
