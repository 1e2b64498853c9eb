#pragma once

#include <functional>

#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/ui/Text.h"

namespace nl {

// The balance of a game scene: the coins, what the balance label shows while a rise counts up,
// and the persisted entry "mm" written after every change. The two amounts live in the machine's
// public fields (`money`, `tweenMoney`), which this keeps.
class Wallet {
public:
    Wallet(double& balance, double& shown) : balance_(balance), shown_(shown) {}
    Wallet(const Wallet&) = delete;
    Wallet& operator=(const Wallet&) = delete;

    // The stored balance ("mm", "10000000" when none).
    static double Stored();

    // Sets the balance, never below zero, and stores it. A rise counts up on `label`; a fall
    // shows at once. The count-up belongs to `owner` and ends with it.
    void Set(double value, Object& owner, const Ref<Text>& label,
             const std::function<void(float)>& coinShower);
    // Counts the label up by `rise` over three seconds from a second on, with the coin shower.
    void CountUp(double rise, Object& owner, const Ref<Text>& label,
                 const std::function<void(float)>& coinShower);

private:
    double& balance_;
    double& shown_;
};

}  // namespace nl
