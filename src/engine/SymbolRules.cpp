// The symbol table's text: written by the game, read back by the game server.
#include "engine/SymbolRules.h"

#include <charconv>

#include "model/PayData.h"

namespace nl {

// Entries follow symbol index order, because Parse numbers symbols by position. Each is a kind
// letter, a pay row for normal symbols and an optional L, as in N3,W,SL.
std::string SymbolRules::Text(const SymbolSet& symbols) {
    std::string text;
    for (int s = 0; s < symbols.Count(); ++s) {
        if (s > 0) {
            text.push_back(',');
        }
        switch (symbols.Kind(s)) {
            case SymbolKind::Normal: {
                text.push_back('N');
                std::array<int32_t, 5> pays{};
                for (int n = 1; n <= 5; ++n) {
                    pays[static_cast<size_t>(n - 1)] = symbols.Pay(s, n);
                }
                // The row number stands for all five pays. If rows are equal the first is written,
                // which pays the same when read back.
                for (size_t row = 0; row < PayData::table.size(); ++row) {
                    if (PayData::table[row] == pays) {
                        text += std::to_string(row);
                        break;
                    }
                }
                break;
            }
            case SymbolKind::Wild:
                text.push_back('W');
                break;
            case SymbolKind::Scatter:
                text.push_back('S');
                break;
            case SymbolKind::Bonus:
                text.push_back('B');
                break;
            case SymbolKind::Other:
                text.push_back('O');
                break;
            case SymbolKind::Hearts:
                text.push_back('H');
                break;
        }
        if (symbols.IsLong(s)) {
            text.push_back('L');
        }
    }
    return text;
}

// Reads the list strictly: one bad entry rejects the whole text, so no partial set is returned.
std::optional<SymbolSet> SymbolRules::Parse(std::string_view text) {
    SymbolSet set;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            comma = text.size();
        }
        std::string_view entry = text.substr(start, comma - start);
        // The L mark is last in an entry and must come off before the row number is parsed.
        const bool isLong = !entry.empty() && entry.back() == 'L';
        if (isLong) {
            entry.remove_suffix(1);
        }
        // An empty text, a doubled or trailing comma and a lone L all give an empty entry. The
        // count is tested before adding, so a 65th symbol is refused.
        if (entry.empty() || set.Count() >= 64) {
            return std::nullopt;
        }
        const char kind = entry.front();
        entry.remove_prefix(1);
        std::array<int32_t, 5> pays{};
        if (kind == 'N' && !entry.empty()) {
            int row = -1;
            const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), row);
            // The number must fill the rest of the entry, so N3x fails, and the range test guards
            // the table index below. A bare N skips this and keeps zero pays.
            if (ec != std::errc() || end != entry.data() + entry.size() || row < 0 ||
                row >= PayData::kPayRows) {
                return std::nullopt;
            }
            pays = PayData::table[static_cast<size_t>(row)];
        } else if (!entry.empty()) {
            return std::nullopt;
        }
        switch (kind) {
            case 'N':
                set.Add(SymbolKind::Normal, pays, isLong);
                break;
            case 'W':
                // Text writes no row for a wild; its pays are taken from row 0.
                set.Add(SymbolKind::Wild, PayData::table[0], isLong);
                break;
            case 'S':
                set.Add(SymbolKind::Scatter, {}, isLong);
                break;
            case 'B':
                set.Add(SymbolKind::Bonus, {}, isLong);
                break;
            case 'O':
                set.Add(SymbolKind::Other, {}, isLong);
                break;
            case 'H':
                set.Add(SymbolKind::Hearts, {}, isLong);
                break;
            default:
                return std::nullopt;
        }
        if (comma == text.size()) {
            break;
        }
        start = comma + 1;
    }
    // SpinReplay::Play draws the outer columns from one symbol fewer than the set holds, so a set
    // of one would leave them nothing to draw.
    if (set.Count() < 2) {
        return std::nullopt;
    }
    return set;
}

}  // namespace nl
