#include "scenes/LevelWheel.h"

#include <functional>
#include <memory>

#include "bonus/WheelController.h"
#include "engine/SlotMachine.h"
#include "model/SymbolKind.h"
#include "platform/core/Bind.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "progress/Experience.h"
#include "scenes/GameScene.h"
#include "scenes/RewardWheelPanel.h"

namespace nl {

namespace {

constexpr int kEveryLevels = 5;

}  // namespace

void AddLevelWheel(const GameSceneParts& parts) {
    SlotMachine* machine = &parts.machine;
    Experience* experience = &parts.experience;
    WheelController* wheel = BuildRewardWheel(&parts.canvas, DefaultWheelRewards());
    const Ref<SlotMachine> m(machine);
    // The prize joins the machine's balance and shows as the win; play waits while the wheel
    // is open and is handed back as a bonus game's when it closes.
    wheel->payReward = Bind(m, [](SlotMachine& sm, Coins coins) {
        sm.SetMoney(sm.Money() + coins);
        sm.ShowWin(coins, coins);
    });
    wheel->onOpened = Bind(m, [](SlotMachine& sm) { sm.isInput = false; });
    wheel->onClosed = Bind(m, [](SlotMachine& sm) {
        sm.isInput = true;
        sm.CloseBonus(SymbolKind::Bonus);
    });

    const Ref<WheelController> w(wheel);
    const Ref<Experience> e(experience);
    // The spin is granted (and kept) the moment the level is reached...
    experience->onLevelReached = Bind(w, [](WheelController& wc, int level) {
        if (level % kEveryLevels == 0) {
            wc.GrantSpin();
        }
    });
    // ...and the wheel opens once the spin that reached it is settled and the level-up popup,
    // if any, has been collected. Spins settled while the popup waits add nothing: one listener
    // on its COLLECT at a time.
    auto waiting = std::make_shared<bool>(false);
    auto open = [w, e, waiting] {
        WheelController* wc = w.Get();
        if (wc == nullptr) {
            return;
        }
        Experience* ex = e.Get();
        SceneObject* popup = ex != nullptr ? ex->fxLVUP.Get() : nullptr;
        if (popup != nullptr && popup->ActiveInHierarchy()) {
            Button* collect = ex->collect.Get();
            if (collect != nullptr && !*waiting) {
                *waiting = true;
                collect->AddListener([w, waiting] {
                    *waiting = false;
                    if (WheelController* later = w.Get()) {
                        later->ShowGranted(2);
                    }
                });
            }
            return;
        }
        *waiting = false;
        wc->ShowGranted(2);
    };
    std::function<void(const SpinRecord&)> previous = machine->onEvaluated;
    machine->onEvaluated = [previous, open](const SpinRecord& record) {
        if (previous) {
            previous(record);
        }
        open();
    };
}

}  // namespace nl
