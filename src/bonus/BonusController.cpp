#include "bonus/BonusController.h"

#include <string>

#include "engine/SlotMachine.h"
#include "model/TyleStyle.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Bind.h"
#include "platform/core/Tween.h"

namespace nl {

BonusController* BonusController::Instance = nullptr;

namespace {

void Trigger(SceneObject* object, const std::string& trigger) {
    if (object) {
        if (Animator* a = object->GetComponent<Animator>()) {
            a->SetTrigger(trigger);
        }
    }
}

// The chest's parts: child 1 the prize image, the first child of child 2 the chest's animator.
SceneObject* PrizeImage(SceneObject* chest) {
    return chest ? chest->Child(1) : nullptr;
}

SceneObject* ChestLid(SceneObject* chest) {
    SceneObject* holder = chest ? chest->Child(2) : nullptr;
    return holder ? holder->Child(0) : nullptr;
}

}  // namespace

void BonusController::OnCreate() {
    Instance = this;
    // A prize won in an earlier run that ended before it was paid.
    payout_.Settle(SlotMachine::Instance);
}

void BonusController::OnDestroy() {
    // Leaving the scene while the reward panel shows still pays the prize.
    if (phase_ == Phase::Prize) {
        payout_.Settle(SlotMachine::Instance);
    }
    if (Instance == this) {
        Instance = nullptr;
    }
}

bool BonusController::UpdateData(int /*type*/) {
    // A prize still owed (a game that never reached its collect) is paid before a new game.
    payout_.Settle(SlotMachine::Instance);
    phase_ = Phase::Picking;
    prize_ = Coins();
    if (Text* t = counter.Get()) {
        t->SetText(std::to_string(kPicks));
    }
    Trigger(GetObject(), "Open");
    totalOpen = 0;
    minor = 0;
    major = 0;
    grand = 0;
    for (size_t i = 0; i < itemBonus.size(); ++i) {
        SceneObject* chest = itemBonus[i].Get();
        if (!chest) {
            continue;
        }
        if (SceneObject* prize = PrizeImage(chest)) {
            prize->localScale = {0, 0, 0};
        }
        Trigger(ChestLid(chest), "Close");
        if (Button* b = chest->GetComponent<Button>()) {
            b->interactable = true;
            b->RemoveAllListeners();
            const int index = static_cast<int>(i);
            b->AddListener(Bind(this, [index](BonusController& c) { c.Pick(index); }));
        }
    }
    return true;
}

void BonusController::Pick(int index) {
    if (index < 0 || static_cast<size_t>(index) >= itemBonus.size()) {
        return;
    }
    SceneObject* chest = itemBonus[static_cast<size_t>(index)].Get();
    if (!chest) {
        return;
    }
    if (Button* b = chest->GetComponent<Button>()) {
        b->interactable = false;
    }
    if (!IsOpen() || totalOpen > kPicks - 1) {
        return;
    }
    Trigger(ChestLid(chest), "Open");
    ++totalOpen;
    if (Text* t = counter.Get()) {
        t->SetText(std::to_string(kPicks - totalOpen));
    }
    const float v = Random::Value();
    if (v >= 0.4f) {
        PlayClip(1);
    } else {
        PlayClip(0);
        SceneObject* prize = PrizeImage(chest);
        Image* image = prize ? prize->GetComponent<Image>() : nullptr;
        if (v <= 0.25f) {
            if (image) {
                image->sprite = Symbol(0);
            }
            ++minor;
        } else {
            if (image) {
                image->sprite = Symbol(1);
            }
            ++major;
        }
        if (prize) {
            prize->localScale = {0, 0, 0};
            Tween::ScaleTo(prize, {1, 1, 1}, 0.5);
        }
    }
    CheckWin();
}

void BonusController::CheckWin() {
    if (!IsOpen()) {
        return;
    }
    int64_t multiplier = 0;
    size_t picture = 0;
    if (minor >= 3) {
        multiplier = 10;
        picture = 0;
    } else if (major >= 3) {
        multiplier = 25;
        picture = 1;
    } else if (grand >= 3) {
        multiplier = 250;
        picture = 2;
    }
    const SlotMachine* machine = SlotMachine::Instance;
    const Coins rew = multiplier > 0 && machine ? machine->totalBet * multiplier : Coins();
    if (rew > Coins()) {
        if (phase_ == Phase::Picking) {
            // Committed before anything shows it; later picks keep the prize they found.
            payout_.Commit(rew);
            prize_ = rew;
            phase_ = Phase::Prize;
        }
        if (Image* image = jackpot.Get()) {
            image->sprite = Symbol(picture);
        }
        PlayClip(2);
        if (Text* t = reward.Get()) {
            t->SetText(Format::Grouped(prize_));
        }
        if (Animator* panel = animator.Get()) {
            panel->SetTrigger("Open");
        }
        if (Button* collect = butCollect.Get()) {
            collect->RemoveAllListeners();
            collect->interactable = true;
            collect->AddListener(Bind(this, &BonusController::Collect));
        }
        return;
    }
    // No prize: the game ends once no pick is left (five opened, or every chest of a smaller
    // panel).
    const bool chestsLeft = totalOpen < kPicks && static_cast<size_t>(totalOpen) < itemBonus.size();
    if (phase_ == Phase::Picking && !chestsLeft) {
        PlayClip(1);
        Trigger(GetObject(), "Close");
        End(Coins());
    }
}

void BonusController::Collect() {
    if (phase_ != Phase::Prize) {
        return;  // a second press, or a press after the game ended
    }
    if (Button* collect = butCollect.Get()) {
        collect->interactable = false;
    }
    if (Animator* panel = animator.Get()) {
        panel->SetTrigger("Close");
    }
    Trigger(GetObject(), "Close");
    const std::optional<Coins> paid = payout_.Settle(SlotMachine::Instance);
    End(paid.value_or(Coins()));
}

void BonusController::End(Coins paid) {
    phase_ = Phase::Ended;
    for (const Ref<SceneObject>& chest : itemBonus) {
        if (SceneObject* c = chest.Get()) {
            if (Button* b = c->GetComponent<Button>()) {
                b->interactable = false;
            }
        }
    }
    SlotMachine* machine = SlotMachine::Instance;
    if (machine && machine->GetObject() && !machine->GetObject()->IsDestroying()) {
        machine->CloseBonus(TyleStyle::Bonus);
    }
    if (onClosed) {
        onClosed(paid);
    }
}

void BonusController::PlayClip(size_t index) const {
    if (index < clipTreasure.size() && clipTreasure[index]) {
        AudioSource::PlayClipAtPoint(clipTreasure[index], Vector3{}, 1.0f);
    }
}

SpritePtr BonusController::Symbol(size_t index) const {
    return index < bonus.size() ? bonus[index] : nullptr;
}

}  // namespace nl
