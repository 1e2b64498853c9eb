#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/Coins.h"

namespace nl {

class SlotMachine;

// An amount a bonus game owes the balance, kept in the store from the moment it is drawn until
// it has been paid, so a game that ends while its result shows (left, quit or killed) still
// pays it, and pays it once.
//
// The stored entry is "<amount>" while the amount is owed and "<amount> <balance>" while it is
// being paid: the balance it pays to is written before the balance itself, so a payment cut
// short anywhere is finished on the next start with the same result instead of being paid
// again. Every write is one key, hence atomic. Amounts are exact decimal text.
//
// A stored entry is checked when read: one that is not an amount, an amount outside what its
// game can pay (`bound`), or a payment under way to a balance that neither is nor follows from
// the balance now, is moved to key + ".unreadable" (kept for a person to look at) and reads as
// nothing owed.
class CommittedPayout {
public:
    // The least (a take-back, negative) and the most the game can pay.
    struct Range {
        Coins least;
        Coins most;
    };
    using Bound = std::function<Range()>;

    CommittedPayout(std::string key, Bound bound) : key_(std::move(key)), bound_(std::move(bound)) {}

    const std::string& Key() const { return key_; }

    // Owes `amount` (negative: takes it back), replacing what this key owed before.
    void Commit(Coins amount);
    // Whether an amount is owed (or a payment was cut short).
    bool Pending() const;
    // The amount owed; 0 when nothing is.
    Coins Amount() const;

    // Pays what is owed into the balance, once: through the machine when there is one (its
    // balance, label and store), else straight into the stored balance. Returns the amount paid,
    // nothing when nothing was owed.
    std::optional<Coins> Settle(SlotMachine* machine);

    // Forgets what is owed without paying it.
    void Discard();

private:
    struct Entry {
        Coins amount;
        std::optional<Coins> target;  // the balance being paid to
    };
    // `balance`: the balance now, which a payment under way either still is or already paid to.
    std::optional<Entry> Read(Coins balance) const;
    static Coins BalanceOf(const SlotMachine* machine);
    void SetAside(const std::string& text) const;

    std::string key_;
    Bound bound_;
};

}  // namespace nl
