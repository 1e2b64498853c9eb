#pragma once

#include "engine/LineEvaluator.h"
#include "engine/SymbolSet.h"

namespace nl {

// The settlement of one stopped window as a value: what its lines pay, what the spin costs,
// what its scatters return or award, and how it is presented. Pure, like the evaluation it
// builds on; the machine applies the outcome to the balance and the scene.
class SpinSettlement {
public:
    // What was at stake on the spin.
    struct Stake {
        int lanes = 9;          // paylines played
        double bet = 1;         // line bet
        double totalBet = 9;    // bet x lanes
        bool freeSpin = false;  // a free spin is used up instead of charging the bet
        bool expanded = false;  // the free-spin symbol is expanded (keepCheck)
        int indexRandom = -1;   // the free-spin symbol
    };

    struct Outcome {
        LineEvaluator::Result evaluation;
        double charge = 0;         // the total bet, or nothing for a free spin
        double lineWin = 0;        // pay sum x line bet
        double scatterReturn = 0;  // the total bet handed back by exactly two scatters
        int freeSpinsAwarded = 0;  // three or more scatters
        double shownWin = 0;       // the spin's win as the win label shows it
        bool bigWin = false;       // the big-win panel may open (outside free spins)
        double handBackDelay = 0;  // seconds before auto-play goes on, when nothing else hands back
    };

    static Outcome Settle(const LineEvaluator::Window& window, const SymbolSet& symbols, const Stake& stake);
};

}  // namespace nl
