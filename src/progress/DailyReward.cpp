#include "progress/DailyReward.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/OutcomeJournal.h"
#include "platform/base/Format.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Toggle.h"
#include "progress/Experience.h"
#include "progress/MenuManager.h"

namespace nl {

namespace {

constexpr double kSecondsPerDay = 86400;

Text* TextOf(SceneObject* cell, size_t child) {
    SceneObject* o = cell != nullptr ? cell->Child(child) : nullptr;
    return o != nullptr ? o->GetComponent<Text>() : nullptr;
}

}  // namespace

int64_t DailyReward::DayNumber(double unixSeconds) {
    if (!std::isfinite(unixSeconds)) {
        return 0;
    }
    return static_cast<int64_t>(std::floor(unixSeconds / kSecondsPerDay));
}

int DailyReward::DayOfMonth(int64_t dayNumber) {
    // The civil date of a day count (proleptic Gregorian calendar, eras of 400 years).
    const int64_t z = dayNumber + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    return static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
}

DailyReward::Decision DailyReward::Decide(int storedDay, std::optional<int64_t> lastDate, int lastDayOfMonth,
                                          int64_t today, int todayOfMonth) {
    Decision d;
    const int shown = std::clamp(storedDay, 1, kDays);
    if (storedDay <= 0) {
        d = {true, 1, 1};
    } else if (lastDate) {
        const int64_t gap = today - *lastDate;
        if (gap == 1) {
            d = {true, storedDay + 1, std::min(storedDay + 1, kDays)};
        } else if (gap >= 2) {
            d = {true, 1, 1};
        } else {
            // Collected today, or the clock is set before the last collection.
            d = {false, storedDay, shown};
        }
    } else {
        // A store from before the date was kept: its day of the month is compared as it
        // always was; a consecutive day continues, the same day is collected, and anything
        // else starts the streak again.
        const int diff = todayOfMonth - lastDayOfMonth;
        if (std::abs(diff) == 1) {
            d = {true, storedDay + 1, std::min(storedDay + 1, kDays)};
        } else if (diff == 0) {
            d = {false, storedDay, shown};
        } else {
            d = {true, 1, 1};
        }
    }
    return d;
}

void DailyReward::OnFirstActive() {
    LabelDays();
    RewardByDay();
}

void DailyReward::LabelDays() {
    for (size_t i = 0; i < daysRewards.size() && i < reward.size(); ++i) {
        SceneObject* cell = daysRewards[i].Get();
        if (Text* name = TextOf(cell, 1)) {
            name->SetText(reward[i].Name);
        }
        if (Text* label = TextOf(cell, 3)) {
            label->SetText("DAY " + std::to_string(i + 1) + (i >= 4 ? "+" : ""));
        }
    }
}

void DailyReward::RewardByDay() {
    const double now = Device::NowUtc();
    const int64_t today = DayNumber(now);
    std::optional<int64_t> lastDate;
    if (Prefs::HasKey(kLastDateKey)) {
        lastDate = Prefs::GetInt(kLastDateKey, 0);
    }
    decision_ =
        Decide(Prefs::GetInt(kDayKey, 0), lastDate, Prefs::GetInt(kLastDayKey, 0), today, DayOfMonth(today));
    if (!lastDate && !decision_.open && Prefs::GetInt(kDayKey, 0) > 0) {
        // An older store collected today: from now on the date decides.
        Prefs::SetInt(kLastDateKey, static_cast<int>(today));
    }
    offerDate_ = today;
    offered_ = decision_.open;

    const int d = decision_.shownDay;
    rw_ = static_cast<size_t>(d - 1) < reward.size() ? reward[static_cast<size_t>(d - 1)].Reward : 0;
    for (size_t i = 0; i < daysRewards.size(); ++i) {
        SceneObject* cell = daysRewards[i].Get();
        Toggle* toggle = cell != nullptr ? cell->GetComponent<Toggle>() : nullptr;
        if (toggle != nullptr) {
            toggle->SetIsOn(static_cast<int>(i) == d - 1, false);
        }
    }
    if (Text* label = rewardLabel.Get()) {
        label->SetText(Format::Grouped(rw_));
    }
    if (Button* button = collectButton.Get()) {
        button->interactable = offered_;
    }
    if (offered_) {
        if (Animator* panel = animator.Get()) {
            panel->SetTrigger("Open");
        }
    }

    // Tomorrow's reminder.
    const int n = std::clamp(d + 1, 1, kDays);
    if (static_cast<size_t>(n - 1) < reward.size()) {
        if (Experience* experience = Experience::Instance) {
            experience->SendNotification({"Collect your daily " +
                                              Format::Grouped(reward[static_cast<size_t>(n - 1)].Reward) +
                                              " reward, don't miss out on the chance to hit the jackpot!",
                                          "Become a billionaire with us."});
        }
    }
}

void DailyReward::Collect() {
    if (!offered_) {
        return;  // nothing offered, or paid already
    }
    offered_ = false;
    if (Button* button = collectButton.Get()) {
        button->interactable = false;
    }
    // The collection, the coins and a wheel spin it grants in one commit: a kill neither loses
    // the reward nor pays it twice.
    const bool wheel = decision_.day > kDays && grantWheel;
    OutcomeJournal(kKind).Grant(
        {{"day", decision_.day}, {"coins", rw_}}, Coins::Whole(rw_),
        [this, wheel] {
            UpdateDate();
            if (wheel) {
                grantWheel();
            }
        },
        MenuManager::Pay);
    if (Animator* panel = animator.Get()) {
        panel->SetTrigger("Close");
    }
}

void DailyReward::UpdateDate() {
    // The day the offer was made for: collecting after midnight neither resets the streak
    // nor takes the next day's reward.
    Prefs::SetInt(kLastDateKey, static_cast<int>(offerDate_));
    Prefs::SetInt(kDayKey, std::clamp(decision_.day, 1, kDays));
    Prefs::SetInt(kLastDayKey, DayOfMonth(offerDate_));
    Prefs::Save();
}

}  // namespace nl
