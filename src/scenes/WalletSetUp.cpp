// Wires a game scene's machine to the wallet's ledger and its client.
#include "scenes/WalletSetUp.h"

#include "engine/FreeSpinSeries.h"
#include "engine/SlotMachine.h"
#include "engine/SymbolRules.h"
#include "online/WalletClient.h"
#include "platform/core/Bind.h"

namespace nl {

// With no server address or no installed client this returns before touching anything, so the two
// spin hooks at the end are set only together with the wallet component.
void WireWallet(SlotMachine& m) {
    if (m.ServerBaseUrl.empty() || !WalletClient::Installed()) {
        return;
    }
    WalletClient* wallet = m.GetObject()->AddComponent<WalletClient>();
    wallet->ServerBaseUrl = m.ServerBaseUrl;
    wallet->gameID = m.gameID;
    // The hooks below are kept by the wallet and may run later than this call, so they hold a Ref
    // and test it instead of keeping a bare pointer.
    Ref<SlotMachine> machine(&m);
    wallet->rulesText = [machine] {
        const SlotMachine* sm = machine.Get();
        return sm && sm->Symbols().Count() > 0 ? SymbolRules::Text(sm->Symbols()) : std::string();
    };
    wallet->setBalance = Bind(machine, [](SlotMachine& sm, Coins balance) { sm.SetMoney(balance); });
    wallet->setTotalSpin = Bind(machine, [](SlotMachine& sm, int spins) { sm.totalSpin = spins; });
    // The series as last committed (the free-spin card shows other symbols on its way to the one
    // the series plays with).
    wallet->series = [machine] {
        const SlotMachine* sm = machine.Get();
        if (!sm) {
            return std::pair<int, int>{0, -1};
        }
        const std::optional<FreeSpinSeries::Stored> stored =
            FreeSpinSeries(sm->gameID).Load(sm->lanes, sm->betIndex);
        // A finished series counts as none: stored {0, 4} is reported as {0, -1}, the same as
        // nothing stored.
        return stored && stored->left > 0 ? std::pair<int, int>{stored->left, stored->symbol}
                                          : std::pair<int, int>{0, -1};
    };
    wallet->setSeries = Bind(machine, [](SlotMachine& sm, int left, int symbol) {
        sm.DisplayFreeSpins(left > 0);
        sm.totalFreeSpins = left;
        sm.indexRandom = symbol;
        // Stored under the lanes and bet index in force now, the same pair the series hook loads
        // by.
        FreeSpinSeries(sm.gameID).Store({left, symbol, sm.lanes, sm.betIndex});
    });
    m.spinSeed = [] { return WalletClient::NextSeed(); };
    // Reports the net change: 100 before and 115 after gives 15, with the stake already taken off.
    m.spinSettled = [](const SpinRecord& r) {
        WalletClient::Settled(r.game, r.ToJson(), r.seed, r.balanceAfter - r.balanceBefore);
    };
}

}  // namespace nl
