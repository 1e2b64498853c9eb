#pragma once

#include <functional>
#include <string>

#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Text.h"

namespace nl {

// The coin balance while the player is outside a slot game. It is the same persisted balance
// the machines use (BalanceStore): read when the lobby is created, written (and flushed) on
// every change, so the game scene and the lobby continue from each other's amount.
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

    // Reads the balance here rather than when first active, so a payment that arrives before the
    // lobby's first frame adds to the stored balance instead of being overwritten by it.
    void OnCreate() override;
    void OnDestroy() override;

    // The balance becomes the larger of `val` and 0, written and flushed at once.
    void SetMoney(Coins val);
    void PlusMoney(Coins val);
    Coins Money() const { return money_; }
    // A stored balance that could not be read was kept aside and the player is yet to be told
    // (the game screen tells it).
    static bool BalanceSetAside();

    // The balance as stored (BalanceStore).
    static Coins StoredMoney();
    // A payment of the lobby's gifts and games: into the open lobby's balance, else (no lobby
    // open, as when a game left open is settled at start) into the stored one.
    static void Pay(Coins amount);

private:
    void ShowMoney();

    Coins money_;
};

}  // namespace nl
