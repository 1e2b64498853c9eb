#pragma once

#include "engine/LineEvaluator.h"
#include "engine/SymbolSet.h"
#include "platform/base/Coins.h"

namespace nl {

// The settlement of one stopped window as a value: what its lines pay, what the spin costs,
// what its scatters return or award, and how it is presented. Pure, like the evaluation it
// builds on; the machine applies the outcome to the balance and the scene.
class SpinSettlement {
public:
    // What was at stake on the spin.
    struct Stake {
        int lanes = 9;          // paylines played
        Coins bet;              // line bet
        Coins totalBet;         // bet x lanes
        bool freeSpin = false;  // a free spin is used up instead of charging the bet
        bool expanded = false;  // the free-spin symbol is expanded (keepCheck)
        int indexRandom = -1;   // the free-spin symbol
    };

    struct Outcome {
        LineEvaluator::Result evaluation;
        Coins charge;              // the total bet, or nothing for a free spin
        Coins lineWin;             // pay sum x line bet
        Coins scatterReturn;       // the total bet handed back by exactly two scatters
        int freeSpinsAwarded = 0;  // three or more scatters
        Coins shownWin;            // the spin's win as the win label shows it
        bool bigWin = false;       // the big-win panel may open (outside free spins)
        double handBackDelay = 0;  // seconds before auto-play goes on, when nothing else hands back
    };

    static Outcome Settle(const LineEvaluator::Window& window, const SymbolSet& symbols, const Stake& stake);
};

}  // namespace nl
