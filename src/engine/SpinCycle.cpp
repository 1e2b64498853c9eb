// The spin cycle: hold and auto-play, the hand-back, the roll, the column stops and the
// expansion of the free-spin symbol.
#include "engine/SpinCycle.h"

#include <algorithm>

#include "engine/Cues.h"
#include "engine/DrawsFrom.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "engine/WinPresenter.h"
#include "model/PayData.h"

namespace nl {

// Turns button presses, auto-play and hand-backs into spins, and carries a rolling spin to its
// settlement. Roll starts one timed routine per column. Each stop reaches ColumnStopped, where the
// shaper fixes the column's symbols through the listener, and the last column starts Expand, which
// ends in SettleRoll and the machine's FindMatch. The spinning, input and auto flags live on the
// machine, while the roll number kept here lets late routines recognise that their roll was
// replaced. Columns must stop in order from 0, because the stopped cells are stored by position.
SpinCycle::SpinCycle(SlotMachine& machine) : m_(machine) {
    // The listener keeps a raw pointer back to this cycle; copying is deleted, so no copy can end
    // up with a listener that points at another cycle.
    stopListener_.cycle = this;
}

// ---------------------------------------------------------------- hold and auto-play

void SpinCycle::StopHandle(RoutineHandle& handle) {
    if (!handle.IsNull()) {
        m_.StopRoutine(handle);
        handle = {};
    }
}

void SpinCycle::Press() {
    if (!m_.isAuto && m_.IsReady()) {
        m_.Spin();
    }
}

void SpinCycle::OnSpinPress(bool isDown) {
    // A new press restarts the two-second count. A release, or a press before the machine is
    // ready, cancels it.
    if (isDown && m_.IsReady()) {
        StopHandle(waitHolder_);
        waitHolder_ = m_.StartRoutine(WaitHolder());
    } else {
        StopHandle(waitHolder_);
    }
}

Routine SpinCycle::WaitHolder() {
    co_await Wait(2);
    // The handle is dropped as soon as the wait ends, so a button release from here on finds
    // nothing to stop.
    waitHolder_ = {};
    Button* spin = m_.hud.butSpin.Get();
    if (spin && spin->GetObject()->ActiveSelf()) {
        m_.hud.ShowSpinButtons(true);
        ToggleAuto();
        Cues::Play(m_.hud.clickSound);
    }
}

void SpinCycle::ToggleAuto() {
    if (!m_.IsReady()) {
        return;
    }
    // Turning auto-play on starts a spin only when input is open. During a running spin the flag
    // alone is enough, since AutoSpinDelay reads it when play is handed back.
    m_.isAuto = !m_.isAuto;
    if (!m_.isAuto) {
        // Free spins keep running on their own.
        if (m_.totalFreeSpins <= 0) {
            StopHandBack();
        }
        m_.hud.ShowSpinButtons(false);
    } else if (m_.isInput) {
        m_.Spin();
    }
}

void SpinCycle::AutoSpin() {
    // This routine is not kept in handBack_, so StopHandBack cannot cancel it; the conditions
    // tested after its wait decide whether a spin starts.
    m_.StartRoutine(AutoSpinDelay());
}

Routine SpinCycle::AutoSpinDelay() {
    co_await Wait(1);
    // Play may be held from outside the engine; the hook is asked again every 0.1 s, and an empty
    // hook holds nothing.
    while (m_.holdPlay && m_.holdPlay()) {
        co_await Wait(0.1);
    }
    // A spin started by hand meanwhile hands back itself once evaluated.
    if (!m_.inRisk && (m_.isAuto || m_.totalFreeSpins >= 1) && !m_.IsSpinning()) {
        m_.isInput = true;
        m_.Spin();
    }
}

void SpinCycle::HandBackAfter(double seconds, int totalBonus) {
    StopHandBack();
    handBack_ = m_.StartRoutine(AutoSpinAfter(seconds, totalBonus));
}

Routine SpinCycle::AutoSpinAfter(double seconds, int totalBonus) {
    // AutoSpin adds its own second: with `seconds` at 2 and no bonus, the next spin starts after
    // about 3 s at the earliest.
    co_await Wait(seconds);
    handBack_ = {};
    if (!m_.CheckBonus(totalBonus)) {
        AutoSpin();
    }
}

void SpinCycle::HandBackThen(float seconds, Action then) {
    StopHandBack();
    handBack_ = m_.StartRoutine(HandBackRoutine(seconds, std::move(then)));
}

Routine SpinCycle::HandBackRoutine(float seconds, Action then) {
    co_await Wait(seconds);
    // Cleared before `then` runs, because `then` may schedule another hand-back, and StopHandBack
    // would otherwise stop the routine that is still executing.
    handBack_ = {};
    if (then) {
        then();
    }
}

void SpinCycle::StopHandBack() {
    StopHandle(handBack_);
}

void SpinCycle::Forget() {
    handBack_ = {};
    waitHolder_ = {};
}

// ---------------------------------------------------------------- the roll

int SpinCycle::DrawCell(int n) {
    // Rolling cells and column stops draw from the same source, so adding or dropping a draw here
    // shifts the symbols that a given seed produces later.
    return m_.SpinSource().NextInt(0, n);
}

void SpinCycle::ClearChoice() {
    m_.Presenter().ClearHighlight();
    for (const auto& column : m_.columns) {
        if (ReelColumn* line = column.Get()) {
            for (const auto& cell : line->items) {
                if (Tile* tile = cell.Get()) {
                    tile->UnSetChoice();
                }
            }
        }
    }
}

Routine SpinCycle::DelayAction(float seconds, Action callback) {
    co_await Wait(seconds);
    if (callback) {
        callback();
    }
}

Routine SpinCycle::RepeatAction(float seconds, int count, Action callback1, Action callback2,
                                Action callback3, int col) {
    for (;;) {
        // Clearing the flag makes the extra length count once. A flagged column 3 gains 21 steps,
        // about 1.05 s at 0.05 s each. Callers without a column pass -1.
        if (col != -1 && count >= 2 && col >= 0 && static_cast<size_t>(col) < anticipationPending_.size() &&
            anticipationPending_[static_cast<size_t>(col)]) {
            count += 7 * col;
            anticipationPending_[static_cast<size_t>(col)] = false;
        }
        if (count >= 2) {
            if (callback1) {
                callback1();
            }
        } else if (callback3) {
            callback3();
        }
        count -= 1;
        if (count < 1) {
            co_return;
        }
        if (count == 1 && callback2) {
            callback2();
        }
        co_await Wait(seconds);
    }
}

void SpinCycle::Roll() {
    // A new roll replaces any still running: two rolls would stop each column twice and settle
    // the window twice.
    for (RoutineHandle& r : rollRoutines_) {
        StopHandle(r);
    }
    rollRoutines_.clear();
    // Expand is not among the stopped routines; one left over from an earlier roll is turned away
    // in SettleRoll by this number.
    ++roll_;
    rollSettled_ = false;
    m_.Presenter().NewRoll();
    m_.spinAwards_ = 0;
    anticipationPending_.assign(static_cast<size_t>(m_.totalLine), false);
    for (const auto& effect : m_.anticipationEffects) {
        if (SceneObject* o = effect.Get()) {
            o->SetActive(false);
        }
    }
    m_.spinning_ = true;
    for (int c = 0; c < m_.totalLine; ++c) {
        // Column c makes 7 + 5c rolling steps, then one stopping step: column 0 stops after about
        // 0.35 s and column 4 after about 1.35 s, unless anticipation lengthens the roll.
        rollRoutines_.push_back(m_.StartRoutine(RepeatAction(
            0.05f, 8 + 5 * c,
            [this, c] {
                if (ReelColumn* l = m_.columns[static_cast<size_t>(c)].Get()) {
                    l->RollCells(true);
                }
            },
            [this] { Cues::Play(m_.hud.stopSound); },
            [this, c] {
                if (ReelColumn* l = m_.columns[static_cast<size_t>(c)].Get()) {
                    l->RollCells(false);
                }
            },
            c)));
    }
    m_.isInput = false;
}

void SpinCycle::SettleRoll(uint64_t roll) {
    // Each roll settles once, and only the latest: a window is never settled twice.
    if (roll != roll_ || rollSettled_) {
        return;
    }
    rollSettled_ = true;
    m_.FindMatch(0, 2);
}

void SpinCycle::ColumnStopped(int column, const std::array<Tile*, 3>& tiles) {
    std::array<int, 3> cells{};
    for (size_t r = 0; r < 3; ++r) {
        cells[r] = tiles[r] ? tiles[r]->GetTileType() : -1;
    }
    // A stop may arrive without a Roll having sized the flags for the current number of columns.
    if (anticipationPending_.size() != static_cast<size_t>(m_.totalLine)) {
        anticipationPending_.assign(static_cast<size_t>(m_.totalLine), false);
    }
    // Set before the shaper runs, since OnCellSymbol writes the shaped symbols through these
    // tiles.
    stopListener_.tiles = {tiles[0], tiles[1], tiles[2]};
    {
        // The shaper draws from the spin's source within this scope. The previous source is
        // remembered so that the listener can switch back to it for sounds and effects, leaving
        // the spin's sequence untouched.
        DrawsFrom draws(&m_.SpinSource());
        presentation_ = draws.Previous();
        shaper_.Stop(column, cells, m_.Symbols(), m_.outcome, m_.SpinSymbol(), anticipationPending_,
                     &stopListener_);
    }
    SpinLedger::Phase("column-stop");
    if (column == 0) {
        stopped_.clear();
    }
    for (Tile* t : tiles) {
        stopped_.emplace_back(t);
    }
    if (column == m_.totalLine - 1) {
        m_.hud.StopRollSounds();
        m_.StartRoutine(Expand());
    }
}

Routine SpinCycle::Expand() {
    // Taken before the first wait, so that a roll started during the waits makes this number
    // stale.
    const uint64_t roll = roll_;
    expanded_ = false;
    co_await Wait(1);
    const int symbol = m_.SpinSymbol();
    // Expansion needs a symbol and a full window of five columns by three rows; otherwise the
    // window settles as it stopped.
    if (symbol == -1 || stopped_.size() < 15) {
        co_await Wait(0.25);
        SettleRoll(roll);
        co_return;
    }
    bool inColumn[5] = {false, false, false, false, false};
    int showing = 0;  // columns that show the symbol
    int scatters = 0;
    for (size_t i = 0; i < 15; ++i) {
        const Tile* t = stopped_[i].Get();
        const int s = t ? t->GetTileType() : -1;
        // Cells lie column by column, so index 7 is column 2, row 1. A column showing the symbol
        // twice still counts once.
        if (s == symbol && !inColumn[i / 3]) {
            inColumn[i / 3] = true;
            ++showing;
        }
        if (m_.scatterIndex >= 0 && s == m_.scatterIndex) {
            ++scatters;
        }
    }
    if (showing < m_.Symbols().MinimumRun(symbol)) {
        co_await Wait(0.25);
        SettleRoll(roll);
        co_return;
    }
    if (scatters >= 3) {
        // Three scatters beside the expanding symbol award spins now, and again in the
        // evaluation should three still show.
        m_.AwardFreeSpins(PayData::totalFreeSpins);
        co_await Wait(PayData::timeShowChoise);
    }
    // Set before settling, because the ledger copies this flag into the settled record.
    expanded_ = true;
    for (size_t c = 0; c < 5; ++c) {
        if (!inColumn[c]) {
            continue;
        }
        for (size_t r = 0; r < 3; ++r) {
            Tile* t = stopped_[c * 3 + r].Get();
            if (t && t->GetTileType() != symbol) {
                t->SetTileType(symbol);
                Cues::PlayAtCamera(m_.hud.soundRandom.size() > 1 ? m_.hud.soundRandom[1] : nullptr);
                co_await Wait(0.25);
            }
        }
    }
    co_await Wait(0.25);
    SettleRoll(roll);
}

// ---------------------------------------------------------------- what a column stop did

void SpinCycle::StopListener::OnCellSymbol(int row, int symbol) {
    if (row < 0 || row >= 3) {
        return;
    }
    if (Tile* tile = tiles[static_cast<size_t>(row)].Get()) {
        tile->SetTileType(symbol);
    }
}

void SpinCycle::StopListener::OnScatterLanded(int landed) {
    DrawsFrom presentation(cycle->presentation_);
    const auto& clips = cycle->m_.hud.soundScatter;
    if (clips.empty()) {
        return;
    }
    // A count beyond the list plays the last clip: with three clips, a count of 5 gives index 2.
    const int k = std::clamp(landed, 0, static_cast<int>(clips.size()) - 1);
    Cues::PlayAtCamera(clips[static_cast<size_t>(k)]);
}

void SpinCycle::StopListener::OnAnticipation(int column) {
    DrawsFrom presentation(cycle->presentation_);
    SlotMachine& m = cycle->m_;
    for (size_t l = 0; l < m.anticipationEffects.size(); ++l) {
        if (SceneObject* effect = m.anticipationEffects[l].Get()) {
            // A call for column 2 turns effect 2 off and effects 3 and up on, leaving 0 and 1 as
            // they are.
            if (static_cast<int>(l) == column) {
                effect->SetActive(false);
            } else if (static_cast<int>(l) > column) {
                effect->SetActive(true);
            }
        }
    }
    AudioSource* sound = m.hud.anticipationSound.Get();
    // The last column has nothing left to wait for, so it starts no sound.
    if (sound && !sound->IsPlaying() && column < m.totalLine - 1) {
        sound->Play();
    }
}

}  // namespace nl
