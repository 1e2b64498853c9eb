/*
 * Turns the outcome of a spin into what the player sees and hears: lit cells, payline drawings,
 * the counting win label, the big win panel, the booster clock and the card of a free series.
 * ListWins has to come before StartLineHighlights, since DisplayHighlight steps through the lists
 * it fills and draws nothing while they are empty. The longer routines fetch the machine again
 * after their waits, because it may be gone by then. The bonus, big win and free series routines
 * also decide when play goes on, through the machine's Cycle().
 */
#include "engine/WinPresenter.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "content/PayTable.h"
#include "effects/Floating.h"
#include "engine/BetRules.h"
#include "engine/Cues.h"
#include "engine/HighlightLine.h"
#include "engine/SlotMachine.h"
#include "engine/SpinCycle.h"
#include "engine/Tile.h"
#include "engine/WinRules.h"
#include "model/PayData.h"
#include "platform/base/Format.h"
#include "platform/core/Engine.h"
#include "platform/core/Tween.h"
#include "platform/ui/Image.h"

namespace nl {
namespace {

// The cell of payline `line` in window column c.
Tile* LineCell(const SlotMachine& m, int baseX, int baseY, int line, int c) {
    const int row = PayData::line[static_cast<size_t>(line)][static_cast<size_t>(c)];
    return ReelGrid::Cell(m.columns, baseX, baseY, c, row);
}

}  // namespace

// The three lists run in parallel: position i holds the line, the symbol and the run length of the
// same win, so they must be cleared and filled together.
void WinPresenter::ListWins(const LineEvaluator::Result& evaluation) {
    winningLines_.clear();
    winSymbols_.clear();
    winCounts_.clear();
    for (const auto& win : evaluation.wins) {
        winningLines_.push_back(win.line);
        winSymbols_.push_back(win.symbol);
        winCounts_.push_back(win.count);
    }
}

void WinPresenter::MarkExpanded(int baseX, int baseY, int wins) {
    const SlotMachine& m = *machine;
    // Built from the same half second and wins + 1 that StartLineHighlights gives to RepeatAction,
    // so the cells stay lit while the lines take turns: three wins give 2 seconds.
    const float t = 0.5f * static_cast<float>(wins + 1);
    // The clamp keeps L inside the payline table whatever the lane count says. A cell crossed by
    // several lines is lit again for each, which just restarts its time.
    const int played = std::clamp(m.lanes, 0, BetRules::Paylines());
    for (int L = 0; L < played; ++L) {
        for (int c = 0; c < 5; ++c) {
            Tile* cell = LineCell(m, baseX, baseY, L, c);
            if (cell && (cell->GetTileType() == m.indexRandom || cell->GetTileType() == m.wildIndex)) {
                cell->ShowChoice(t);
            }
        }
    }
}

// Shows the listed wins in one of two ways: all lines together after a normal spin, or one line at
// a time when the cycle is expanded. An earlier routine is stopped first, because two of them
// would both advance highlightCount_ and skip lines.
void WinPresenter::StartLineHighlights(int wins) {
    SlotMachine& m = *machine;
    highlighting_ = true;
    StopLineHighlights();
    if (!m.Cycle().Expanded()) {
        highlightRoutine_ = StartRoutine(LineHighlights(wins));
    } else {
        highlightRoutine_ = StartRoutine(m.Cycle().RepeatAction(
            0.5f, wins + 1, [this] { DisplayHighlight(0, 2, true); }, nullptr, [this] { ClearHighlight(); },
            -1));
    }
}

void WinPresenter::StopLineHighlights() {
    if (!highlightRoutine_.IsNull()) {
        StopRoutine(highlightRoutine_);
        highlightRoutine_ = {};
    }
}

Routine WinPresenter::LineHighlights(int wins) {
    co_await Wait(1);
    // There is no wait between the calls, so the lines appear together; each call moves
    // highlightCount_ on to the next win.
    for (int i = 0; i < wins; ++i) {
        DisplayHighlight(0, 2, false);
    }
    if (SlotMachine* m = machine.Get()) {
        Cues::Play(m->hud.cashSound);
    }
    // The same time that DisplayHighlight gives the cells, so the drawn lines go as the cells
    // return to their still pictures.
    co_await Wait(PayData::timeShowChoise);
    ClearHighlight();
}

void WinPresenter::HighlightSymbol(int symbol, float seconds) {
    const SlotMachine* m = machine.Get();
    // A special index is -1 in a game without that symbol, so asking for it lights nothing.
    if (!m || symbol < 0) {
        return;
    }
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            Tile* cell = ReelGrid::Cell(m->columns, 0, 2, c, r);
            if (cell && cell->GetTileType() == symbol) {
                cell->ShowChoice(seconds);
            }
        }
    }
}

