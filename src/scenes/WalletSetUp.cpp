// Wires a game scene's machine to the wallet's ledger and its client.
#include "scenes/WalletSetUp.h"

#include "engine/SlotMachine.h"
#include "engine/SymbolRules.h"
#include "online/WalletClient.h"
#include "platform/core/Bind.h"

namespace nl {

void WireWallet(SlotMachine& m) {
    if (m.ServerBaseUrl.empty() || !WalletClient::Installed()) {
        return;
    }
    WalletClient* wallet = m.GetObject()->AddComponent<WalletClient>();
    wallet->ServerBaseUrl = m.ServerBaseUrl;
    wallet->gameID = m.gameID;
    Ref<SlotMachine> machine(&m);
    wallet->rulesText = [machine] {
        const SlotMachine* sm = machine.Get();
        return sm && sm->Symbols().Count() > 0 ? SymbolRules::Text(sm->Symbols()) : std::string();
    };
    wallet->setBalance = Bind(machine, [](SlotMachine& sm, Coins balance) { sm.SetMoney(balance); });
    wallet->setTotalSpin = Bind(machine, [](SlotMachine& sm, int spins) { sm.totalSpin = spins; });
    m.spinSeed = [] { return WalletClient::NextSeed(); };
    m.spinSettled = [](const SpinRecord& r) {
        WalletClient::Settled(r.game, r.ToJson(), r.seed, r.balanceAfter - r.balanceBefore);
    };
}

}  // namespace nl
