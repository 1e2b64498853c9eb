/*
 * Moves a won amount from its store entry into the balance in steps that can be repeated. Settle
 * adds a target balance to the entry if it has none, writes that balance, and deletes the entry
 * last.
 */
#include "bonus/CommittedPayout.h"

#include <algorithm>

#include "engine/SlotMachine.h"
#include "platform/base/Format.h"
#include "platform/system/Prefs.h"

namespace nl {

namespace {

const char* const kBalanceKey = "mm";
const char* const kStartBalance = "10000000";

}  // namespace

void CommittedPayout::Commit(double amount) {
    Prefs::SetString(key_, Format::General(amount));
    Prefs::Save();
}

std::optional<CommittedPayout::Entry> CommittedPayout::Read() const {
    if (!Prefs::HasKey(key_)) {
        return std::nullopt;
    }
    const std::string text = Prefs::GetString(key_, "");
    Entry entry;
    const size_t space = text.find(' ');
    // Without a space, find gives npos and substr takes the whole text. "500 1500" splits into
    // amount 500 and target 1500.
    entry.amount = Format::ParseDouble(text.substr(0, space));
    if (space != std::string::npos) {
        entry.target = Format::ParseDouble(text.substr(space + 1));
    }
    return entry;
}

bool CommittedPayout::Pending() const {
    return Prefs::HasKey(key_);
}

double CommittedPayout::Amount() const {
    const std::optional<Entry> entry = Read();
    return entry ? entry->amount : 0;
}

std::optional<double> CommittedPayout::Settle(SlotMachine* machine) {
    std::optional<Entry> entry = Read();
    if (!entry) {
        return std::nullopt;
    }
    // A target already stored is used as it is: the balance may hold the amount by now, and adding
    // it again would pay twice.
    if (!entry->target) {
        // The balance never goes below 0, as the machine's own SetMoney keeps it.
        const double balance =
            machine ? machine->money : Format::ParseDouble(Prefs::GetString(kBalanceKey, kStartBalance));
        // A balance of 500 and an amount of -800 give the target 0, though Settle still returns
        // -800.
        entry->target = std::max(0.0, balance + entry->amount);
        Prefs::SetString(key_, Format::General(entry->amount) + " " + Format::General(*entry->target));
        Prefs::Save();
    }
    if (machine) {
        machine->SetMoney(*entry->target);
    } else {
        Prefs::SetString(kBalanceKey, Format::General(*entry->target));
        Prefs::Save();
    }
    Discard();
    return entry->amount;
}

void CommittedPayout::Discard() {
    Prefs::DeleteKey(key_);
    Prefs::Save();
}

}  // namespace nl