void WinPresenter::ShowScatters() {
    if (!scatterRoutine_.IsNull()) {
        StopRoutine(scatterRoutine_);
        scatterRoutine_ = {};
    }
    // The scatter index is read when the second is over, not when the call is made, and a machine
    // that has gone by then is skipped.
    scatterRoutine_ = StartRoutine(SpinCycle::DelayAction(1, [this] {
        if (const SlotMachine* sm = machine.Get()) {
            HighlightSymbol(sm->scatterIndex, PayData::timeShowChoise);
        }
    }));
}

void WinPresenter::ShowBooster(const LineEvaluator::Result& evaluation) {
    SlotMachine& m = *machine;
    PayTable* p = m.Pays();
    if (!p) {
        return;
    }
    for (const SettingBonus& entry : p->settingBonus) {
        SceneObject* booster = entry.bonusObj.Get();
        if (entry.tyleStyle != SymbolKind::Other || !booster) {
            continue;
        }
        SceneObject* icon = booster->Child(0);
        // The points are numbered five to a row, starting with row 2: row 2, column 3 is point 3,
        // and row 0, column 3 is point 13.
        const int point = (2 - evaluation.otherRow) * 5 + evaluation.otherColumn;
        SceneObject* place = Cues::ChildOf(m.hud.listPoint, static_cast<size_t>(point));
        if (icon && place) {
            icon->SetWorldPosition(place->WorldPosition());
        }
        // Handed over as a Ref, not as the raw pointer, since the routine runs on for many seconds
        // and has to notice when the booster object is gone.
        StartRoutine(FXBooster(entry.bonusObj));
        Cues::PlayAtCamera(m.SoundBonus(SymbolKind::Other));
    }
}

void WinPresenter::StopTriggers() {
    StopRoutine(scatterRoutine_);
    scatterRoutine_ = {};
    StopRoutine(bonusTriggerRoutine_);
    bonusTriggerRoutine_ = {};
}

void WinPresenter::StartBonusTrigger(int totalBonus) {
    if (!bonusTriggerRoutine_.IsNull()) {
        StopRoutine(bonusTriggerRoutine_);
        bonusTriggerRoutine_ = {};
    }
    bonusTriggerRoutine_ = StartRoutine(BonusTrigger(totalBonus));
}

// Lights the bonus symbols one second after the call and opens the bonus two seconds later. Fewer
// than three bonus symbols trigger nothing.
Routine WinPresenter::BonusTrigger(int totalBonus) {
    co_await Wait(1);
    SlotMachine* m = machine.Get();
    if (!m || totalBonus < 3) {
        co_return;
    }
    HighlightSymbol(m->bonusIndex, PayData::timeShowChoise);
    Cues::PlayAtCamera(m->SoundBonus(SymbolKind::Bonus));
    // Set before the wait, so the spin button is already locked while the bonus symbols are being
    // shown.
    m->inBonus = true;
    co_await Wait(2);
    if (!(m = machine.Get())) {
        co_return;
    }
    if (m->FindBonus(SymbolKind::Bonus)) {
        // A pending hand-back is stopped before the main game hides, or play could go on behind
        // the open bonus.
        m->Cycle().StopHandBack();
        Cues::Trigger(m->hud.mainGame.Get(), Cues::kHide);
        if (m->openPickBonus) {
            m->openPickBonus();
        }
        // Kept while the bonus is open (the main game is still hiding): its CloseBonus
        // clears it.
        co_return;
    }
    // With no bonus game to open, the spin button would otherwise stay locked for good.
    m->inBonus = false;
}

