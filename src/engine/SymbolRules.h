#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/SymbolSet.h"

namespace nl {

// A game's symbol table as one line of text, the form in which the game tells the game server
// the rules its spins are played under: one entry per symbol, comma-separated, each a kind
// letter (N normal, W wild, S scatter, B bonus, O booster, H hearts), for a normal symbol the pay
// row it pays by (none: it pays nothing) and "L" for a tall picture: "N1L,N2,W,S,B,O". The pays
// themselves are the pay table's rows, so the text cannot make a symbol pay what no row pays.
class SymbolRules {
public:
    static std::string Text(const SymbolSet& symbols);
    // Nothing for a text out of form, a row outside the pay table, or fewer than two symbols.
    static std::optional<SymbolSet> Parse(std::string_view text);
};

}  // namespace nl
