// The program killed at each phase of a bonus game's journal entry, then started again on the
// same data folder: the game is paid once, with what it had drawn. The test build of the game
// (ninelines-killable) plays headless on the virtual clock with scripted presses and stops
// itself with SIGKILL the n-th time it passes a named phase, so the test waits on no clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GameContentFixture.h"
#include "app/ProgramRun.h"
#include "bonus/BonusController.h"
#include "bonus/PokerController.h"
#include "model/OutcomeJournal.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

namespace fs = std::filesystem;
using Entry = OutcomeJournal::Entry;
using Settled = OutcomeJournal::Settled;

std::string Program(bool killable) {
    return std::string(NINELINES_TEST_BINARY_DIR) + (killable ? "/ninelines-killable" : "/ninelines");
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

// What a start finds in the store: the balance and the journal.
struct Seen {
    Coins balance;
    std::vector<Entry> open;
    std::map<int64_t, Settled> settled;
};

Seen Look(const std::string& file, const std::string& kind) {
    Seen seen;
    EXPECT_TRUE(Prefs::Open(file));
    seen.balance = Coins::Parse(Prefs::GetString("mm", "10000000")).value_or(-Coins::Whole(1));
    seen.open = OutcomeJournal(kind).Pending();
    for (const Settled& s : OutcomeJournal::History()) {
        EXPECT_EQ(seen.settled.count(s.id), 0u) << "entry " << s.id << " settled twice";
        if (s.kind == kind) {
            seen.settled[s.id] = s;
        }
    }
    Prefs::Close();
    return seen;
}

class BonusKillTest : public testing::Test {
protected:
    std::vector<std::string> Base(bool killable) const {
        return {Program(killable), "--headless", "--seed",     "11",          "--content-dir",
                dir / "content",   "--data-dir", dir / "data", "--cache-dir", dir / "cache"};
    }
    std::string StoreFile() const { return dir / "data/prefs.sqlite3"; }

    // Plays with `extra` until the `count`-th pass of `phase`, where the program stops itself.
    void KillAt(const std::vector<std::string>& extra, const std::string& phase, int count) {
        fs::remove_all(dir / "data");
        std::vector<std::string> argv = Base(true);
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::string why;
        ASSERT_TRUE(test::RunUntilKilledAt(argv, phase, count, dir.Path(), &why)) << why;
    }

    // Starts the game again on the same folders with `extra` presses and lets it run to its end.
    void Restart(const std::vector<std::string>& extra) {
        std::vector<std::string> argv = Base(false);
        argv.insert(argv.end(), extra.begin(), extra.end());
        const int status =
            test::WaitProgram(test::StartProgram(argv, dir / "stdout.txt", dir / "stderr.txt"), 240);
        ASSERT_EQ(status, 0) << test::ReadAll(dir / "stderr.txt");
    }

    test::TempDir dir;
};

// Every chest pressed every nine seconds of game time (a press waits up to ten for its chest),
// from `from` on, and the prize's collect after each round of picks.
std::vector<std::string> PickPresses(int from, int until) {
    std::vector<std::string> argv;
    for (int t = from; t < until; t += 9) {
        for (int chest = 1; chest <= 8; ++chest) {
            argv.insert(argv.end(), {"--click", "Chest" + std::to_string(chest) + "@" + std::to_string(t)});
        }
        argv.insert(argv.end(), {"--click", "CollectPrize@" + std::to_string(t + 4)});
    }
    return argv;
}

// The prize the picks of a game record, at its bet: three minor symbols 10 times, three major 25.
Coins PrizeOf(const nlohmann::json& record) {
    int found[3] = {0, 0, 0};
    for (const nlohmann::json& p : record.value("picks", nlohmann::json::array())) {
        ++found[p[1].get<int>()];
    }
    const Coins bet = Coins::Parse(record.value("bet", std::string("0"))).value_or(Coins());
    return found[0] >= 3 ? bet * 10 : found[1] >= 3 ? bet * 25 : Coins();
}

TEST_F(BonusKillTest, APickGameKilledAtEachPhaseIsPaidOnceWithItsPicksAfterTheRestart) {
    WriteGame(dir / "content", true);
    struct Stop {
        const char* phase;
        int count;
    };
    // Opened; a first and a third pick committed (and one being committed); the prize showing;
    // the payment being made, and made.
    const Stop stops[] = {{"pick-drawn", 1}, {"pick-update", 1}, {"pick-updated", 1}, {"pick-updated", 3},
                          {"pick-show", 1},  {"pick-pay", 1},    {"pick-paid", 1},    {"pick-drawn", 2}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.phase) + ":" + std::to_string(stop.count));
        // Holding the spin button turns auto-play on; the chests are pressed whenever a game is open.
        std::vector<std::string> play = {"--run-for", "3000", "--hold", "Spin@3-6"};
        const std::vector<std::string> picks = PickPresses(5, 3000);
        play.insert(play.end(), picks.begin(), picks.end());
        KillAt(play, stop.phase, stop.count);
        const Seen killed = Look(StoreFile(), BonusController::kKind);
        ASSERT_LE(killed.open.size(), 1u);

        // Started again without a spin: the open game shows again and is played to its end.
        std::vector<std::string> finish = {"--run-for", "60"};
        const std::vector<std::string> more = PickPresses(2, 60);
        finish.insert(finish.end(), more.begin(), more.end());
        Restart(finish);
        const Seen after = Look(StoreFile(), BonusController::kKind);
        EXPECT_TRUE(after.open.empty());
        Coins paid;
        for (const Entry& e : killed.open) {
            ASSERT_EQ(after.settled.count(e.id), 1u) << "the open game was never paid";
            const Settled& s = after.settled.at(e.id);
            // Nothing drawn again: the picks made before the kill are the game's first picks.
            const nlohmann::json before = e.record["picks"];
            const nlohmann::json all = s.record["picks"];
            ASSERT_GE(all.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(all[i], before[i]) << "pick " << i;
            }
            if (e.owed > Coins()) {
                EXPECT_EQ(s.paid, e.owed);
            }
            EXPECT_EQ(s.paid, PrizeOf(s.record)) << s.record.dump();
            paid += s.paid;
        }
        // Games paid before the kill stay paid once, and nothing else moved the balance.
        for (const auto& [id, s] : killed.settled) {
            EXPECT_EQ(after.settled.count(id), 1u);
        }
        EXPECT_EQ(after.balance, killed.balance + paid)
            << after.balance.ToString() << " " << killed.balance.ToString() << " " << paid.ToString();
    }
}