void WinPresenter::StartBigWin(int totalBonus) {
    // The number of spins started is taken now and compared after the first second and again when
    // the count ends. A different number means that a newer spin has taken over, and this
    // presentation must not hand play back.
    StartRoutine(BigWinPresentation(totalBonus, machine ? machine->SpinsStarted() : 0));
}

Routine WinPresenter::BigWinPresentation(int totalBonus, uint64_t spinsBefore) {
    co_await Wait(1);
    SlotMachine* m = machine.Get();
    if (!m || m->SpinsStarted() != spinsBefore) {
        co_return;
    }
    // A single win and the sum of a free series share this panel: a last win of 200 and a free
    // total of 800 count up to 1000.
    const Coins total = m->lastWin + m->totalFreeWin;
    const int tier = WinRules::SoundTier(total);
    const double amount = total.ToDouble();  // the count-up is a view
    SceneObject* panel = m->hud.bigWinAnim.Get();
    // The cast turns a negative tier into a huge number, so one comparison rejects tiers on both
    // sides of the clip list; the speaker then keeps the clip it has.
    if (static_cast<size_t>(tier) < m->hud.bigWinClips.size() && panel) {
        if (SceneObject* speaker = panel->Child(2)) {
            if (AudioSource* source = speaker->GetComponent<AudioSource>()) {
                source->clip = m->hud.bigWinClips[static_cast<size_t>(tier)];
            }
        }
    }
    // The count runs from the moment the panel shows (a second held at 0 would read as a win
    // of nothing while WIN shows the amount) and ends when it always did, five seconds on.
    bigWinShown_ = 0;
    Cues::SetLabel(m->hud.bigWinLabel, Format::Grouped(0.0));
    Cues::Trigger(panel, Cues::kOpen);
    Tween::Value(this, bigWinShown_, amount, 5,
                 [this](double v) {
                     if (SlotMachine* sm = machine.Get()) {
                         bigWinShown_ = v;
                         Cues::SetLabel(sm->hud.bigWinLabel, Format::Grouped(v));
                     }
                 })
        .SetDelay(0)
        .OnComplete([this, totalBonus, spinsBefore] {
            SlotMachine* sm = machine.Get();
            if (!sm) {
                return;
            }
            if (sm->SpinsStarted() != spinsBefore) {
                // A spin started meanwhile: it hands play back itself, and a second hand-back
                // would start a spin in the middle of whatever it began (a new series' card
                // still drawing its symbol). The panel closes as play goes on.
                Cues::Trigger(sm->hud.bigWinAnim.Get(), Cues::kClose);
                return;
            }
            // The free total has been shown and is cleared before play goes on, or the next big
            // win would add it again.
            sm->totalFreeWin = Coins();
            sm->showTotalWin = false;
            sm->Cycle().HandBackThen(1, [sm, totalBonus] {
                // The panel has shown its amount; it closes as play goes on.
                Cues::Trigger(sm->hud.bigWinAnim.Get(), Cues::kClose);
                // The bonus gets the first chance: the next automatic spin starts here only when
                // CheckBonus returns false.
                if (!sm->CheckBonus(totalBonus)) {
                    sm->Cycle().AutoSpin();
                }
            });
        });
}

void WinPresenter::ShowJackpot() {
    SlotMachine& m = *machine;
    if (m.jackpotFairy) {
        m.jackpotFairy();
    }
    SceneObject* effect = m.hud.effectWin.empty() ? nullptr : m.hud.effectWin[0].Get();
    if (effect && m.jackpotBurst) {
        const float duration = 2 * PayData::timeShowChoise;
        // The last argument grows with the duration, 25 for each second: an effect of 6 seconds
        // gets 150.
        m.jackpotBurst(*effect, duration, static_cast<int>(duration * 25));
    }
}

