// The lobby's gifts in the program itself: the test build (ninelines-killable) plays headless on
// the virtual clock with scripted presses, stops itself with SIGKILL at a phase of a gift's
// journal entry, and is started again on the same data folder. Every gift must then be paid
// exactly once, and the balance be what the paid gifts add up to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GameContentFixture.h"
#include "app/ProgramRun.h"
#include "bonus/WheelController.h"
#include "model/OutcomeJournal.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "progress/DailyReward.h"
#include "progress/MissionManager.h"
#include "progress/TimedGifts.h"
#include "store/VideoCoins.h"

namespace nl {
namespace {

namespace fs = std::filesystem;
using Entry = OutcomeJournal::Entry;
using Settled = OutcomeJournal::Settled;

std::string Program(bool killable) {
    return std::string(NINELINES_TEST_BINARY_DIR) + (killable ? "/ninelines-killable" : "/ninelines");
}

const char* const kGiftKinds[] = {DailyReward::kKind,     TimedGifts::kCoinsKind, TimedGifts::kScratchKind,
                                  WheelController::kKind, VideoCoins::kKind,      MissionManager::kKind};

// What a start finds: the balance, and the gifts' journal entries, settled and open.
struct Seen {
    Coins balance;
    std::map<int64_t, Settled> settled;
    std::vector<Entry> open;
    std::string wheelSpins;

    int SettledOf(const std::string& kind) const {
        int n = 0;
        for (const auto& [id, s] : settled) {
            n += s.kind == kind ? 1 : 0;
        }
        return n;
    }
};

Seen Look(const std::string& file) {
    Seen seen;
    EXPECT_TRUE(Prefs::Open(file));
    seen.balance = Coins::Parse(Prefs::GetString("mm", "10000000")).value_or(-Coins::Whole(1));
    for (const Settled& s : OutcomeJournal::History()) {
        EXPECT_EQ(seen.settled.count(s.id), 0u) << "entry " << s.id << " settled twice";
        seen.settled[s.id] = s;
    }
    for (const char* kind : kGiftKinds) {
        for (const Entry& e : OutcomeJournal(kind).Pending()) {
            seen.open.push_back(e);
        }
    }
    seen.wheelSpins = Prefs::GetString(WheelController::kStateKey, "");
    Prefs::Close();
    return seen;
}

class GiftsProgramTest : public testing::Test {
protected:
    void SetUp() override { test::WriteSampleContent(dir / "content"); }

    std::vector<std::string> Args(bool killable, const std::vector<std::string>& presses) const {
        std::vector<std::string> argv = {Program(killable), "--headless", "--content-dir", dir / "content",
                                         "--data-dir",      dir / "data", "--cache-dir",   dir / "cache"};
        argv.insert(argv.end(), presses.begin(), presses.end());
        return argv;
    }
    std::string StoreFile() const { return dir / "data/prefs.sqlite3"; }

    void Restart(const std::vector<std::string>& presses) {
        const int status = test::WaitProgram(
            test::StartProgram(Args(false, presses), dir / "stdout.txt", dir / "stderr.txt"), 240);
        ASSERT_EQ(status, 0) << test::ReadAll(dir / "stderr.txt");
    }

