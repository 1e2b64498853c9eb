// The program killed while a bonus game shows its result, then started again on the same data
// folder: the balance is what the committed result says. The game runs headless with scripted
// presses; the test stops it on every write to its store, reads the store, and kills it once the
// result it waits for is committed and showing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameContentFixture.h"
#include "app/ProgramRun.h"
#include "bonus/BonusController.h"
#include "bonus/PokerController.h"
#include "platform/base/Format.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

namespace fs = std::filesystem;
using Store = std::map<std::string, std::string>;

std::string Program() {
    return std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines";
}

// A game of two plain symbols and the bonus symbol (bonus games come often), or of three plain
// symbols (wins come often, nothing interrupts the risk game).
void WriteGame(const std::string& folder, bool withBonus) {
    test::WriteSampleContent(folder);
    test::GameBundleBuilder game("fruits/");
    std::string data;
    const int plain = withBonus ? 2 : 3;
    for (int i = 1; i <= plain; ++i) {
        const std::string name = "a" + std::to_string(i);
        game.Raw("fruits/avatar/" + name + ".png",
                 test::Png(UiSkin::ButtonFace(64, 64, UiSkin::Hex("#E8413C"))));
        data += name + "\n";
    }
    if (withBonus) {
        game.Raw("fruits/bonus.png", test::Png(UiSkin::Glow(64, 64, UiSkin::Hex("#00E5FF"))));
        data += "BONUS\n";
    }
    game.Data(data);
    test::WriteFile(folder + "/Android/fruits", game.Build());
}

// The store's string entries, read without writing; none when the store is busy (the game was
// stopped in the middle of a checkpoint) or cannot be read.
std::optional<Store> TryReadStore(const std::string& file) {
    Store out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT key, sval FROM prefs WHERE sval IS NOT NULL", -1, &stmt,
                                 nullptr) == SQLITE_OK;
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        out[key ? key : ""] = value ? value : "";
    }
    ok = ok && rc == SQLITE_DONE;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok ? std::optional<Store>(out) : std::nullopt;
}

Store ReadStore(const std::string& file) {
    return TryReadStore(file).value_or(Store{});
}

// The entries of the store that carry money.
Store Money(const Store& s) {
    Store out;
    for (const char* key : {"mm", BonusController::kPrizeKey, PokerController::kPotKey}) {
        if (auto it = s.find(key); it != s.end()) {
            out.insert(*it);
        }
    }
    return out;
}

// The store as it stood at the kill.
struct Kill {
    bool done = false;
    Store store;
};

class BonusKillTest : public testing::Test {
protected:
    std::vector<std::string> Base() const {
        return {Program(),    "--headless", "--content-dir", dir / "content",
                "--data-dir", dir / "data", "--cache-dir",   dir / "cache"};
    }
    std::string StoreFile() const { return dir / "data/prefs.sqlite3"; }

    // Runs the game and kills it once `wanted` holds for the store, still holds after the game
    // has run on for `showFor` of real time (the result is on the screen), and the game is
    // stopped; gives up after 120 real seconds.
    Kill RunAndKill(const std::vector<std::string>& argv, const std::function<bool(const Store&)>& wanted,
                    std::chrono::microseconds showFor) {
        fs::create_directories(dir / "data");
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        inotify_add_watch(watch, (dir / "data").c_str(), IN_MODIFY | IN_CREATE);
        const pid_t pid = test::StartProgram(argv, dir / "stdout.txt", dir / "stderr.txt");
        Kill kill;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        char events[4096];
        auto stop = [pid] {
            ::kill(pid, SIGSTOP);
            int status = 0;
            waitpid(pid, &status, WUNTRACED);
            return WIFSTOPPED(status);
        };
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            while (read(watch, events, sizeof events) > 0) {
            }
            if (!stop()) {
                ADD_FAILURE() << "the game ended before the moment came: "
                              << test::ReadAll(dir / "stderr.txt");
                break;
            }
            const std::optional<Store> seen = TryReadStore(StoreFile());
            if (seen && wanted(*seen)) {
                std::optional<Store> later = seen;
                if (showFor.count() > 0) {
                    ::kill(pid, SIGCONT);
                    std::this_thread::sleep_for(showFor);
                    if (!stop()) {
                        break;
                    }
                    later = TryReadStore(StoreFile());
                }
                if (later && wanted(*later) && Money(*later) == Money(*seen)) {
                    ::kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                    kill.done = true;
                    kill.store = *later;
                    break;
                }
            }
            ::kill(pid, SIGCONT);
        }
        if (!kill.done) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(watch);
        return kill;
    }

    // Starts the game again on the same folders and lets it reach the game scene; the store after.
    Store Restart() {
        std::vector<std::string> argv = Base();
        argv.insert(argv.end(), {"--run-for", "10"});
        const int status =
            test::WaitProgram(test::StartProgram(argv, dir / "stdout.txt", dir / "stderr.txt"));
        EXPECT_EQ(status, 0) << test::ReadAll(dir / "stderr.txt");
        EXPECT_NE(test::ReadAll(dir / "stdout.txt").find("scene \"Game\""), std::string::npos);
        return ReadStore(StoreFile());
    }

    // The balance a committed result leaves: paid to its stored target, else added to the stored
    // balance.
    static double Settled(const Store& s, const std::string& key) { return Balances(s, key).second; }
    // The balance before and after a committed result.
    static std::pair<double, double> Balances(const Store& s, const std::string& key) {
        const std::string entry = s.at(key);
        const size_t space = entry.find(' ');
        const double amount = Format::ParseDouble(entry.substr(0, space));
        if (space != std::string::npos) {
            const double target = Format::ParseDouble(entry.substr(space + 1));
            return {target - amount, target};
        }
        const double balance = Format::ParseDouble(s.at("mm"));
        return {balance, balance + amount};
    }

    test::TempDir dir;
};

