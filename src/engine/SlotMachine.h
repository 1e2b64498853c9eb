#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/PayTable.h"
#include "engine/BetPanel.h"
#include "engine/FreeSpinSeries.h"
#include "engine/JackpotExchange.h"
#include "engine/MachineHooks.h"
#include "engine/MachineHud.h"
#include "engine/OutcomeState.h"
#include "engine/ReelGrid.h"
#include "engine/ReelSetup.h"
#include "engine/SpinCycle.h"
#include "engine/SpinLedger.h"
#include "engine/SymbolSet.h"
#include "engine/Wallet.h"
#include "engine/WinPresenter.h"
#include "model/JackpotService.h"
#include "model/SymbolKind.h"
#include "platform/audio/AudioClip.h"
#include "platform/base/Coins.h"
#include "platform/base/Random.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {

class ReelColumn;
class Tile;

// The controller of one slot game scene and the coordinator of its modes (the spin, the pick
// bonus, the risk game). Its pieces, each with its own state: the HUD (what the scene shows),
// the spin cycle (hold, auto-play, roll, stops, expansion), the spin ledger (the start and
// settlement commits, the pending spin and its recovery), the jackpot exchange, the bet panel,
// the wallet (the balance) and the win presentation (a component beside it). The reel layout
// and the hooks to subsystems outside the engine are filled by the scene set-up.
class SlotMachine : public Component, public ReelSetup, public MachineHooks {
public:
    static SlotMachine* Instance;

    // --- the reels as built (the layout is in ReelSetup)
    std::vector<Ref<SceneObject>> columnObjects;  // the column objects, by column
    std::vector<Ref<ReelColumn>> columns;
    std::vector<Ref<SceneObject>> anticipationEffects;

    // --- symbols (mirrors of the loaded symbol list; -1 when the game has none of a kind)
    Ref<PayTable> payTable;
    int totalSymbols = 0;
    int wildIndex = -1;
    int scatterIndex = -1;
    int bonusIndex = -1;
    int otherIndex = -1;
    int heartsIndex = -1;

    // --- balance and bet
    int lanes = 25;
    int betIndex = 0;
    Coins bet = Coins::Whole(1);
    Coins totalBet = Coins::Whole(25);

    // --- spin cycle and outcome shaping
    bool isInput = true;
    bool isAuto = false;
    int totalSpin = 0;
    OutcomeState outcome;  // allowWin .. allowOther and the counters sScatter .. sBonus
    int indexRandom = -1;
    float timeCounter = 0;

    // --- win state
    int totalFreeSpins = 0;
    bool showTotalWin = false;
    Coins totalFreeWin;
    Coins lastWin;

    // --- modes
    bool inRisk = false;
    bool inBonus = false;

    // --- what the scene shows of the machine (its buttons, labels, panels and sounds)
    MachineHud hud;

    // --- configuration
    std::string ServerBaseUrl;  // the game server (scheme and host), for the scene's other clients
    std::string gameID;         // the pool the jackpot exchange adds to
    // The jackpot exchange; empty: no exchange, and the pool reads 0.
    std::shared_ptr<JackpotService> jackpotService;

    // Told of each step of a spin as it passes: "spin-start", "spin-commit" (inside the start's
    // commit), "spin-committed", "column-stop", "settle-commit" (inside the settlement's commit),
    // "settled", "claim-sent", "claim-commit", "claim-paid", and "balance-set" after each change
    // of the balance. A test build stops the program there.
    static inline std::function<void(const char* phase)> onPhase;

    // Shown when the stored balance could not be read (it is kept aside, BalanceStore).
    static constexpr const char* kBalanceSetAsideText =
        "THE STORED BALANCE COULD NOT BE READ: IT IS KEPT ASIDE";

    void OnCreate() override;
    void OnFirstActive() override;
    void OnAfterUpdate() override;
    void OnDestroy() override;

    // --- set-up
    void LoadSymbol();
    void InitArena();
    void OnRiskButton();
    // The still picture and the animation path of a cell showing `type` (SetTileType).
    void SymbolFace(int type, SpritePtr& still, const std::string*& gifPath) const;

