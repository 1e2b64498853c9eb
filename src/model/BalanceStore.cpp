// The persisted balance "mm": its exact text, its default and the keeping aside of a text that
// cannot be read.
#include "model/BalanceStore.h"

#include <cstdio>

#include "platform/system/Prefs.h"

namespace nl {

// Zero passes but a negative amount is refused like unreadable text, so Load sets it aside too.
std::optional<Coins> BalanceStore::Parse(std::string_view text) {
    std::optional<Coins> amount = Coins::Parse(text);
    if (!amount || amount->IsNegative()) {
        return std::nullopt;
    }
    return amount;
}

BalanceStore::Reading BalanceStore::Load() {
    if (!Prefs::HasKey(kKey)) {
        return {NewPlayer(), false};
    }
    const std::string text = Prefs::GetString(kKey, "");
    if (std::optional<Coins> amount = Parse(text)) {
        return {*amount, false};
    }
    std::fprintf(stderr, "balance: the stored balance \"%s\" cannot be read; kept as \"%s\"\n", text.c_str(),
                 kUnreadableKey);
    {
        // The batch ends with this block, before the Save below. Once "0" replaces the bad text,
        // the next Load parses normally and returns setAside false, so the stored notice is what
        // remains to tell a later scene.
        Prefs::Batch aside;
        Prefs::SetString(kUnreadableKey, text);
        Prefs::SetString(kKey, "0");
        Prefs::SetInt(kNoticeKey, 1);
    }
    Prefs::Save();
    return {Coins(), true};
}

void BalanceStore::Store(Coins balance) {
    // A negative balance written as is would be refused by Parse at the next Load.
    const Coins stored = balance.IsNegative() ? Coins() : balance;
    if (!onStore) {
        Prefs::SetString(kKey, stored.ToString());
        Prefs::Save();
        return;
    }
    // The listener's writes join the balance's in one commit.
    Prefs::Batch step;
    // Must be read before the new text overwrites it. With no entry stored, this is NewPlayer(),
    // so a first Store of 9,999,000 reports 10,000,000 as the balance before; storing an unchanged
    // amount reports nothing.
    const Coins before = Stored();
    Prefs::SetString(kKey, stored.ToString());
    if (before != stored) {
        onStore(before, stored);
    }
    Prefs::Save();
}

bool BalanceStore::NoticePending() {
    return Prefs::HasKey(kNoticeKey);
}

bool BalanceStore::TakeNotice() {
    if (!NoticePending()) {
        return false;
    }
    Prefs::DeleteKey(kNoticeKey);
    Prefs::Save();
    return true;
}

// Unlike Load, this neither parses nor sets anything aside.
std::string BalanceStore::Text() {
    return Prefs::GetString(kKey, "0");
}

}  // namespace nl