TEST_F(BonusKillTest, KilledWhileAPickBonusPrizeShowsThePrizeIsPaidOnTheNextStart) {
    WriteGame(dir / "content", true);
    std::vector<std::string> argv = Base();
    // Holding the spin button turns auto-play on; the chests are pressed whenever a game is open.
    // Each press waits up to ten seconds for its chest, so one every nine seconds covers all times.
    argv.insert(argv.end(), {"--run-for", "2000", "--hold", "Spin@3-6"});
    for (int t = 5; t < 2000; t += 9) {
        for (int chest = 1; chest <= 8; ++chest) {
            argv.push_back("--click");
            argv.push_back("Chest" + std::to_string(chest) + "@" + std::to_string(t));
        }
    }
    const Kill kill = RunAndKill(
        argv, [](const Store& s) { return s.count(BonusController::kPrizeKey) > 0; },
        std::chrono::milliseconds(30));
    ASSERT_TRUE(kill.done);
    // The default bet: nine lines of 5,000; the prize is ten or twenty-five times it.
    const double prize = Format::ParseDouble(kill.store.at(BonusController::kPrizeKey));
    EXPECT_TRUE(prize == 450000 || prize == 1125000) << prize;
    const double expected = Settled(kill.store, BonusController::kPrizeKey);

    const Store after = Restart();
    EXPECT_EQ(after.count(BonusController::kPrizeKey), 0u);
    EXPECT_EQ(Format::ParseDouble(after.at("mm")), expected);
    EXPECT_EQ(Format::ParseDouble(after.at("mm")),
              Balances(kill.store, BonusController::kPrizeKey).first + prize);
    // A third start pays nothing more.
    EXPECT_EQ(Format::ParseDouble(Restart().at("mm")), expected);
}

// Both ways a card can go: a winning card keeps its pot, a losing one takes the spin's win back.
TEST_F(BonusKillTest, KilledWhileARiskCardShowsTheBalanceIsTheCardsResult) {
    WriteGame(dir / "content", false);
    for (const bool winning : {true, false}) {
        SCOPED_TRACE(winning ? "a winning card" : "a losing card");
        fs::remove_all(dir / "data");
        std::vector<std::string> argv = Base();
        argv.insert(argv.end(), {"--run-for", "4000"});
        // RISK as soon as a spin has won (it comes first in a frame), else a spin; one bet on red
        // every minute, so a winning card rests on the table.
        for (int t = 3; t < 4000; t += 9) {
            argv.insert(argv.end(), {"--click", "Risk@" + std::to_string(t)});
        }
        for (int t = 3; t < 4000; t += 3) {
            argv.insert(argv.end(), {"--click", "Spin@" + std::to_string(t)});
        }
        for (int t = 5; t < 4000; t += 40) {
            argv.insert(argv.end(), {"--click", "Red@" + std::to_string(t)});
        }
        auto wanted = [winning](const Store& s) {
            auto it = s.find(PokerController::kPotKey);
            return it != s.end() && (Format::ParseDouble(it->second) > 0) == winning;
        };
        // A winning card rests on the table until the next bet, forty seconds of game time later:
        // the kill comes a few seconds of game time after it was drawn, with the card face up. A
        // losing one closes the game two seconds of game time after it was drawn, about two
        // milliseconds of this fast-forwarded run: the kill comes while it is dealt.
        const Kill kill = RunAndKill(
            argv, wanted, winning ? std::chrono::microseconds(3000) : std::chrono::microseconds(0));
        ASSERT_TRUE(kill.done);
        const double committed = Format::ParseDouble(kill.store.at(PokerController::kPotKey));
        const double expected = Settled(kill.store, PokerController::kPotKey);
        const Store after = Restart();
        EXPECT_EQ(after.count(PokerController::kPotKey), 0u);
        EXPECT_EQ(Format::ParseDouble(after.at("mm")), expected) << committed;
        const double before = Balances(kill.store, PokerController::kPotKey).first;
        if (winning) {
            EXPECT_GT(Format::ParseDouble(after.at("mm")), before);
        } else {
            EXPECT_LT(Format::ParseDouble(after.at("mm")), before)
                << kill.store.at(PokerController::kPotKey) << " " << kill.store.at("mm") << "\n"
                << test::ReadAll(dir / "stderr.txt").substr(0, 3000);
        }
    }
}

}  // namespace
}  // namespace nl
