/*
 * Runs the risk game, which stakes the machine's last win on the colour or suit of drawn cards.
 * BetPoker takes a bet, and InitPoker draws the card and journals its result before the Deal
 * routine turns it over. Deal then calls Win or Lose, and Close pays the result into the machine.
 * Entries still open are settled when the controller is created and when it is destroyed. allowBet
 * holds off new bets and dealing_ holds off Close while a card is on its way.
 */
#include "bonus/PokerController.h"

#include <cstdio>

#include "bonus/CommittedPayout.h"
#include "bonus/ItemPoker.h"
#include "engine/SlotMachine.h"
#include "model/BalanceStore.h"
#include "model/SymbolKind.h"
#include "platform/assets/Resources.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Tween.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"

namespace nl {

namespace {

constexpr double kStep = 0.5;  // seconds of each step of a deal

// Into the machine's balance, or the stored one while no machine is built yet.
void PayIn(Coins owed) {
    if (SlotMachine* m = SlotMachine::Instance) {
        m->PlusMoney(owed);
        return;
    }
    BalanceStore::Store(BalanceStore::Stored() + owed);
}

}  // namespace

void PokerController::OnCreate() {
    LoadPokers();
    // A card of an earlier run that ended before its game was closed (and one an older version
    // kept under its own key).
    CommittedPayout(kPotKey, &PokerController::PotRange).Settle(SlotMachine::Instance);
    SettleOpen();
}

void PokerController::SettleOpen() const {
    for (const OutcomeJournal::Entry& open : journal_.Pending()) {
        // Worked out afresh for each entry, since paying one changes the balance the next is
        // measured against.
        const CommittedPayout::Range range = PotRange();
        if (open.owed < range.least || open.owed > range.most) {
            // Not what a game could owe: settled without paying, its entry kept with the settled.
            std::fprintf(stderr, "risk: a stored game owing %s is more than a game can pay; not paid\n",
                         open.owed.ToString().c_str());
            journal_.Settle(open.id, [](Coins) {});
            continue;
        }
        journal_.Settle(open.id, PayIn);
    }
}

void PokerController::OnFirstActive() {
    cards.clear();
    points.clear();
    if (SceneObject* row = endPos.Get()) {
        for (size_t i = 0; i < row->ChildCount(); ++i) {
            points.emplace_back(row->Child(i));
        }
    }
}

void PokerController::OnAfterUpdate() {
    // The risk button takes a press only while the machine rests with a win to gamble.
    SlotMachine* m = SlotMachine::Instance;
    Button* risk = m ? m->hud.butRisk.Get() : nullptr;
    if (risk) {
        risk->interactable = m->isInput && !m->IsSpinning() && !m->isAuto && !m->inBonus && !m->inRisk &&
                             m->totalFreeSpins <= 0 && m->lastWin > Coins();
    }
    const SceneObject* shown = table.Get();
    if (shown && shown->ActiveInHierarchy()) {
        for (const auto& [label, amount] : {std::pair{stakeLabel, Stake()}, std::pair{potLabel, Pot()}}) {
            if (Text* t = label.Get()) {
                const std::string text = Format::Grouped(amount);
                if (t->text != text) {
                    t->SetText(text);
                }
            }
        }
    }
}

Coins PokerController::Stake() const {
    const SlotMachine* m = SlotMachine::Instance;
    return m ? m->lastWin : Coins();
}

Coins PokerController::Pot() const {
    return riskTimes > 0 && lastWin > Coins() ? lastWin : Coins();
}

void PokerController::OnDestroy() {
    // Leaving the scene with a game open settles it on the cards already drawn.
    SettleOpen();
}

void PokerController::LoadPokers() {
    pokers.clear();
    for (const SpritePtr& sprite : Resources::LoadAll(pokerPath)) {
        if (!sprite) {
            continue;
        }
        // The back of the cards is kept out of pokers, so it cannot be drawn as a face.
        if (sprite->name.find("FaceDown") != std::string::npos) {
            faceDown = sprite;
            continue;
        }
        Poker card;
        card.sprite = sprite;
        card.pokerType = Poker::SuitOf(sprite->name);
        pokers.push_back(std::move(card));
    }
}

// Gives the factor on the pot: 2 for the right colour, 4 for the right suit, 0 for a loss. "red"
// on a heart gives 2, "hearts" on a diamond 0. An unknown bet gives -1, which counts as neither
// win nor loss, so no result is stored for it.
int PokerController::Judge(const std::string& bet, PokerType type) {
    if (bet == "red") {
        return Poker::IsRed(type) ? 2 : 0;
    }
    if (bet == "black") {
        return Poker::IsRed(type) ? 0 : 2;
    }
    const struct {
        const char* name;
        PokerType type;
    } suits[] = {{"diamonds", PokerType::Diamonds},
                 {"hearts", PokerType::Hearts},
                 {"spade", PokerType::Spade},
                 {"clubs", PokerType::Clubs}};
    for (const auto& s : suits) {
        if (bet == s.name) {
            return type == s.type ? 4 : 0;
        }
    }
    return -1;
}

void PokerController::BetPoker(const std::string& type) {
    if (!allowBet || pokers.empty()) {
        return;
    }
    // Stays off until Deal has ended, so a second bet cannot start a card over the running one.
    allowBet = false;
    typeBet = type;
    InitPoker();
}

CommittedPayout::Range PokerController::PotRange() {
    const SlotMachine* m = SlotMachine::Instance;
    const Coins balance = m ? m->Money() : BalanceStore::Stored();
    int64_t most = 1;
    for (int card = 0; card < kMaxCards; ++card) {
        most *= 4;  // the best card pays four times
    }
    // The bound takes the stake to be no more than the balance, which limits both the loss and the
    // growth of the pot. With a balance of 100 and two cards it would run from -100 to 1600.
    return {-balance, balance * most};
}

// InitPoker has already counted the card, so a riskTimes of 1 means the base is the machine's win;
// later cards build on lastWin. A win of 100 doubled gives 200, and a right suit next gives 800.
Coins PokerController::PotAfter(int x) const {
    const SlotMachine* m = SlotMachine::Instance;
    const Coins base = riskTimes == 1 ? (m ? m->lastWin : Coins()) : lastWin;
    return base * x;
}

void PokerController::InitPoker() {
    if (pokers.empty()) {
        allowBet = true;
        return;
    }
    SceneObject* start = startPos.Get();
    curP = itemPoker.Instantiate(start);
    if (SceneObject* card = curP.Get()) {
        if (start) {
            card->SetWorldPosition(start->WorldPosition());
        }
        if (ItemPoker* item = card->GetComponent<ItemPoker>()) {
            item->UpdateData(faceDown);
        }
    }
    // The card is drawn and its result committed before it turns face up.
    const int face = Random::Range(0, static_cast<int>(pokers.size()));
    const int pays = Judge(typeBet, pokers[static_cast<size_t>(face)].pokerType);
    ++riskTimes;
    if (pays >= 0) {
        const SlotMachine* m = SlotMachine::Instance;
        // A loss owes the machine's win back, not the pot: with a win of 100 and a pot of 800,
        // owed is -100.
        const Coins owed = pays > 0 ? PotAfter(pays) : -(m ? m->lastWin : Coins());
        const nlohmann::json record = {{"bet", typeBet}, {"card", riskTimes}, {"face", face}, {"pays", pays}};
        // One entry serves the whole game: a second card replaces the 200 owed after the first
        // with 800, rather than adding to it. A new entry is drawn for the first card, or when the
        // update fails.
        if (entryId_ == 0 || !journal_.Update(entryId_, record, owed)) {
            entryId_ = journal_.Draw(record, owed).id;
        }
    }
    dealing_ = true;
    StartRoutine(Deal(face, pays));
}

Routine PokerController::Deal(int face, int pays) {
    // The reference is asked again after each wait, because the card may be gone by then.
    Ref<SceneObject> card = curP;
    // To the middle of the table, growing.
    if (SceneObject* c = card.Get()) {
        Tween::Move(c, GetObject()->WorldPosition(), kStep).SetEase(Ease::InSine);
        Tween::ScaleTo(c, {1.2f, 1.2f, 1}, kStep).SetEase(Ease::InSine);
    }
    co_await Wait(kStep);
    // Edge-on.
    if (SceneObject* c = card.Get()) {
        // Turned to 90 degrees the card shows no face, so its picture can change unseen.
        Vector3 angles = c->localEulerAngles;
        angles.y = 90;
        Tween::RotateTo(c, angles, kStep).SetEase(Ease::Linear);
    }
    co_await Wait(kStep);
    // Face up.
    journal_.Show(entryId_);
    if (SceneObject* c = card.Get()) {
        if (ItemPoker* item = c->GetComponent<ItemPoker>()) {
            item->UpdateData(pokers[static_cast<size_t>(face)].sprite);
        }
        Vector3 angles = c->localEulerAngles;
        angles.y = 0;
        Tween::RotateTo(c, angles, kStep).SetEase(Ease::Linear);
    }
    co_await Wait(kStep);
    // Into the row.
    FlipCompleted();
    if (SceneObject* c = card.Get()) {
        // FlipCompleted has just added this card, so its slot is the last one.
        const size_t slot = cards.empty() ? 0 : cards.size() - 1;
        if (slot < points.size()) {
            if (SceneObject* point = points[slot].Get()) {
                Tween::Move(c, point->WorldPosition(), kStep).SetEase(Ease::InSine);
            }
        }
        if (SceneObject* row = endPos.Get()) {
            Tween::ScaleTo(c, row->localScale, kStep).SetEase(Ease::InSine);
        }
    }
    co_await Wait(kStep);
    // Cleared before Win or Lose, because Close returns at once while a card is being dealt.
    dealing_ = false;
    if (pays > 0) {
        Win(pays);
    } else if (pays == 0) {
        Lose();
    }
    allowBet = true;
}

void PokerController::FlipCompleted() {
    // Runs before the new card is added, so that just the cards already in the row make room.
    MovePoker();
    cards.push_back(curP);
    if (cards.size() >= static_cast<size_t>(kMaxCards)) {
        if (SceneObject* oldest = cards.front().Get()) {
            if (Engine* engine = Engine::Current()) {
                engine->Destroy(oldest, 1);
            }
        }
        cards.erase(cards.begin());
    }
}

void PokerController::MovePoker() {
    if (cards.size() < 5) {
        return;
    }
    // With five cards, cards 1 to 4 slide to points 0 to 3; card 0 is not moved.
    for (size_t i = 0; i + 1 < cards.size(); ++i) {
        SceneObject* c = cards[i + 1].Get();
        SceneObject* point = i < points.size() ? points[i].Get() : nullptr;
        if (c && point) {
            Tween::Move(c, point->WorldPosition(), 1).SetEase(Ease::InOutQuad);
        }
    }
}

void PokerController::Win(int x) {
    lastWin = PotAfter(x);
    PlayClip(0);
    // The last card allowed ends the game and pays the pot without waiting for the player.
    if (riskTimes >= kMaxCards) {
        Close();
        riskTimes = 0;
    }
}

void PokerController::Lose() {
    const SlotMachine* m = SlotMachine::Instance;
    lastWin = -(m ? m->lastWin : Coins());
    PlayClip(1);
    Close();
}

void PokerController::Close() {
    SlotMachine* m = SlotMachine::Instance;
    if (dealing_ || !m || !m->inRisk) {
        return;
    }
    // The committed result is what pays; it equals the pot the cards built.
    const int64_t entry = entryId_;
    // Cleared so that the next game draws an entry of its own instead of updating this one.
    entryId_ = 0;
    // Settle pays through the callback; lastWin is added directly just when it reports false, so
    // the result is not paid twice.
    if (!journal_.Settle(entry, [m](Coins owed) { m->PlusMoney(owed); })) {
        m->PlusMoney(lastWin);
    }
    const Coins shown = lastWin > Coins() ? lastWin : Coins();
    m->ShowWin(shown, shown);
    if (SceneObject* t = table.Get()) {
        if (Animator* a = t->GetComponent<Animator>()) {
            a->SetTrigger("Hide");
        }
    }
    m->CloseBonus(SymbolKind::Wild);
    lastWin = Coins();
    riskTimes = 0;
}

void PokerController::ResetTimes() {
    if (riskTimes >= kMaxCards) {
        Close();
        riskTimes = 0;
    }
}

// Win plays clip 0 and Lose clip 1; a missing clip is silent.
void PokerController::PlayClip(size_t index) const {
    if (index < audioClips.size() && audioClips[index]) {
        AudioSource::PlayClipAtPoint(audioClips[index], Vector3{}, 1.0f);
    }
}

}  // namespace nl
