// The daily login reward against the real store: the streak over the day changes that matter,
// and each day's reward paid once whatever the player presses or does to the clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CoinsForTests.h"
#include "content/BundleFixture.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "progress/DailyReward.h"
#include "progress/MenuManager.h"

namespace nl {
namespace {

constexpr double kDay = 86400;
// 2024-03-14 12:00 UTC, and the day number of a civil date.
constexpr int64_t kMarch14 = 19796;
// Noon stays twelve hours clear of both day changes; for kMarch14 it gives 19796 * 86400 + 43200 =
// 1710417600.
double Noon(int64_t day) {
    return static_cast<double>(day) * kDay + 43200;
}

class DailyRewardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3")); }
    // The engine goes first, so its components are destroyed while the store is still open. The
    // clock override is static and would otherwise reach later tests.
    void TearDown() override {
        engine.reset();
        Prefs::Close();
        Device::SetClockOverride(std::nullopt);
    }

    // A lobby with the balance and the daily reward, at `now`.
    void OpenLobby(double now) {
        // The clock is set before the scene is built, so the new components find the right day
        // from the start.
        Device::SetClockOverride(now);
        // The old engine is destroyed before the new one is made; assigning alone would have both
        // alive for a moment.
        engine.reset();
        engine = std::make_unique<Engine>();
        wheelsGranted = 0;
        engine->RegisterScene("Menu", [this](Scene& s) {
            menu = s.CreateObject("MenuManager")->AddComponent<MenuManager>();
            SceneObject* panel = s.CreateObject("Panel");
            panel->SetActive(false);
            daily = s.CreateObject("Daily")->AddComponent<DailyReward>();
            daily->animator = panel->AddComponent<Animator>();
            daily->collectButton = s.CreateObject("Collect")->AddComponent<Button>();
            // Each amount is the day times 1000, so the sum offered or paid tells which cell was
            // used.
            daily->reward = {{"1", 1000}, {"2", 2000}, {"3", 3000}, {"4", 4000}, {"5", 5000}};
            daily->grantWheel = [this] { ++wheelsGranted; };
        });
        ASSERT_TRUE(engine->LoadSceneNow("Menu"));
        engine->Step(2);
    }

    bool PanelOpened() const {
        // The animator is new with each lobby, so an "Open" from an earlier lobby cannot count
        // here.
        for (const std::string& t : daily->animator->triggers) {
            if (t == "Open") {
                return true;
            }
        }
        return false;
    }

    // Leaves no engine behind: `menu` and `daily` dangle until the next OpenLobby().
    void Restart() {
        engine.reset();
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3"));
    }

