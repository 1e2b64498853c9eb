/*
 * Derives a spin's charge, win, awards and presentation from one evaluation of its window and the
 * stake, keeping nothing between calls.
 */
#include "engine/SpinSettlement.h"

#include "engine/WinRules.h"
#include "model/PayData.h"

namespace nl {

SpinSettlement::Outcome SpinSettlement::Settle(const LineEvaluator::Window& window, const SymbolSet& symbols,
                                               const Stake& stake) {
    Outcome o;
    LineEvaluator::Evaluate(window, symbols, stake.lanes, stake.expanded, stake.indexRandom, o.evaluation);
    const LineEvaluator::Result& ev = o.evaluation;
    o.charge = stake.freeSpin ? Coins() : stake.totalBet;
    o.lineWin = stake.bet * ev.paySum;
    o.shownWin = o.lineWin;
    if (ev.scatters == 2) {
        // With pay sum 5, bet 2 and total bet 18, the label shows 18 + 10 = 28.
        o.scatterReturn = stake.totalBet;
        o.shownWin = stake.totalBet + o.lineWin;
    } else if (ev.scatters >= 3) {
        o.freeSpinsAwarded = PayData::totalFreeSpins;
    }
    // Both rules read shownWin, so the scatter branch must come first.
    o.bigWin = WinRules::IsBigWin(ev.paySum, ev.jackpot, o.shownWin, stake.totalBet);
    o.handBackDelay = WinRules::HandBackDelay(ev.jackpot, !ev.wins.empty(), o.shownWin);
    return o;
}

}  // namespace nl