void WinPresenter::ShowWinAmount(Coins exact) {
    // The running count is ended first, or two tweens would write different amounts to the same
    // label.
    if (winCount_) {
        winCount_->Kill();
        winCount_.reset();
    }
    SlotMachine* m = machine.Get();
    if (!m) {
        return;
    }
    // The count-up is a view of the exact amount.
    const double amount = exact.ToDouble();
    // An equal or lower amount is shown at once and only a rise is counted. Because shownWin_
    // follows each step, a count from 100 to 200 that is interrupted at 180 by a new amount of 250
    // goes on from 180.
    if (!(amount > shownWin_)) {
        shownWin_ = amount;
        Cues::SetLabel(m->hud.winLabel, Format::Grouped(exact));
        return;
    }
    // The same timing and ease as the balance's count-up, so both land together.
    Cues::SetLabel(m->hud.winLabel, Format::Grouped(shownWin_));
    winCount_ = Tween::Value(this, shownWin_, amount, 3, [this](double v) {
                    shownWin_ = v;
                    if (SlotMachine* sm = machine.Get()) {
                        Cues::SetLabel(sm->hud.winLabel, Format::Grouped(v));
                    }
                }).SetDelay(1);
}

void WinPresenter::DisplayHighlight(int baseX, int baseY, bool isSingle) {
    SlotMachine& m = *machine;
    if (!highlighting_ || winningLines_.empty()) {
        return;
    }
    // The remainder wraps around the list: with three wins, a count of 3 shows the first line
    // again, so more steps than wins are allowed.
    const size_t i = static_cast<size_t>(highlightCount_) % winningLines_.size();
    const int L = winningLines_[i];
    const int sym = winSymbols_[i];
    const int n = winCounts_[i];
    if (L < 0 || L >= BetRules::Paylines()) {
        return;
    }
    std::vector<Vector3> points(5);
    for (int c = 0; c < 5; ++c) {
        const Tile* cell = LineCell(m, baseX, baseY, L, c);
        points[static_cast<size_t>(c)] = cell ? cell->GetObject()->WorldPosition() : Vector3{};
    }
    const PayTable* p = m.Pays();
    // A single line reuses the one shared drawer, so the next line replaces it. Lines shown
    // together each need a drawer of their own and are drawn by copies.
    if (isSingle) {
        if (HighlightLine* drawer = m.hud.highlightLine.Get()) {
            drawer->SetVisible(true);
            drawer->path = std::move(points);
            drawer->DrawLines();
        }
        AudioClipPtr sound;
        if (p && sym >= 0 && static_cast<size_t>(sym) < p->settingPays.size()) {
            sound = p->settingPays[static_cast<size_t>(sym)].soundCash;
        }
        if (sound) {
            // A long sound would drown the next lines: it plays for the first line only.
            if (i == 0 || sound->length <= 2.0) {
                Cues::PlayAtCamera(sound);
            }
        } else {
            Cues::Play(m.hud.cashSound);
        }
    } else {
        HighlightLine* original = m.hud.highlightLine.Get();
        // The copies go under the parent of the original and are remembered in highlightCopies_,
        // from which ClearHighlight destroys them.
        SceneObject* parent = original ? original->GetObject()->Parent() : nullptr;
        if (SceneObject* copy = m.hud.highlightLineRecipe.Instantiate(parent)) {
            copy->SetActive(true);
            highlightCopies_.emplace_back(copy);
            if (HighlightLine* drawer = copy->GetComponent<HighlightLine>()) {
                drawer->path = std::move(points);
                drawer->DrawLines();
            }
        }
        // The line is drawn through all five columns, but only the cells of the run light up: a
        // run of 3 lights columns 0 to 2.
        for (int c = 0; c < n && c < 5; ++c) {
            Tile* cell = LineCell(m, baseX, baseY, L, c);
            if (!cell) {
                continue;
            }
            // The flag keeps several lines through wilds from playing the wild sound on top of
            // each other.
            if (!wildSounded_ && m.wildIndex >= 0 && cell->GetTileType() == m.wildIndex) {
                Cues::PlayAtCamera(m.SoundBonus(SymbolKind::Wild));
                wildSounded_ = true;
            }
            cell->ShowChoice(PayData::timeShowChoise);
        }
    }
    ++highlightCount_;
}

