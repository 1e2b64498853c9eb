#pragma once

#include "engine/SymbolSet.h"
#include "model/PayData.h"
#include "model/SymbolKind.h"
#include "platform/base/Random.h"

namespace nl::test {

// Symbol indices of the small test game: six normal symbols a1..a6 paying by table rows 1..6,
// then the wild, the scatter, the bonus and the booster symbol.
enum Sym { A1 = 0, A2, A3, A4, A5, A6, W, S, B, O };

inline SymbolSet MakeSymbols(bool tallWild = false) {
    SymbolSet set;
    for (size_t row = 1; row <= 6; ++row) {
        set.Add(SymbolKind::Normal, PayData::table[row]);
    }
    set.Add(SymbolKind::Wild, PayData::table[0], tallWild);
    set.Add(SymbolKind::Scatter, {});
    set.Add(SymbolKind::Bonus, {});
    set.Add(SymbolKind::Other, {});
    return set;
}

// Routes every random draw to a script for the life of the object.
class ScriptedDraws {
public:
    ScriptedDraws() { Random::SetSource(&random); }
    ~ScriptedDraws() { Random::SetSource(nullptr); }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;
    ScriptedRandom random;
};

}  // namespace nl::test
