/*
 * Keeps the coin balance, its saved copy and the figure on the label together: the balance changes
 * and is saved at once, while the label takes about four seconds to follow a rise.
 */
#include "engine/Wallet.h"

#include "platform/base/Format.h"
#include "platform/core/Tween.h"
#include "platform/system/Prefs.h"

namespace nl {

double Wallet::Stored() {
    return Format::ParseDouble(Prefs::GetString("mm", "10000000"));
}

void Wallet::Set(double value, Object& owner, const Ref<Text>& label,
                 const std::function<void(float)>& coinShower) {
    const double old = balance_;
    // The count-up starts from shown_, so it must hold the old balance before CountUp runs: 100 to
    // 150 counts from 100.
    shown_ = old;
    balance_ = value > 0 ? value : 0;
    if (balance_ - old > 0) {
        CountUp(balance_ - old, owner, label, coinShower);
    } else if (Text* t = label.Get()) {
        // An unchanged balance also comes here and just redraws the label.
        t->SetText(Format::Grouped(balance_));
    }
    Prefs::SetString("mm", Format::General(balance_));
    Prefs::Save();
}

void Wallet::CountUp(double rise, Object& owner, const Ref<Text>& label,
                     const std::function<void(float)>& coinShower) {
    if (coinShower) {
        coinShower(3);
    }
    Tween::Value(&owner, shown_, shown_ + rise, 3, [this, label](double v) {
        shown_ = v;
        if (Text* t = label.Get()) {
            t->SetText(Format::Grouped(v));
        }
    }).SetDelay(1);
}

}  // namespace nl
