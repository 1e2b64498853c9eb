#pragma once

namespace nl {

// What one spin may show, drawn before the reels start, and the spin's counters of landed
// special symbols (they also pick the picture variant of the next special symbol shown).
struct OutcomeState {
    bool allowWin = false;       // false: no payline may pay
    bool allowWild = false;      // false: at most two wilds in the window
    bool allowScatter = false;   // false: at most one scatter (two with allow2Scatter)
    bool allow2Scatter = false;  // at most two scatters while allowScatter is false
    bool allowBonus = false;     // false: at most two bonus symbols
    bool allowOther = false;     // false: no booster symbol; true: at most one

    int sScatter = 0;
    int sWild = 0;
    int sOther = 0;
    int sBonus = 0;
};

}  // namespace nl