// Both ways a card can go: a winning card keeps its pot, a losing one takes the spin's win back,
// whether the program stops while the card is dealt, shows, or is being paid.
TEST_F(BonusKillTest, ARiskGameKilledAtEachPhaseSettlesOnItsCardsOnce) {
    WriteGame(dir / "content", false);
    // RISK as soon as a spin has won (it comes first in a frame), else a spin; a bet on red every
    // forty seconds, so a winning card rests on the table.
    std::vector<std::string> play = {"--run-for", "4000"};
    for (int t = 3; t < 4000; t += 9) {
        play.insert(play.end(), {"--click", "Risk@" + std::to_string(t)});
    }
    for (int t = 3; t < 4000; t += 3) {
        play.insert(play.end(), {"--click", "Spin@" + std::to_string(t)});
    }
    for (int t = 5; t < 4000; t += 40) {
        play.insert(play.end(), {"--click", "Red@" + std::to_string(t)});
    }
    const char* const stops[] = {"risk-draw",    "risk-drawn", "risk-show",
                                 "risk-updated", "risk-pay",   "risk-paid"};
    bool won = false;
    bool lost = false;
    for (const char* phase : stops) {
        for (const int count : {1, 2}) {
            SCOPED_TRACE(std::string(phase) + ":" + std::to_string(count));
            KillAt(play, phase, count);
            const Seen killed = Look(StoreFile(), PokerController::kKind);
            ASSERT_LE(killed.open.size(), 1u);
            Restart({"--run-for", "5"});
            const Seen after = Look(StoreFile(), PokerController::kKind);
            EXPECT_TRUE(after.open.empty());
            Coins paid;
            for (const Entry& e : killed.open) {
                ASSERT_EQ(after.settled.count(e.id), 1u);
                EXPECT_EQ(after.settled.at(e.id).paid, e.owed);
                paid += e.owed;
                (e.owed > Coins() ? won : lost) = true;
            }
            for (const auto& [id, s] : killed.settled) {
                EXPECT_EQ(after.settled.count(id), 1u);
            }
            EXPECT_EQ(after.balance, killed.balance + paid);
        }
    }
    EXPECT_TRUE(won) << "no winning card was open at a kill";
    EXPECT_TRUE(lost) << "no losing card was open at a kill";
}

}  // namespace
}  // namespace nl
