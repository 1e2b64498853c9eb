// A bonus game's amount owed to the balance, from its draw until it is paid once.
#include "bonus/CommittedPayout.h"

#include <cstdio>

#include "engine/SlotMachine.h"
#include "model/BalanceStore.h"
#include "platform/system/Prefs.h"

namespace nl {

// Overwrites the stored text whole, so the target of a payment under way is dropped with the old
// amount.
void CommittedPayout::Commit(Coins amount) {
    Prefs::SetString(key_, amount.ToString());
    Prefs::Save();
}

void CommittedPayout::SetAside(const std::string& text) const {
    std::fprintf(stderr,
                 "bonus: the payout \"%s\" = \"%s\" is not one its game can pay; kept as \"%s.unreadable\"\n",
                 key_.c_str(), text.c_str(), key_.c_str());
    {
        // The copy and the removal share one batch that ends before Save, so that they reach the
        // store together.
        Prefs::Batch move;
        Prefs::SetString(key_ + ".unreadable", text);
        Prefs::DeleteKey(key_);
    }
    Prefs::Save();
}

Coins CommittedPayout::BalanceOf(const SlotMachine* machine) {
    return machine ? machine->Money() : BalanceStore::Stored();
}

std::optional<CommittedPayout::Entry> CommittedPayout::Read(Coins balance) const {
    if (!Prefs::HasKey(key_)) {
        return std::nullopt;
    }
    const std::string text = Prefs::GetString(key_, "");
    const size_t space = text.find(' ');
    // Without a space, find gives npos and substr takes the whole text as the amount.
    const std::optional<Coins> amount = Coins::Parse(text.substr(0, space));
    std::optional<Coins> target;
    if (space != std::string::npos) {
        target = BalanceStore::Parse(text.substr(space + 1));
    }
    bool readable = amount.has_value() && (space == std::string::npos || target.has_value());
    if (readable && bound_) {
        const Range range = bound_();
        readable = *amount >= range.least && *amount <= range.most;
    }
    if (readable && target) {
        const Coins after = balance + *amount;
        // With 50 owed and a balance of 100, a target of 150 is still to be paid; once the balance
        // is 150, the same target equals it. With -150 owed and a balance of 100, the target is 0,
        // not -50.
        readable = *target == balance || *target == (after.IsNegative() ? Coins() : after);
    }
    if (!readable) {
        SetAside(text);
        return std::nullopt;
    }
    return Entry{*amount, target};
}

bool CommittedPayout::Pending() const {
    // Read moves a bad entry aside, so even this query can change the store.
    return Read(BalanceOf(SlotMachine::Instance)).has_value();
}

Coins CommittedPayout::Amount() const {
    const std::optional<Entry> entry = Read(BalanceOf(SlotMachine::Instance));
    return entry ? entry->amount : Coins();
}

std::optional<Coins> CommittedPayout::Settle(SlotMachine* machine) {
    const Coins balance = BalanceOf(machine);
    std::optional<Entry> entry = Read(balance);
    if (!entry) {
        return std::nullopt;
    }
    // A target already stored is used as it stands. After a kill that left the balance raised from
    // 100 to 150, "50 150" sets 150 again; working it out afresh would give 200.
    if (!entry->target) {
        // The balance never goes below 0, as the machine's own SetMoney keeps it.
        const Coins target = balance + entry->amount;
        entry->target = target.IsNegative() ? Coins() : target;
        Prefs::SetString(key_, entry->amount.ToString() + " " + entry->target->ToString());
        Prefs::Save();
    }
    if (machine) {
        machine->SetMoney(*entry->target);
    } else {
        BalanceStore::Store(*entry->target);
    }
    // Comes last: with the key deleted before the balance is stored, a kill in between would lose
    // the payment.
    Discard();
    return entry->amount;
}

void CommittedPayout::Discard() {
    Prefs::DeleteKey(key_);
    Prefs::Save();
}

}  // namespace nl
