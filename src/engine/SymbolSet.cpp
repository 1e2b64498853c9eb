/*
 * Builds the symbol table and answers pay lookups and random draws from it. Assign clears it and
 * refills it through Add, which gives a symbol the next free index and keeps normals_ and the
 * special indices in step with entries_.
 */
#include "engine/SymbolSet.h"

#include "model/SettingPay.h"
#include "platform/base/Random.h"

namespace nl {

void SymbolSet::Clear() {
    entries_.clear();
    normals_.clear();
    wildIndex = scatterIndex = bonusIndex = otherIndex = heartsIndex = -1;
}

void SymbolSet::Add(SymbolKind kind, const std::array<int32_t, 5>& pays, bool isLong) {
    const int index = Count();
    entries_.push_back(Entry{kind, pays, isLong});
    switch (kind) {
        case SymbolKind::Normal:
            normals_.push_back(index);
            break;
        case SymbolKind::Scatter:
            scatterIndex = index;
            break;
        case SymbolKind::Wild:
            wildIndex = index;
            break;
        case SymbolKind::Bonus:
            bonusIndex = index;
            break;
        case SymbolKind::Other:
            otherIndex = index;
            break;
        case SymbolKind::Hearts:
            heartsIndex = index;
            break;
    }
}

void SymbolSet::Assign(const std::vector<SettingPay>& settingPays) {
    Clear();
    entries_.reserve(settingPays.size());
    for (const SettingPay& sp : settingPays) {
        Add(sp.tyleStyle, sp.tylePay, sp.isLong);
    }
}

int SymbolSet::Pay(int symbol, int n) const {
    if (!Valid(symbol) || n < 1 || n > 5) {
        return 0;
    }
    // Runs count from 1 and the array from 0: a run of 3 reads pays[2].
    return entries_[static_cast<size_t>(symbol)].pays[static_cast<size_t>(n - 1)];
}

int SymbolSet::MinimumRun(int symbol) const {
    if (symbol < 0 || symbol >= Count()) {
        return 3;
    }
    // Pays of {0, 0, 5, 20, 100} first rise above zero at position 2, which gives a least run of
    // 3.
    const auto& pays = entries_[static_cast<size_t>(symbol)].pays;
    for (size_t i = 0; i < pays.size(); ++i) {
        if (pays[i] > 0) {
            return static_cast<int>(i) + 1;
        }
    }
    return 3;
}

int SymbolSet::RandomNormal() const {
    if (normals_.empty()) {
        return -1;
    }
    // Relies on Range leaving out its upper bound: with 8 normals a result of 8 would read past
    // the list.
    return normals_[static_cast<size_t>(Random::Range(0, static_cast<int>(normals_.size())))];
}

}  // namespace nl