    test::TempDir dir;
};

// From the game scene to the lobby, then every gift a new player has: the daily reward, the free
// coins and the scratch card, revealed and collected, and the first mission (its spins are
// played already).
const std::vector<std::string> kTakeEveryGift = {"--run-for", "22",
                                                 "--key",     "Escape@4",
                                                 "--click",   "DailyReward/Collect@6",
                                                 "--click",   "FreeCoins@7",
                                                 "--click",   "Scratch@8",
                                                 "--click",   "Reveal@9",
                                                 "--click",   "CollectScratch@10",
                                                 "--click",   "Mission1/Collect@11"};
// And a rewarded video watched to its end (it ends about five seconds after the press).
std::vector<std::string> WithVideo() {
    std::vector<std::string> presses = kTakeEveryGift;
    presses.insert(presses.end(), {"--click", "StoreBar/FreeCoin@12"});
    return presses;
}

TEST_F(GiftsProgramTest, EveryGiftKilledAtEachPhaseOfItsJournalEntryIsPaidOnceAfterTheRestart) {
    struct Stop {
        const char* phase;
        int count;
        int videos;  // videos paid in the end: the video is watched last, and paid once drawn
    };
    // Inside each gift's one commit and right after it; the card drawn, shown, being paid, paid;
    // the video drawn, being paid, paid.
    const Stop stops[] = {{"daily-draw", 1, 0},     {"daily-paid", 1, 0},    {"freeCoins-draw", 1, 0},
                          {"freeCoins-paid", 1, 0}, {"scratch-drawn", 1, 0}, {"scratch-show", 1, 0},
                          {"scratch-pay", 1, 0},    {"scratch-paid", 1, 0},  {"mission-draw", 1, 0},
                          {"mission-paid", 1, 0},   {"video-draw", 1, 0},    {"video-drawn", 1, 1},
                          {"video-pay", 1, 1},      {"video-paid", 1, 1}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(std::string(stop.phase) + ":" + std::to_string(stop.count));
        fs::remove_all(dir / "data");
        fs::create_directories(dir / "data");
        ASSERT_TRUE(Prefs::Open(StoreFile()));
        Prefs::SetInt("missionSpins", 50);
        Prefs::Close();
        std::string why;
        ASSERT_TRUE(test::RunUntilKilledAt(Args(true, WithVideo()), stop.phase, stop.count, dir.Path(), &why))
            << why;
        const Seen killed = Look(StoreFile());
        // Started again with the same presses but the video: what was not taken is taken now,
        // and only that; a video drawn before the kill is paid, once.
        Restart(kTakeEveryGift);
        const Seen after = Look(StoreFile());
        EXPECT_TRUE(after.open.empty());
        Coins gifts;
        for (const char* kind :
             {DailyReward::kKind, TimedGifts::kCoinsKind, TimedGifts::kScratchKind, MissionManager::kKind}) {
            EXPECT_EQ(after.SettledOf(kind), 1) << kind;
        }
        EXPECT_EQ(after.SettledOf(VideoCoins::kKind), stop.videos);
        for (const auto& [id, s] : after.settled) {
            gifts += s.paid;
            if (s.kind == TimedGifts::kCoinsKind) {
                EXPECT_EQ(s.paid, Coins::Whole(TimedGifts::kCoinsReward));
            } else if (s.kind == DailyReward::kKind || s.kind == MissionManager::kKind ||
                       s.kind == VideoCoins::kKind) {
                EXPECT_EQ(s.paid, Coins::Whole(s.record.value("coins", -1))) << s.kind;
            }
        }
        // A gift taken before the kill stays taken, once; a card drawn before it is the card paid.
        for (const auto& [id, s] : killed.settled) {
            EXPECT_EQ(after.settled.count(id), 1u) << s.kind;
        }
        for (const Entry& e : killed.open) {
            ASSERT_EQ(after.settled.count(e.id), 1u) << e.kind;
            EXPECT_EQ(after.settled.at(e.id).paid, e.owed);
        }
        EXPECT_EQ(after.balance, Coins::Whole(10'000'000) + gifts)
            << after.balance.ToString() << " " << gifts.ToString();
    }
}

// The sixth day in a row: the daily reward's collection grants a reward-wheel spin, and the
// program is stopped while the wheel turns with its drawn reward.
TEST_F(GiftsProgramTest, AWheelSpinKilledWhileItTurnsIsPaidOnceAfterTheRestart) {
    fs::create_directories(dir / "data");
    const int64_t today = DailyReward::DayNumber(Device::NowUtc());
    ASSERT_TRUE(Prefs::Open(StoreFile()));
    Prefs::SetInt(DailyReward::kDayKey, 5);
    Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(today - 1));
    Prefs::SetString("mm", "1000000");
    Prefs::Close();

    std::string why;
    ASSERT_TRUE(test::RunUntilKilledAt(Args(true, {"--run-for", "60", "--key", "Escape@4", "--click",
                                                   "DailyReward/Collect@6", "--click", "SpinWheel@7"}),
                                       "wheel-show", 1, dir.Path(), &why))
        << why;
    const Seen killed = Look(StoreFile());
    // The day-5 reward was paid with the spin it grants; the wheel's draw is committed, not paid.
    EXPECT_EQ(killed.balance, Coins::Whole(2'000'000));
    std::vector<Entry> spins;
    for (const Entry& e : killed.open) {
        if (e.kind == WheelController::kKind) {
            spins.push_back(e);
        }
    }
    ASSERT_EQ(spins.size(), 1u);
    const Entry spin = spins.front();
    EXPECT_EQ(killed.wheelSpins, "0 -1 0");

    // Started again: the same spin turns and pays once, in whichever scene opens first.
    Restart({"--run-for", "15"});
    Seen after = Look(StoreFile());
    ASSERT_EQ(after.settled.count(spin.id), 1u);
    EXPECT_EQ(after.settled.at(spin.id).paid, spin.owed);
    EXPECT_EQ(after.balance, Coins::Whole(2'000'000) + spin.owed);
    EXPECT_EQ(after.SettledOf(DailyReward::kKind), 1);

    // And again: nothing more.
    Restart({"--run-for", "15"});
    after = Look(StoreFile());
    EXPECT_EQ(after.balance, Coins::Whole(2'000'000) + spin.owed);
}

}  // namespace
}  // namespace nl
