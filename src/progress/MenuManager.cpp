#include "progress/MenuManager.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Format.h"
#include "platform/system/Prefs.h"

namespace nl {

MenuManager* MenuManager::Instance = nullptr;

namespace {
constexpr const char* kMoneyKey = "mm";
constexpr const char* kNewPlayerMoney = "10000000";
constexpr float kShowerSeconds = 3;  // as long as a game scene's shower
}  // namespace

double MenuManager::StoredMoney() {
    return Format::ParseDouble(Prefs::GetString(kMoneyKey, kNewPlayerMoney));
}

void MenuManager::OnCreate() {
    Instance = this;
    money_ = StoredMoney();
    ShowMoney();
}

void MenuManager::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

void MenuManager::SetMoney(double val) {
    if (!std::isfinite(val)) {
        return;
    }
    const double before = money_;
    money_ = std::max(val, 0.0);
    Prefs::SetString(kMoneyKey, Format::General(money_));
    Prefs::Save();
    ShowMoney();
    if (money_ > before && coinShower) {
        coinShower(kShowerSeconds);
    }
}

void MenuManager::PlusMoney(double val) {
    SetMoney(money_ + val);
}

void MenuManager::Pay(Coins amount) {
    if (MenuManager* menu = Instance) {
        menu->PlusMoney(amount.ToDouble());
        return;
    }
    Prefs::SetString(kMoneyKey, Format::General(std::max(StoredMoney() + amount.ToDouble(), 0.0)));
    Prefs::Save();
}

void MenuManager::ShowMoney() {
    if (Text* label = moneyLabel.Get()) {
        label->SetText(Format::Grouped(money_));
    }
}

}  // namespace nl
