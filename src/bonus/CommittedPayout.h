#pragma once

#include <optional>
#include <string>

namespace nl {

class SlotMachine;

// An amount a bonus game owes the balance, kept in the store from the moment it is drawn until
// it has been paid, so a game that ends while its result shows (left, quit or killed) still
// pays it, and pays it once.
//
// The stored entry is "<amount>" while the amount is owed and "<amount> <balance>" while it is
// being paid: the balance it pays to is written before the balance itself, so a payment cut
// short anywhere is finished on the next start with the same result instead of being paid
// again. Every write is one key, hence atomic.
class CommittedPayout {
public:
    explicit CommittedPayout(std::string key) : key_(std::move(key)) {}

    const std::string& Key() const { return key_; }

    // Owes `amount` (negative: takes it back), replacing what this key owed before.
    void Commit(double amount);
    // Whether an amount is owed (or a payment was cut short).
    bool Pending() const;
    // The amount owed; 0 when nothing is.
    double Amount() const;

    // Pays what is owed into the balance, once: through the machine when there is one (its
    // balance, label and store), else straight into the stored balance "mm". Returns the amount
    // paid, nothing when nothing was owed.
    std::optional<double> Settle(SlotMachine* machine);

    // Forgets what is owed without paying it.
    void Discard();

private:
    struct Entry {
        double amount = 0;
        std::optional<double> target;  // the balance being paid to
    };
    std::optional<Entry> Read() const;

    std::string key_;
};

}  // namespace nl
