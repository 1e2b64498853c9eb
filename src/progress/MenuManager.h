#pragma once

#include <functional>
#include <string>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Text.h"

namespace nl {

// The coin balance while the player is outside a slot game. It is the same persisted "mm"
// the machines use: read when the lobby is created, written (and flushed) on every change,
// so the game scene and the lobby continue from each other's amount.
class MenuManager : public Component {
public:
    static MenuManager* Instance;

    // The game identifier every game-server request from the lobby sends as "game".
    std::string gameID;
    // Shows the balance as "#,##0"; optional.
    Ref<Text> moneyLabel;
    // Called with the shower's length whenever the balance rises, so the scene can show coins
    // arriving; optional. It is only a view: the balance is already written when it runs.
    std::function<void(float seconds)> coinShower;

    // Reads "mm" here rather than when first active, so a payment that arrives before the
    // lobby's first frame adds to the stored balance instead of being overwritten by it.
    void OnCreate() override;
    void OnDestroy() override;

    // The balance becomes the larger of `val` and 0, written and flushed at once. A value
    // that is not a finite number changes nothing.
    void SetMoney(double val);
    void PlusMoney(double val);
    double Money() const { return money_; }

    // The balance as stored: "mm" read with the tolerant parse, "10000000" when missing.
    static double StoredMoney();
    // A payment of the lobby's gifts and games: into the open lobby's balance, else (no lobby
    // open, as when a game left open is settled at start) into the stored one.
    static void Pay(Coins amount);

private:
    void ShowMoney();

    double money_ = 0;
};

}  // namespace nl
