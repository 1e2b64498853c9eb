// The game scene's balance: set, stored and counted up on its label.
#include "engine/Wallet.h"

#include "platform/base/Format.h"
#include "platform/core/Tween.h"

namespace nl {

// The old balance is kept first because it decides between count-up and plain label, and is where
// the count starts. A value of -50 is set and stored as 0.
void Wallet::Set(Coins value, Object& owner, const Ref<Text>& label,
                 const std::function<void(float)>& coinShower) {
    const Coins old = balance_;
    shown_ = old.ToDouble();
    balance_ = value.IsNegative() ? Coins() : value;
    if (balance_ > old) {
        CountUp(balance_ - old, owner, label, coinShower);
    } else if (Text* t = label.Get()) {
        t->SetText(Format::Grouped(balance_));
    }
    BalanceStore::Store(balance_);
}

void Wallet::CountUp(Coins rise, Object& owner, const Ref<Text>& label,
                     const std::function<void(float)>& coinShower) {
    if (coinShower) {
        coinShower(3);
    }
    // A rise from 1000 to 1500 holds for one second, then counts 1000 to 1500 in three.
    Tween::Value(&owner, shown_, shown_ + rise.ToDouble(), 3, [this, label](double v) {
        shown_ = v;
        if (Text* t = label.Get()) {
            t->SetText(Format::Grouped(v));
        }
    }).SetDelay(1);
}

}  // namespace nl