    // Declared first and so destroyed last, after the engine.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
    // Both components belong to the scene, and each OpenLobby() replaces them.
    MenuManager* menu = nullptr;
    DailyReward* daily = nullptr;
    int wheelsGranted = 0;
};

TEST(DailyCalendar, DayNumbersAndDaysOfTheMonth) {
    EXPECT_EQ(DailyReward::DayNumber(0), 0);
    // One second before the epoch belongs to day -1; plain truncation would give 0.
    EXPECT_EQ(DailyReward::DayNumber(-1), -1);
    EXPECT_EQ(DailyReward::DayNumber(Noon(kMarch14)), kMarch14);
    EXPECT_EQ(DailyReward::DayOfMonth(kMarch14), 14);
    EXPECT_EQ(DailyReward::DayOfMonth(19722), 31);  // 2023-12-31
    EXPECT_EQ(DailyReward::DayOfMonth(19723), 1);   // 2024-01-01
    EXPECT_EQ(DailyReward::DayOfMonth(19782), 29);  // 2024-02-29
}

TEST_F(DailyRewardTest, TheStreakOverTheDayChangesThatMatter) {
    struct Case {
        const char* what;
        int day;                     // "Day" stored; -1: nothing stored
        std::optional<int64_t> gap;  // today minus the stored date; nothing: an old store
        int lastDayOfMonth;          // "lastDay" of an old store
        int64_t today;
        bool opens;
        int rewardDay;  // the cell marked and the reward offered
        int storedAfter;
        bool wheel;
    };
    const int64_t newYear = 19723;  // 2024-01-01
    // In "a consecutive day", day 3 is stored with the date 19795; on 19796 the panel opens, day 4
    // is offered, 4000 is paid and 4 is stored. A negative gap puts the stored date in the future:
    // nothing opens, and the streak is neither advanced nor lost.
    const Case cases[] = {
        {"first run", -1, std::nullopt, 0, kMarch14, true, 1, 1, false},
        {"a consecutive day", 3, 1, 0, kMarch14, true, 4, 4, false},
        {"the same day", 3, 0, 0, kMarch14, false, 3, 3, false},
        {"a gap of two days", 3, 2, 0, kMarch14, true, 1, 1, false},
        {"a gap of thirty days", 4, 30, 0, kMarch14, true, 1, 1, false},
        {"31 December to 1 January", 2, 1, 0, newYear, true, 3, 3, false},
        {"31 January to 1 February", 1, 1, 0, 19754, true, 2, 2, false},
        {"the clock set back a day", 3, -1, 0, kMarch14, false, 3, 3, false},
        {"the clock set back a month", 3, -31, 0, kMarch14, false, 3, 3, false},
        {"the fifth day stays the fifth, with the wheel", 5, 1, 0, kMarch14, true, 5, 5, true},
        {"an old store, yesterday", 3, std::nullopt, 13, kMarch14, true, 4, 4, false},
        {"an old store, today", 3, std::nullopt, 14, kMarch14, false, 3, 3, false},
        {"an old store, days ago", 3, std::nullopt, 9, kMarch14, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::DeleteAll();
        if (c.day >= 0) {
            // The test on c.gap is for presence, so a gap of 0 still counts. With a gap the day of
            // the month follows from it (gap 1 on 14 March gives 13); an old store has only that
            // day and no date.
            Prefs::SetInt(DailyReward::kDayKey, c.day);
            Prefs::SetInt(DailyReward::kLastDayKey,
                          c.gap ? DailyReward::DayOfMonth(c.today - *c.gap) : c.lastDayOfMonth);
        }
        if (c.gap) {
            Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(c.today - *c.gap));
        }
        OpenLobby(Noon(c.today));
        const Coins before = menu->Money();
        EXPECT_EQ(PanelOpened(), c.opens);
        // The offer is checked even when the panel stays closed: on the same day it still shows
        // day 3, yet Collect() pays nothing.
        EXPECT_EQ(daily->Rw(), c.rewardDay * 1000);
        daily->Collect();
        daily->Collect();  // a double tap
        EXPECT_EQ(menu->Money(), before + Coins::Whole(c.opens ? c.rewardDay * 1000 : 0));
        EXPECT_EQ(Prefs::GetInt(DailyReward::kDayKey, 0), c.storedAfter);
        EXPECT_EQ(wheelsGranted, c.wheel ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(Prefs::GetInt(DailyReward::kLastDateKey, 0), c.today);
            EXPECT_EQ(Prefs::GetInt(DailyReward::kLastDayKey, 0), DailyReward::DayOfMonth(c.today));
        }
        // Back in the lobby the same day: nothing more to collect.
        OpenLobby(Noon(c.today) + 3600);
        EXPECT_FALSE(PanelOpened());
        const Coins again = menu->Money();
        daily->Collect();
        EXPECT_EQ(menu->Money(), again);
    }
}

TEST_F(DailyRewardTest, CollectingAfterMidnightPaysTheOfferedDayAndKeepsTheNextOne) {
    Prefs::SetInt(DailyReward::kDayKey, 1);
    Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(kMarch14 - 1));
    // Day 1 was stored on 13 March, so this lobby, ten seconds before the 14th ends, offers day 2.
    OpenLobby(static_cast<double>(kMarch14 + 1) * kDay - 10);  // 23:59:50
    ASSERT_TRUE(PanelOpened());
    const Coins before = menu->Money();
    Device::SetClockOverride(static_cast<double>(kMarch14 + 1) * kDay + 10);  // 00:00:10 the next day
    daily->Collect();
    EXPECT_EQ(menu->Money(), before + 2000_coins);  // the day-2 reward offered, not a reset streak
    EXPECT_EQ(Prefs::GetInt(DailyReward::kDayKey, 0), 2);
    // The date stored is that of the offer, not of the press. With the 15th stored, the next lobby
    // would take itself for the same day and hold back day 3.
    EXPECT_EQ(Prefs::GetInt(DailyReward::kLastDateKey, 0), kMarch14);

    // The new day still has its own reward: day 3.
    Restart();
    OpenLobby(static_cast<double>(kMarch14 + 1) * kDay + 60);
    EXPECT_TRUE(PanelOpened());
    EXPECT_EQ(daily->Rw(), 3000);
}

TEST_F(DailyRewardTest, LeavingWithoutCollectingKeepsTheOfferAndTheWheelComesWithTheCollection) {
    Prefs::SetInt(DailyReward::kDayKey, 5);
    Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(kMarch14 - 1));
    // The starts are a minute apart on the same day, each with the store reopened from its file,
    // so looking at the offer must not use it up.
    for (int start = 0; start < 3; ++start) {
        Restart();
        OpenLobby(Noon(kMarch14) + start * 60);
        EXPECT_TRUE(PanelOpened());
        EXPECT_EQ(wheelsGranted, 0);  // not at every start: only when collected
    }
    const Coins before = menu->Money();
    daily->Collect();
    EXPECT_EQ(wheelsGranted, 1);
    EXPECT_EQ(menu->Money(), before + 5000_coins);
    Restart();
    OpenLobby(Noon(kMarch14) + 600);
    EXPECT_FALSE(PanelOpened());
    // OpenLobby() sets the counter back to 0, so this shows that the restart grants no second
    // wheel.
    EXPECT_EQ(wheelsGranted, 0);
}

}  // namespace
}  // namespace nl
