#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/SymbolKind.h"

namespace nl {

class SettingPay;

// The symbols of one game as the slot rules see them: the kind, the five pays and the tall flag
// of every symbol index, the special indices and the normal symbols in index order. Pure data,
// so the outcome shaping and the evaluation run without a scene (tests, the simulator).
class SymbolSet {
public:
    // Index of the last symbol of each special kind; -1 when the game has none.
    int wildIndex = -1;
    int scatterIndex = -1;
    int bonusIndex = -1;
    int otherIndex = -1;
    int heartsIndex = -1;

    void Clear();
    // Appends symbol Count(); a later symbol of a special kind takes over that kind's index.
    void Add(SymbolKind kind, const std::array<int32_t, 5>& pays, bool isLong = false);
    // The symbol list of a loaded game, in order.
    void Assign(const std::vector<SettingPay>& settingPays);

    int Count() const { return static_cast<int>(entries_.size()); }
    bool Valid(int symbol) const { return symbol >= 0 && symbol < Count(); }
    SymbolKind Kind(int symbol) const {
        return Valid(symbol) ? entries_[static_cast<size_t>(symbol)].kind : SymbolKind::Normal;
    }
    bool IsLong(int symbol) const { return Valid(symbol) && entries_[static_cast<size_t>(symbol)].isLong; }
    // Pay in line bets of a run of n (1..5) cells. A symbol index the game does not define, or a
    // run length outside 1..5, pays nothing, so a damaged window never reads past the list.
    int Pay(int symbol, int n) const;
    // The least run that pays (MinimumRun): 1 + the first paying position, 3 when none pays.
    int MinimumRun(int symbol) const;

    // Symbols of kind Normal, in index order: the only ones outcome shaping draws.
    const std::vector<int>& Normals() const { return normals_; }
    // A normal symbol drawn uniformly (one Random::Range draw); -1 when the game has none.
    int RandomNormal() const;

private:
    struct Entry {
        SymbolKind kind = SymbolKind::Normal;
        std::array<int32_t, 5> pays{};
        bool isLong = false;
    };
    std::vector<Entry> entries_;
    std::vector<int> normals_;
};

}  // namespace nl
