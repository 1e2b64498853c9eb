#pragma once

#include <cstdint>
#include <string_view>

namespace nl {

// The kind of a symbol; a cell holds a symbol index, and the symbol's record carries its kind.
enum class SymbolKind : int32_t {
    Normal = 0,   // an ordinary paying symbol; the only kind drawn when outcome shaping replaces one
    Scatter = 1,  // counted anywhere in the window: returns the bet or awards free spins
    Wild = 2,     // stands in for any symbol on a payline; pays by pay row 0
    Bonus = 3,    // three or more open the pick bonus
    Other = 4,    // the booster symbol
    Hearts = 5,   // recorded by the machine but without behaviour; the data loader never assigns it
};

// The kind's name as written in code ("Normal", "Wild", ...); "Unknown" for a value outside the enum.
inline std::string_view SymbolKindName(SymbolKind style) {
    switch (style) {
        case SymbolKind::Normal:
            return "Normal";
        case SymbolKind::Scatter:
            return "Scatter";
        case SymbolKind::Wild:
            return "Wild";
        case SymbolKind::Bonus:
            return "Bonus";
        case SymbolKind::Other:
            return "Other";
        case SymbolKind::Hearts:
            return "Hearts";
    }
    return "Unknown";
}

}  // namespace nl