void WinPresenter::ClearHighlight() {
    SlotMachine* m = machine.Get();
    if (!m) {
        return;
    }
    // From here on DisplayHighlight does nothing until StartLineHighlights sets the flag again,
    // and the count of 0 makes that next round begin with the first win.
    highlighting_ = false;
    highlightCount_ = 0;
    if (HighlightLine* drawer = m->hud.highlightLine.Get()) {
        drawer->SetVisible(false);
    }
    for (const auto& copy : highlightCopies_) {
        // A copy that has already gone with its parent reads as null and is skipped.
        if (SceneObject* o = copy.Get()) {
            Destroy(o);
        }
    }
    highlightCopies_.clear();
}

// Plays the card of a free series. Spins added to a running series take the short way, about four
// seconds, and leave its symbol alone; a new series also rolls through symbols until it rests on
// its own. Both ways end by showing the free spins, closing the card state and calling AutoSpin,
// in that order.
Routine WinPresenter::FXRandom() {
    SlotMachine* m = machine.Get();
    if (!m) {
        co_return;
    }
    Cues::PlayAtCamera(m->SoundBonus(SymbolKind::Scatter));
    SceneObject* card = Cues::ChildOf(m->hud.cardRandom, 0);
    if (card) {
        if (m->hud.spritesRandom.size() >= 3) {
            if (Image* face = card->GetComponent<Image>()) {
                // A total above the standard number of free spins means that spins were added, and
                // that case gets the second picture. The same comparison chooses the way taken
                // below.
                face->sprite = m->totalFreeSpins <= PayData::totalFreeSpins ? m->hud.spritesRandom[0]
                                                                            : m->hud.spritesRandom[1];
            }
        }
        card->SetActive(true);
        Cues::Trigger(card, Cues::kOpen);
    }
    co_await Wait(1);
    if (!(m = machine.Get())) {
        co_return;
    }
    const bool added = m->totalFreeSpins > PayData::totalFreeSpins;
    co_await Wait(2);
    if (!(m = machine.Get())) {
        co_return;
    }
    card = Cues::ChildOf(m->hud.cardRandom, 0);
    if (added) {
        // Spins were added to a running series: its symbol stays.
        Cues::Trigger(card, Cues::kClose);
        co_await Wait(1);
        if (!(m = machine.Get())) {
            co_return;
        }
        if ((card = Cues::ChildOf(m->hud.cardRandom, 0))) {
            card->SetActive(false);
        }
        m->DisplayFreeSpins(true);
        m->EndSeriesCard();
        m->Cycle().AutoSpin();
        co_return;
    }
    Cues::Trigger(card, Cues::kClose);
    SceneObject* symbolCard = Cues::ChildOf(m->hud.cardRandom, 1);
    if (symbolCard) {
        if (Floating* floating = symbolCard->GetComponent<Floating>()) {
            // Floating is off until the card has reached its resting place, so that it and the
            // move do not both set the position.
            floating->SetEnabled(false);
        }
        symbolCard->localPosition = {0, 0, 0};
        Cues::Trigger(symbolCard, Cues::kOpen);
    }
    // The symbol was drawn and committed when the series was settled; the card ends on it.
    const int awarded = m->TakeAwardedSymbol();
    // Counts 3, 2.75 and so on down to 0, which is 13 pictures in 3.25 seconds. Quarters are exact
    // in binary, so the last pass has t at exactly 0, the one value below 0.25, and shows the
    // awarded symbol. Without an award, the last random symbol stays.
    for (float t = 3; t >= 0; t -= 0.25f) {
        m->indexRandom = t < 0.25f && awarded >= 0 ? awarded : m->Symbols().RandomNormal();
        Cues::PlayAtCamera(m->hud.soundRandom.empty() ? nullptr : m->hud.soundRandom[0]);
        if ((symbolCard = Cues::ChildOf(m->hud.cardRandom, 1))) {
            if (Image* face = symbolCard->GetComponent<Image>()) {
                face->sprite = m->Grid().Avatar(m->indexRandom);
            }
        }
        co_await Wait(0.25);
        if (!(m = machine.Get())) {
            co_return;
        }
    }
    symbolCard = Cues::ChildOf(m->hud.cardRandom, 1);
    SceneObject* rest = Cues::ChildOf(m->hud.cardRandom, 2);
    if (symbolCard && rest) {
        // The move takes two seconds, and the waits below add up to three, so it is over before
        // Floating is switched on again.
        Tween::Move(symbolCard, rest->WorldPosition(), 2).SetEase(Ease::InSine);
    }
    co_await Wait(1);
    if (!(m = machine.Get())) {
        co_return;
    }
    if ((card = Cues::ChildOf(m->hud.cardRandom, 0))) {
        card->SetActive(false);
    }
    co_await Wait(2);
    if (!(m = machine.Get())) {
        co_return;
    }
    if ((symbolCard = Cues::ChildOf(m->hud.cardRandom, 1))) {
        if (Floating* floating = symbolCard->GetComponent<Floating>()) {
            floating->SetEnabled(true);
        }
    }
    m->DisplayFreeSpins(true);
    m->EndSeriesCard();
    m->Cycle().AutoSpin();
}

