// The gifts in the ninelines program itself: a reward wheel spun from the daily reward, the
// program killed in the middle of the spin and started again on the same data folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameContentFixture.h"
#include "app/ProgramRun.h"
#include "bonus/WheelController.h"
#include "platform/base/Format.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "progress/DailyReward.h"

namespace nl {
namespace {

std::string Program() {
    return std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines";
}

// One entry of a running program's store, read beside it without taking it over.
std::optional<std::string> Peek(const std::string& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 500);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT coalesce(sval, ival) FROM prefs WHERE key = ?", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
    return value;
}

TEST(GiftsProgramTest, AWheelSpinKilledMidwayIsPaidOnceAfterTheRestart) {
    test::TempDir dir;
    const std::string content = dir / "content";
    test::WriteSampleContent(content);
    const std::string store = dir / "data/prefs.sqlite3";
    std::filesystem::create_directories(dir / "data");
    // The sixth day in a row: the daily reward's collection grants a wheel spin.
    const int64_t today = DailyReward::DayNumber(Device::NowUtc());
    ASSERT_TRUE(Prefs::Open(store));
    Prefs::SetInt(DailyReward::kDayKey, 5);
    Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(today - 1));
    Prefs::SetString("mm", "1000000");
    Prefs::Close();

    const std::vector<std::string> base = {Program(),    "--headless", "--content-dir", content,
                                           "--data-dir", dir / "data", "--cache-dir",   dir / "cache"};
    std::vector<std::string> first = base;
    for (const char* a : {"--paced", "--run-for", "60", "--key", "Escape@4", "--click",
                          "DailyReward/Collect@6", "--click", "SpinWheel@7"}) {
        first.push_back(a);
    }
    const pid_t pid = test::StartProgram(first, dir / "first.log", dir / "first.log.err");
    ASSERT_GT(pid, 0);
    // Killed half a second after the spin's draw is committed: the wheel turns for 3 to 5 s.
    std::optional<std::string> drawn;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    while (std::chrono::steady_clock::now() < end) {
        drawn = Peek(store, WheelController::kStateKey);
        int spins = 0;
        int index = -1;
        int coins = 0;
        if (drawn && std::sscanf(drawn->c_str(), "%d %d %d", &spins, &index, &coins) == 3 && index >= 0) {
            break;
        }
        drawn.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(drawn.has_value()) << "the spin was never drawn";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    int spins = 0;
    int index = -1;
    int coins = 0;
    ASSERT_EQ(std::sscanf(drawn->c_str(), "%d %d %d", &spins, &index, &coins), 3);
    // The day-5 reward was paid, the wheel's was not yet.
    EXPECT_EQ(Peek(store, "mm"), "2000000");
    EXPECT_EQ(Peek(store, WheelController::kStateKey), drawn);

    // Started again: the same spin turns and pays once, in whichever scene opens first.
    std::vector<std::string> second = base;
    second.insert(second.end(), {"--run-for", "15"});
    ASSERT_EQ(test::WaitProgram(test::StartProgram(second, dir / "second.log", dir / "second.log.err"), 90),
              0);
    EXPECT_EQ(Format::ParseDouble(Peek(store, "mm").value_or("")), 2'000'000.0 + coins);
    EXPECT_EQ(Peek(store, WheelController::kStateKey), "0 -1 0");
    EXPECT_EQ(Peek(store, DailyReward::kDayKey), "5");

    // And again: nothing more.
    ASSERT_EQ(test::WaitProgram(test::StartProgram(second, dir / "third.log", dir / "third.log.err"), 90), 0);
    EXPECT_EQ(Format::ParseDouble(Peek(store, "mm").value_or("")), 2'000'000.0 + coins);
}

}  // namespace
}  // namespace nl
