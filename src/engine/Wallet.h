#pragma once

#include <functional>

#include "model/BalanceStore.h"
#include "platform/base/Coins.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/ui/Text.h"

namespace nl {

// The balance of a game scene: the coins, what the balance label shows while a rise counts up,
// and the persisted entry written through the balance store after every change. The count-up is
// only a view of the exact balance, so it may run in floating point.
class Wallet {
public:
    Wallet() = default;
    Wallet(const Wallet&) = delete;
    Wallet& operator=(const Wallet&) = delete;

    // The stored balance (BalanceStore::Load).
    static BalanceStore::Reading Stored() { return BalanceStore::Load(); }

    Coins Balance() const { return balance_; }
    // What the balance label shows (during a count-up, the count so far).
    double Shown() const { return shown_; }
    // The balance becomes `value` without storing or showing it: the stored balance read at
    // start, or the balance a recorded spin played again starts from.
    void Adopt(Coins value) { balance_ = value; }
    // Sets the balance, never below zero, and stores it. A rise counts up on `label`; a fall
    // shows at once. The count-up belongs to `owner` and ends with it.
    void Set(Coins value, Object& owner, const Ref<Text>& label,
             const std::function<void(float)>& coinShower);
    // Counts the label up by `rise` over three seconds from a second on, with the coin shower.
    void CountUp(Coins rise, Object& owner, const Ref<Text>& label,
                 const std::function<void(float)>& coinShower);

private:
    Coins balance_ = Coins::Whole(10000);
    double shown_ = 0;
};

}  // namespace nl
