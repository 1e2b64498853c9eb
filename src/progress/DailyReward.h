#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/WheelReward.h"

namespace nl {

// The lobby's daily login reward. When the lobby starts it decides from the stored streak
// whether today continues it, starts it again or was already collected, opens the reward
// panel with the streak day's reward when there is one to collect, and pays it once with
// Collect. From the sixth consecutive day on a collection also grants one fortune-wheel spin.
// A collection is granted through the outcome journal ("daily"): the stored streak, the coins
// and the wheel spin in one commit, so a kill neither loses the reward nor pays it twice.
//
// Stored: "Day" (the streak day last collected, 1 to 5; 0 never), "lastDay" (its day of the
// month, UTC; written for older versions of the game) and "lastDayDate" (the UTC date of the
// last collection, in days since 1970-01-01), which decides.
class DailyReward : public Component {
public:
    static constexpr const char* kDayKey = "Day";
    static constexpr const char* kLastDayKey = "lastDay";
    static constexpr const char* kLastDateKey = "lastDayDate";
    static constexpr int kDays = 5;
    static constexpr const char* kKind = "daily";

    // One cell per streak day: a toggle marking today's, child 1 the reward's name, child 3
    // the day label.
    std::vector<Ref<SceneObject>> daysRewards;
    // The reward of each streak day, index 0 = day 1; the fifth stands for every later day.
    std::vector<WheelReward> reward;
    Ref<Animator> animator;     // the reward panel ("Open", "Close")
    Ref<Button> collectButton;  // disabled by its first press
    Ref<Text> rewardLabel;      // today's reward, "#,##0"; optional
    // Grants one spin of the fortune wheel (and opens it); from the sixth consecutive day on,
    // once per collection. Empty: no wheel.
    std::function<void()> grantWheel;

    // What the stored streak means today.
    struct Decision {
        bool open = false;  // a reward waits to be collected
        int day = 0;        // the streak day collecting makes (unclamped: 6 and later open the wheel)
        int shownDay = 1;   // the day the cells mark, 1 to kDays
    };
    // `lastDate` is the stored date (nothing in a store of an older version, which is then
    // read by its day of the month `lastDayOfMonth`); `today` and `todayOfMonth` are UTC.
    static Decision Decide(int storedDay, std::optional<int64_t> lastDate, int lastDayOfMonth, int64_t today,
                           int todayOfMonth);
    // Days since 1970-01-01 of a UTC instant in Unix seconds, and the day of the month of such a day.
    static int64_t DayNumber(double unixSeconds);
    static int DayOfMonth(int64_t dayNumber);

    void OnFirstActive() override;

    // Labels the cells from the rewards.
    void LabelDays();
    // Decides, shows and arms today's reward, opening the panel when there is one.
    void RewardByDay();
    // Pays the reward offered when the panel opened, once, then closes the panel.
    void Collect();

    int Rw() const { return rw_; }
    // A reward is offered and not yet collected.
    bool Offered() const { return offered_; }
    const Decision& Today() const { return decision_; }

private:
    void UpdateDate();

    Decision decision_;
    int64_t offerDate_ = 0;  // the UTC date the offer was made for
    bool offered_ = false;
    int rw_ = 0;
};

}  // namespace nl