    // --- the pieces
    SpinCycle& Cycle() { return cycle_; }
    SpinLedger& Ledger() { return ledger_; }
    const SpinLedger& Ledger() const { return ledger_; }
    JackpotExchange& Jackpot() { return jackpot_; }
    BetPanel& Bets() { return bets_; }
    Wallet& Purse() { return wallet_; }
    // The win presentation beside the machine.
    WinPresenter& Presenter();

    // --- spins
    void Spin();
    // Set up (first active done, grid built): before that every press is refused.
    bool IsReady() const;
    // Rolling or settling: a spin has started and has not been evaluated yet.
    bool IsSpinning() const { return spinning_; }
    // Spins started so far: a presentation that hands play back checks that none began since.
    uint64_t SpinsStarted() const { return spinsStarted_; }
    // A new series' card is drawing its symbol: no spin starts until the card ends it.
    bool SeriesCardOpen() const { return seriesCard_; }
    void EndSeriesCard() { seriesCard_ = false; }
    // Plays a spin whose start is already committed (the pending spin found at start, or a
    // recorded spin played again): stake and state from `started`, draws from its seed; nothing
    // is charged, counted or gained. It settles and commits like any spin.
    void ResumeSpin(const SpinRecord& started);
    // Stops every step still pending from earlier spins, so a recorded spin can play on its own.
    void StopPlay();
    // The free-spin symbol the running spin plays with: the one it started with.
    int SpinSymbol() const;
    // The symbol a new series' settlement drew, which the card shows last; -1 when none waits.
    int TakeAwardedSymbol();
    void FindMatch(int baseX, int baseY);
    // Three bonus symbols open the pick bonus, when the game has one.
    bool CheckBonus(int bonus) const { return bonus >= 3 && FindBonus(SymbolKind::Bonus) != nullptr; }
    AudioClipPtr SoundBonus(SymbolKind style) const { return Pays() ? Pays()->CashSound(style) : nullptr; }
    void CloseBonus(SymbolKind style);

    // --- balance, free spins, level
    Coins Money() const { return wallet_.Balance(); }
    void SetMoney(Coins val);
    void PlusMoney(Coins val);
    void DisplayFreeSpins(bool isON);
    void LevelUpdate(int64_t exp);

    // --- symbols and pays: the symbols as the rules see them, the cells' faces, the pay table
    // of this scene and its bonus entry of a kind (one with an object)
    const SymbolSet& Symbols() const { return symbols_; }
    const ReelGrid& Grid() const { return grid_; }
    PayTable* Pays() const;
    const SettingBonus* FindBonus(SymbolKind style) const { return Pays() ? Pays()->Bonus(style) : nullptr; }
    // Shows an amount as the spin's win; only `fresh` of it joins the free-spin total, so
    // no coin is counted twice when a win is shown again with more added to it.
    void ShowWin(Coins val, Coins fresh);

private:
    friend class JackpotExchange;
    friend class SpinCycle;
    friend class SpinLedger;

    // The spin's draws.
    RandomSource& SpinSource() { return spinDraws ? *spinDraws : spinStream_; }
    void StartRoll(const SpinRecord& started);
    void StoreFreeSpins(int left) const;
    // Awards `spins` free spins: the one place a series starts or grows (a new series draws its
    // symbol here), with the free-spin card.
    void AwardFreeSpins(int spins);

    BetPanel bets_{*this};
    SpinCycle cycle_{*this};
    JackpotExchange jackpot_{*this};
    SymbolSet symbols_;
    ReelGrid grid_;
    Wallet wallet_;
    Ref<WinPresenter> presenter_;
    bool spinning_ = false;
    bool setUp_ = false;  // the first-active steps have run
    SpinLedger ledger_{*this};
    int spinAwards_ = 0;  // the free spins awarded since the spin started
    uint64_t spinsStarted_ = 0;
    bool seriesCard_ = false;  // a pick bonus closing beside it would start a spin on its symbol
    SeededRandom spinStream_;
    int awardedSymbol_ = -1;
};

}  // namespace nl
