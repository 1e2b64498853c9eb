#include "bonus/BonusController.h"

#include <string>

#include "bonus/CommittedPayout.h"
#include "engine/BetRules.h"
#include "engine/Cues.h"
#include "engine/GameRecall.h"
#include "engine/SlotMachine.h"
#include "model/BalanceStore.h"
#include "model/SymbolKind.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Bind.h"
#include "platform/core/Tween.h"

namespace nl {

BonusController* BonusController::Instance = nullptr;

namespace {

// A missing object or one without an Animator is passed over, so callers needn't check for either.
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

// The most a game can pay: the top tier on the largest total bet. A stored game asking for more
// (or for less than nothing) was not written by this game.
Coins MostPrize() {
    return BetRules::MostTotalBet() * 250;
}

// A stored game's bet, within what a bet can be.
Coins StoredBet(const nlohmann::json& record) {
    const Coins bet = Coins::Parse(record.value("bet", std::string("0"))).value_or(Coins());
    return bet.IsNegative() || bet > BetRules::MostTotalBet() ? Coins() : bet;
}

}  // namespace

void BonusController::OnCreate() {
    Instance = this;
    // A prize an older version kept under its own key: paid once, then gone.
    CommittedPayout(kPrizeKey, [] {
        return CommittedPayout::Range{Coins(), MostPrize()};
    }).Settle(SlotMachine::Instance);
    // A game an earlier scene or run left open: the panel shows, and opens it again once the
    // machine is built.
    if (!journal_.Pending().empty()) {
        Trigger(GetObject(), "Open");
    }
}

void BonusController::OnFirstActive() {
    if (!journal_.Pending().empty()) {
        StartRoutine(Resume());
    }
}

void BonusController::OnDestroy() {
    // Leaving the scene while the reward panel shows still pays the prize; a game left while
    // picking stays in the journal and opens again in the next game scene.
    if (phase_ == Phase::Prize) {
        journal_.Settle(entryId_, [this](Coins owed) { PayPrize(owed); });
    }
    if (Instance == this) {
        Instance = nullptr;
    }
}

Routine BonusController::Resume() {
    // The machine builds its grid when the pay table first becomes active, which may come later.
    for (;;) {
        SlotMachine* machine = SlotMachine::Instance;
        if (machine && !machine->columns.empty()) {
            break;
        }
        co_await NextFrame();
    }
    const std::vector<OutcomeJournal::Entry> open = journal_.Pending();
    if (open.empty() || IsOpen()) {
        co_return;
    }
    // One game runs at a time: any older one still open (none should be) is paid as it stands.
    for (size_t i = 0; i + 1 < open.size(); ++i) {
        journal_.Settle(open[i].id, [this](Coins owed) { PayPrize(owed); });
    }
    Reopen(open.back());
}

void BonusController::Reopen(const OutcomeJournal::Entry& entry) {
    SlotMachine* machine = SlotMachine::Instance;
    if (machine) {
        machine->inBonus = true;
        machine->Cycle().StopHandBack();
        Cues::Trigger(machine->hud.mainGame.Get(), Cues::kHide);
    }
    entryId_ = entry.id;
    bet_ = StoredBet(entry.record);
    phase_ = Phase::Picking;
    prize_ = Coins();
    ResetChests();
    Trigger(GetObject(), "Open");
    const nlohmann::json picks = entry.record.value("picks", nlohmann::json::array());
    for (const nlohmann::json& p : picks) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number_integer() || !p[1].is_number_integer()) {
            continue;
        }
        const int chest = p[0].get<int>();
        const int found = p[1].get<int>();
        if (chest < 0 || static_cast<size_t>(chest) >= itemBonus.size() || found < kMinor ||
            found > kNothing) {
            continue;
        }
        picks_.emplace_back(chest, found);
        ++totalOpen;
        if (found == kMinor) {
            ++minor;
        } else if (found == kMajor) {
            ++major;
        }
        if (SceneObject* c = itemBonus[static_cast<size_t>(chest)].Get()) {
            if (Button* b = c->GetComponent<Button>()) {
                b->interactable = false;
            }
        }
        ShowFound(static_cast<size_t>(chest), found, false);
    }
    if (Text* t = counter.Get()) {
        t->SetText(std::to_string(kPicks - totalOpen));
    }
    // The prize is what the stored picks won at the stored bet, as it was when they were made.
    if (entry.owed > Coins() && entry.owed <= MostPrize()) {
        prize_ = entry.owed;
        phase_ = Phase::Prize;
    } else if (PrizeOfPicks() > Coins()) {
        prize_ = PrizeOfPicks();
        phase_ = Phase::Prize;
    }
    CheckWin();
}

