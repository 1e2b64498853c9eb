#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ColumnShaper.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace nl {

class RandomSource;
class SlotMachine;
class Tile;

// The spin cycle of a machine: the spin button held down for auto-play, auto-play and the
// hand-back to the next spin, the roll of the columns, each column's stop with its outcome
// shaping, and the expansion of the free-spin symbol before the window is settled (once per
// roll, and only the latest roll). Its routines run on the machine and end with it.
class SpinCycle {
public:
    using Action = std::function<void()>;

    explicit SpinCycle(SlotMachine& machine);
    SpinCycle(const SpinCycle&) = delete;
    SpinCycle& operator=(const SpinCycle&) = delete;

    // --- hold and auto-play
    // The spin button pressed: a spin, unless auto-play runs.
    void Press();
    // The spin button pressed (held two seconds it turns auto-play on) or released.
    void OnSpinPress(bool isDown);
    void ToggleAuto();
    // A second from now the next spin starts, if auto-play or free spins go on and nothing
    // else has started one.
    void AutoSpin();
    // The hand-back: after `seconds`, AutoSpin unless the pick bonus opens (`totalBonus`).
    void HandBackAfter(double seconds, int totalBonus);
    // The hand-back is `then`, after `seconds`.
    void HandBackThen(float seconds, Action then);
    void StopHandBack();
    bool HandBackPending() const { return !handBack_.IsNull(); }

    // --- the roll
    // Rolls every column; a roll still running is replaced.
    void Roll();
    // Column `column` has stopped on `tiles` (its window, top to bottom): the outcome shaping
    // sets its symbols; after the last column the expansion and the settlement follow.
    void ColumnStopped(int column, const std::array<Tile*, 3>& tiles);
    // The free-spin symbol expands over the columns that show it, then the roll settles.
    Routine Expand();
    // The window's cells of the last roll, column by column, as they stopped.
    std::vector<Ref<Tile>>& Stopped() { return stopped_; }
    // The last window was evaluated with the free-spin symbol expanded.
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool expanded) { expanded_ = expanded; }
    // A symbol in [0, n) for a rolling cell, from the spin's draws.
    int DrawCell(int n);
    // No highlight or chosen cell is left on the reels.
    void ClearChoice();
    // Everything pending is forgotten (the machine's routines were stopped).
    void Forget();

    // `callback` after `seconds`.
    static Routine DelayAction(float seconds, Action callback);
    // `callback1` while `count` is 2 or more (counted down every `seconds`), `callback2` once as
    // it reaches 1, `callback3` at 1; a column `col` whose anticipation is pending rolls longer.
    Routine RepeatAction(float seconds, int count, Action callback1, Action callback2, Action callback3,
                         int col);

private:
    // Tells the cells and the scene what a column stop did.
    class StopListener : public ColumnShaper::Listener {
    public:
        SpinCycle* cycle = nullptr;
        std::array<Ref<Tile>, 3> tiles;  // the window of the stopping column
        void OnCellSymbol(int row, int symbol) override;
        void OnScatterLanded(int landed) override;
        void OnAnticipation(int column) override;
    };

    // Stops the routine of `handle`, if any, and clears the handle.
    void StopHandle(RoutineHandle& handle);
    Routine WaitHolder();
    Routine AutoSpinDelay();
    Routine AutoSpinAfter(double seconds, int totalBonus);
    Routine HandBackRoutine(float seconds, Action then);
    // Settles the window of roll `roll` once, unless a later roll replaced it.
    void SettleRoll(uint64_t roll);

    SlotMachine& m_;
    ColumnShaper shaper_;
    StopListener stopListener_;
    RoutineHandle waitHolder_;
    RoutineHandle handBack_;
    std::vector<Ref<Tile>> stopped_;
    bool expanded_ = false;
    std::vector<bool> anticipationPending_;
    uint64_t roll_ = 0;                        // the latest roll
    bool rollSettled_ = false;                 // the latest roll's window has been settled
    std::vector<RoutineHandle> rollRoutines_;  // the columns of the latest roll
    RandomSource* presentation_ = nullptr;     // what drew before a column stop's draws
};

}  // namespace nl
