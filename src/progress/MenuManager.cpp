/*
 * Keeps a cached copy of the coin balance in step with the store and the label. PlusMoney goes
 * through SetMoney, which clamps, stores and then redraws. Pay takes that path while an instance
 * exists and otherwise adds straight to the stored amount.
 */
#include "progress/MenuManager.h"

#include <algorithm>
#include <cmath>

#include "model/BalanceStore.h"
#include "platform/base/Format.h"

namespace nl {

MenuManager* MenuManager::Instance = nullptr;

namespace {
constexpr float kShowerSeconds = 3;  // as long as a game scene's shower
}  // namespace

Coins MenuManager::StoredMoney() {
    return BalanceStore::Stored();
}

void MenuManager::OnCreate() {
    Instance = this;
    money_ = BalanceStore::Stored();
    ShowMoney();
}

bool MenuManager::BalanceSetAside() {
    return BalanceStore::NoticePending();
}

void MenuManager::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

void MenuManager::SetMoney(Coins val) {
    // Compared with the clamped result, so a fall or an unchanged amount starts no shower: at 0, a
    // value of -5 stores 0 again.
    const Coins before = money_;
    money_ = val.IsNegative() ? Coins() : val;
    BalanceStore::Store(money_);
    ShowMoney();
    if (money_ > before && coinShower) {
        coinShower(kShowerSeconds);
    }
}

void MenuManager::PlusMoney(Coins val) {
    SetMoney(money_ + val);
}

void MenuManager::Pay(Coins amount) {
    if (MenuManager* menu = Instance) {
        menu->PlusMoney(amount);
        return;
    }
    BalanceStore::Store(StoredMoney() + amount);
}

void MenuManager::ShowMoney() {
    if (Text* label = moneyLabel.Get()) {
        label->SetText(Format::Grouped(money_));
    }
}

}  // namespace nl