void BonusController::Won() {
    const SlotMachine* machine = SlotMachine::Instance;
    bet_ = machine ? machine->totalBet : Coins();
    picks_.clear();
    wonId_ = journal_.Draw(Record(), Coins()).id;
}

bool BonusController::UpdateData(int /*type*/) {
    // A game still open (one that never reached its end) is paid as it stands before a new one;
    // the one the spin has just won is the one that opens.
    std::optional<OutcomeJournal::Entry> won;
    for (const OutcomeJournal::Entry& open : journal_.Pending()) {
        if (open.id == wonId_) {
            won = open;
        } else {
            journal_.Settle(open.id, [this](Coins owed) { PayPrize(owed); });
        }
    }
    wonId_ = 0;
    phase_ = Phase::Picking;
    prize_ = Coins();
    ResetChests();
    if (won) {
        entryId_ = won->id;
        bet_ = StoredBet(won->record);
    } else {
        // Opened without a spin that won it (a test, a tool): stored before the panel shows.
        const SlotMachine* machine = SlotMachine::Instance;
        bet_ = machine ? machine->totalBet : Coins();
        entryId_ = journal_.Draw(Record(), Coins()).id;
    }
    Trigger(GetObject(), "Open");
    return true;
}

void BonusController::ResetChests() {
    if (Text* t = counter.Get()) {
        t->SetText(std::to_string(kPicks));
    }
    totalOpen = 0;
    minor = 0;
    major = 0;
    grand = 0;
    picks_.clear();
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
}

nlohmann::json BonusController::Record() const {
    nlohmann::json picks = nlohmann::json::array();
    for (const auto& [chest, found] : picks_) {
        picks.push_back({chest, found});
    }
    return {{"bet", bet_.ToString()}, {"picks", picks}};
}

Coins BonusController::PrizeOfPicks() const {
    int64_t multiplier = 0;
    if (minor >= 3) {
        multiplier = 10;
    } else if (major >= 3) {
        multiplier = 25;
    } else if (grand >= 3) {
        multiplier = 250;
    }
    return bet_ * multiplier;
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
    const float v = Random::Value();
    const int found = v >= 0.4f ? kNothing : (v <= 0.25f ? kMinor : kMajor);
    ++totalOpen;
    if (found == kMinor) {
        ++minor;
    } else if (found == kMajor) {
        ++major;
    }
    picks_.emplace_back(index, found);
    // The pick, and a prize it completes, are committed before the chest opens; later picks
    // keep the prize the game found first.
    const Coins won = phase_ == Phase::Picking ? PrizeOfPicks() : prize_;
    journal_.Update(entryId_, Record(), won);
    if (phase_ == Phase::Picking && won > Coins()) {
        prize_ = won;
        phase_ = Phase::Prize;
    }
    Trigger(ChestLid(chest), "Open");
    if (Text* t = counter.Get()) {
        t->SetText(std::to_string(kPicks - totalOpen));
    }
    PlayClip(found == kNothing ? 1 : 0);
    ShowFound(static_cast<size_t>(index), found, true);
    CheckWin();
}

