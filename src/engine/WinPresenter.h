#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/LineEvaluator.h"
#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"

namespace nl {

class SlotMachine;

// How an evaluated spin is shown: the payline highlights, the scatter and bonus cells, the
// big-win panel, the pick-bonus trigger, the free-spin card and the booster. It sits beside the
// machine on the machine's object and keeps the state of what it shows (the listed wins, the
// highlights, the big-win count-up); its routines and tweens run on this component and end with
// its object.
class WinPresenter : public Component {
public:
    Ref<SlotMachine> machine;

    // Keeps the winning lines for the highlights: their paylines, symbols and lengths.
    void ListWins(const LineEvaluator::Result& evaluation);
    const std::vector<int>& WinningLines() const { return winningLines_; }
    const std::vector<int>& WinSymbols() const { return winSymbols_; }
    const std::vector<int>& WinCounts() const { return winCounts_; }
    // Lines are being highlighted (from StartLineHighlights to ClearHighlight), how many have
    // been drawn, and the copies of the line drawer the highlights of all lines made.
    bool Highlighting() const { return highlighting_; }
    int HighlightCount() const { return highlightCount_; }
    const std::vector<Ref<SceneObject>>& HighlightCopies() const { return highlightCopies_; }
    // The amount the big-win panel shows now (its count-up).
    double BigWinShown() const { return bigWinShown_; }
    // Stops the scatter highlight and the pick-bonus trigger still pending from an earlier spin.
    void StopTriggers();
    // A new roll: the wild's sound may play again.
    void NewRoll() { wildSounded_ = false; }
    // With the free-spin symbol expanded: every played line's cell of that symbol or a wild
    // lights up for the length of the highlights.
    void MarkExpanded(int baseX, int baseY, int wins);
    // The highlights of `wins` winning lines: all at once after a second, or, expanded, one line
    // after another.
    void StartLineHighlights(int wins);
    void StopLineHighlights();
    // The scatter cells light up a second after a free-spin award.
    void ShowScatters();
    // The booster's icon rises from its cell and its timer starts.
    void ShowBooster(const LineEvaluator::Result& evaluation);
    // The bonus cells and the pick bonus, for three or more bonus symbols.
    void StartBonusTrigger(int totalBonus);
    // The big-win panel (or the free-spin series total), then the hand-back.
    void StartBigWin(int totalBonus);
    // The fairy and the particle burst of a jackpot.
    void ShowJackpot();

    // Shows `amount` in the win label: a rise counts up with the balance (from a second on,
    // over three seconds), anything else shows at once.
    void ShowWinAmount(Coins amount);
    // The amount the win label shows now.
    double ShownWin() const { return shownWin_; }

    void DisplayHighlight(int baseX, int baseY, bool isSingle);
    void ClearHighlight();
    Routine FXRandom();
    Routine FXBooster(Ref<SceneObject> b);
    // "BOOSTER TIME REMAINING: m:ss" for the whole seconds of `seconds`.
    static std::string BoosterText(float seconds);

private:
    Routine LineHighlights(int wins);
    Routine BonusTrigger(int totalBonus);
    // `spinsBefore`: the machine's spins started when it was evaluated; a spin started since
    // takes play over, and the presentation hands nothing back.
    Routine BigWinPresentation(int totalBonus, uint64_t spinsBefore);
    // Lights the cells of the window that show `symbol` for `seconds`.
    void HighlightSymbol(int symbol, float seconds);

    RoutineHandle highlightRoutine_;
    RoutineHandle scatterRoutine_;
    RoutineHandle bonusTriggerRoutine_;
    std::vector<int> winningLines_;
    std::vector<int> winSymbols_;
    std::vector<int> winCounts_;
    bool highlighting_ = false;
    int highlightCount_ = 0;
    std::vector<Ref<SceneObject>> highlightCopies_;
    bool wildSounded_ = false;  // the wild's sound has played in this roll's highlights
    double bigWinShown_ = 0;
    double shownWin_ = 0;
    std::optional<Tween> winCount_;
};

}  // namespace nl
