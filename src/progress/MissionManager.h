#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "progress/Mission.h"

namespace nl {

// The spin missions. Every evaluated spin of any game counts (CountSpin, kept under
// "missionSpins"); a mission whose count is reached can be collected once: a grant on the
// outcome journal (kind "mission") marks it under "missionPaid:" + its name and pays its reward
// in one commit, so no stop, restart or second press loses it or pays it twice.
class MissionManager : public Component {
public:
    static constexpr const char* kKind = "mission";

    // The missions, from the scene set-up.
    std::vector<Mission> missions;
    // Pays a collected reward (the lobby's MenuManager.PlusMoney); empty: nothing is paid and
    // nothing is marked.
    std::function<void(Coins)> payReward;
    // Told after every change of the counts or the states (the lobby's list redraws).
    std::function<void()> onChanged;

    // A second manager in the scene removes itself; the first reads the states.
    void OnCreate() override;

    // Reads the spin count and every mission's paid mark from the store.
    void CheckMission();
    // Pays mission `index` when its spins are reached and it was not paid before.
    bool Collect(int index);
    // Whether mission `index` can be collected now.
    bool CanCollect(int index) const;
    // The spins counted towards mission `index`, at most its requirement.
    int Progress(int index) const;

    // One evaluated spin, from any scene; the counter stops at the largest int instead of
    // wrapping. The counts shown are read from the store, so an open list sees it at its next
    // redraw.
    static void CountSpin();
    static int Spins();
    // The store key of a mission's paid mark.
    static std::string PaidKey(const Mission& mission);

private:
    void Changed();
};

}  // namespace nl