void BonusController::ShowFound(size_t chest, int found, bool animate) {
    SceneObject* c = chest < itemBonus.size() ? itemBonus[chest].Get() : nullptr;
    if (!c) {
        return;
    }
    if (!animate) {
        Trigger(ChestLid(c), "Open");
    }
    if (found == kNothing) {
        return;
    }
    SceneObject* prize = PrizeImage(c);
    if (Image* image = prize ? prize->GetComponent<Image>() : nullptr) {
        image->sprite = Symbol(found == kMinor ? 0 : 1);
    }
    if (prize) {
        if (animate) {
            prize->localScale = {0, 0, 0};
            Tween::ScaleTo(prize, {1, 1, 1}, 0.5);
        } else {
            prize->localScale = {1, 1, 1};
        }
    }
}

void BonusController::CheckWin() {
    if (!IsOpen()) {
        return;
    }
    if (phase_ == Phase::Prize) {
        size_t picture = 0;
        if (minor >= 3) {
            picture = 0;
        } else if (major >= 3) {
            picture = 1;
        } else if (grand >= 3) {
            picture = 2;
        }
        if (Image* image = jackpot.Get()) {
            image->sprite = Symbol(picture);
            image->SetEnabled(true);
        }
        if (Text* title = rewardTitle.Get()) {
            title->SetText(winTitle);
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
        journal_.Show(entryId_);
        return;
    }
    // No prize: the game ends once no pick is left (five opened, or every chest of a smaller
    // panel).
    const bool chestsLeft = totalOpen < kPicks && static_cast<size_t>(totalOpen) < itemBonus.size();
    if (!chestsLeft) {
        PlayClip(1);
        // Said on the reward panel, which the player closes; the game itself is over now.
        if (!ShowNoPrize()) {
            Trigger(GetObject(), "Close");
        }
        journal_.Settle(entryId_, [this](Coins owed) { PayPrize(owed); });
        End(Coins());
    }
}

bool BonusController::ShowNoPrize() {
    Animator* panel = animator.Get();
    Button* button = butCollect.Get();
    if (!panel || !button) {
        return false;
    }
    if (Image* image = jackpot.Get()) {
        image->SetEnabled(false);
    }
    if (Text* title = rewardTitle.Get()) {
        title->SetText(noPrizeTitle);
    }
    if (Text* t = reward.Get()) {
        t->SetText(Format::Grouped(int64_t{0}));
    }
    panel->SetTrigger("Open");
    button->RemoveAllListeners();
    button->interactable = true;
    button->AddListener(Bind(this, &BonusController::Dismiss));
    return true;
}

void BonusController::Dismiss() {
    if (IsOpen()) {
        return;  // a new game runs: its panel is not this one's
    }
    if (Button* button = butCollect.Get()) {
        button->interactable = false;
    }
    if (Animator* panel = animator.Get()) {
        panel->SetTrigger("Close");
    }
    Trigger(GetObject(), "Close");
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
    const std::optional<Coins> paid = journal_.Settle(entryId_, [this](Coins owed) { PayPrize(owed); });
    End(paid.value_or(Coins()));
}

void BonusController::PayPrize(Coins owed) const {
    // The prize joins the record of the spin that opened the game, in the same commit.
    if (SlotMachine* machine = SlotMachine::Instance) {
        machine->PlusMoney(owed);
        machine->Ledger().PayBonus(owed, machine->Money());
    } else {
        // No game scene: straight into the stored balance.
        BalanceStore::Store(BalanceStore::Stored() + owed);
        GameRecall().PayBonus(owed, BalanceStore::Stored());
    }
}

void BonusController::End(Coins paid) {
    phase_ = Phase::Ended;
    entryId_ = 0;
    for (const Ref<SceneObject>& chest : itemBonus) {
        if (SceneObject* c = chest.Get()) {
            if (Button* b = c->GetComponent<Button>()) {
                b->interactable = false;
            }
        }
    }
    SlotMachine* machine = SlotMachine::Instance;
    if (machine && machine->GetObject() && !machine->GetObject()->IsDestroying()) {
        machine->CloseBonus(SymbolKind::Bonus);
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

// An index without a picture gives a null sprite instead of reading past the list.
SpritePtr BonusController::Symbol(size_t index) const {
    return index < bonus.size() ? bonus[index] : nullptr;
}

}  // namespace nl