// Fractions of a second are cut off and the seconds keep two digits: 118 reads 1:58 and 65.9 reads
// 1:05.
std::string WinPresenter::BoosterText(float seconds) {
    const int whole = static_cast<int>(seconds);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "BOOSTER TIME REMAINING: %d:%02d", whole / 60, whole % 60);
    return buffer;
}

// Runs the booster clock on the machine's timeCounter. The children of the booster object have
// fixed places: the icon is 0, the panel with the timer text is 1, and the spot the icon flies to
// is 2.
Routine WinPresenter::FXBooster(Ref<SceneObject> b) {
    SlotMachine* m = machine.Get();
    if (!m) {
        co_return;
    }
    m->timeCounter = 120;
    Cues::Trigger(b ? b->Child(0) : nullptr, Cues::kOpen);
    co_await Wait(2);
    co_await Wait(1);
    SceneObject* booster = b.Get();
    SceneObject* icon = booster ? booster->Child(0) : nullptr;
    SceneObject* panel = booster ? booster->Child(1) : nullptr;
    SceneObject* target = booster ? booster->Child(2) : nullptr;
    if (icon && target) {
        Tween::Move(icon, target->WorldPosition(), 1).SetEase(Ease::InSine);
    }
    Cues::Trigger(icon, Cues::kClose);
    Cues::Trigger(panel, Cues::kOpen);
    Ref<Text> timer = panel ? panel->GetComponentInChildren<Text>(true) : nullptr;
    if (!(m = machine.Get())) {
        co_return;
    }
    // Two of the opening seconds are taken off the 120, so the first text shown is 1:58.
    m->timeCounter -= 2;
    for (;;) {
        if (!(m = machine.Get())) {
            co_return;
        }
        // Zero is still shown for a second as 0:00; the panel closes on the pass after it. The
        // panel is looked up again through the Ref, since the booster may have gone during the
        // countdown.
        if (m->timeCounter < 0) {
            Cues::Trigger(b ? b->Child(1) : nullptr, Cues::kClose);
            co_return;
        }
        Cues::SetLabel(timer, BoosterText(m->timeCounter));
        m->timeCounter -= 1;
        co_await Wait(1);
    }
}

}  // namespace nl
