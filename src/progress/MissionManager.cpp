/*
 * Counts spins in one stored counter shared by all missions and pays a mission's reward when its
 * requirement is met. The counter is read from the store on each query, while the paid flags are
 * cached in the mission list by CheckMission. Collect refreshes those flags, tests eligibility,
 * commits the paid mark with the payment and only then tells the listener.
 */
#include "progress/MissionManager.h"

#include <algorithm>
#include <limits>

#include "model/OutcomeJournal.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Prefs.h"

namespace nl {

namespace {
constexpr const char* kSpinsKey = "missionSpins";
}  // namespace

void MissionManager::OnCreate() {
    // The first manager in scene order stays.
    if (const Scene* scene = Obj().GetScene()) {
        const std::vector<MissionManager*> all = scene->Root()->GetComponentsInChildren<MissionManager>(true);
        if (!all.empty() && all.front() != this) {
            Destroy(this);
            return;
        }
    }
    CheckMission();
}

std::string MissionManager::PaidKey(const Mission& mission) {
    // The mark follows the name, not the index: reordering the list keeps it, renaming a mission
    // starts it unpaid.
    return "missionPaid:" + mission.Name;
}

int MissionManager::Spins() {
    // A negative stored count reads as 0, so the next CountSpin writes 1.
    return std::max(Prefs::GetInt(kSpinsKey, 0), 0);
}

void MissionManager::CountSpin() {
    const int spins = Spins();
    if (spins < std::numeric_limits<int>::max()) {
        Prefs::SetInt(kSpinsKey, spins + 1);
    }
}

void MissionManager::CheckMission() {
    for (Mission& m : missions) {
        m.State = Prefs::GetInt(PaidKey(m), 0) == 1;
    }
    Changed();
}

bool MissionManager::CanCollect(int index) const {
    if (index < 0 || index >= static_cast<int>(missions.size())) {
        return false;
    }
    const Mission& m = missions[static_cast<size_t>(index)];
    return !m.State && Spins() >= m.SpinRequire;
}

int MissionManager::Progress(int index) const {
    if (index < 0 || index >= static_cast<int>(missions.size())) {
        return 0;
    }
    // With a requirement of 20, 35 spins give 20; a negative requirement gives 0.
    return std::min(Spins(), std::max(missions[static_cast<size_t>(index)].SpinRequire, 0));
}

bool MissionManager::Collect(int index) {
    // Read again: another scene may have paid it since this list was read.
    CheckMission();
    if (!CanCollect(index) || !payReward) {
        return false;
    }
    Mission& m = missions[static_cast<size_t>(index)];
    // Marked and paid in one commit: a stop neither loses the reward nor pays it twice.
    OutcomeJournal(kKind).Grant(
        {{"mission", m.Name}, {"coins", m.Reward}}, Coins::Whole(m.Reward),
        [key = PaidKey(m)] { Prefs::SetInt(key, 1); }, payReward);
    m.State = true;
    Changed();
    return true;
}

void MissionManager::Changed() {
    if (onChanged) {
        onChanged();
    }
}

}  // namespace nl
