#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/PayTable.h"
#include "engine/BetPanel.h"
#include "engine/ColumnShaper.h"
#include "engine/FreeSpinSeries.h"
#include "engine/GameRecall.h"
#include "engine/JackpotClaims.h"
#include "engine/JackpotExchange.h"
#include "engine/LineEvaluator.h"
#include "engine/MachineHud.h"
#include "engine/OutcomeState.h"
#include "engine/ReelGrid.h"
#include "engine/SpinCycle.h"
#include "engine/SpinLedger.h"
#include "engine/SpinRecord.h"
#include "engine/SpinSettlement.h"
#include "engine/SymbolSet.h"
#include "engine/Wallet.h"
#include "engine/WinPresenter.h"
#include "model/JackpotService.h"
#include "model/SymbolKind.h"
#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Coins.h"
#include "platform/base/Math.h"
#include "platform/base/Random.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

class HighlightLine;
class ReelColumn;
class Tile;

// The controller of one slot game scene: the bet, the spin cycle with its outcome shaping, the
// settlement of each spin and the jackpot exchange. Its pieces: the reel grid (ReelGrid), the
// settlement rules (SpinSettlement), the balance (Wallet) and the win presentation with the
// free-spin card and the booster (WinPresenter, a component beside it). Set-up fields are public
// and filled by the scene set-up; subsystems outside the engine are reached through the hooks at
// the end, and an empty hook (or a missing object) skips its step.
class SlotMachine : public Component {
public:
    using Action = std::function<void()>;

    static SlotMachine* Instance;

    // --- grid
    Template cellItemPrefab;      // one cell: a Tile with the children "Shape" and "Choice"
    Template anticipationEffect;  // the anticipation effect over a column; optional
    int totalLine = 5;
    int totalCell = 7;
    Vector3 cellSize{1.6f, 1.4f, 1.0f};   // x: column spacing; y: cell spacing along a column
    Vector3 cellScale{1.4f, 1.0f, 1.4f};  // local scale of every cell
    // The column axes in the holders' space: columns are placed along the right axis, cells
    // along the forward axis (index 0, the exit end, first).
    Vector3 rightAxis{1, 0, 0};
    Vector3 forwardAxis{0, 1, 0};
    // Off, the cells jump to their slots instead of gliding: the same spins with far fewer
    // tweens (the simulator).
    bool animateCells = true;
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

    // --- seams to subsystems outside the slot engine
    // The leaderboard's request ("update" after every spin, "getrank" when it opens).
    std::function<void(const std::string& type)> rankingRequest;
    // The coin shower of a rising balance, for `seconds` (fxCoin).
    std::function<void(float seconds)> coinShower;
    // The jackpot's particle burst on effectWin[0] (its duration and particle count).
    std::function<void(SceneObject& effect, float duration, int count)> jackpotBurst;
    // The fairy's answer to a jackpot.
    std::function<void()> jackpotFairy;
    // Opens the pick bonus (UpdateData(0) of the bonus game).
    std::function<void()> openPickBonus;
    // Told inside the settlement's commit of a spin that opens the pick bonus, so the game it
    // opens is stored with the spin that won it (a kill before it opens loses nothing).
    std::function<void()> pickBonusWon;
    // Told once about every evaluated spin (the simulator's log). A spin that claims the jackpot
    // is told when the claim has been paid, with the pool in it; should another spin be
    // evaluated first, the earlier one is told as it stands.
    std::function<void(const SpinRecord&)> onEvaluated;
    // Where a spin's outcome draws come from (the rolling cells, the outcome state, the column
    // stops, a new series' free-spin symbol); empty: the spin's own stream, seeded from the seed in
    // its record, so a spin can be played again from it. Tests put a script here.
    RandomSource* spinDraws = nullptr;
    // Told of each step of a spin as it passes: "spin-start", "spin-commit" (inside the start's
    // commit), "spin-committed", "column-stop", "settle-commit" (inside the settlement's commit),
    // "settled", "claim-sent", "claim-commit", "claim-paid", and "balance-set" after each change
    // of the balance. A test build stops the program there.
    static inline std::function<void(const char* phase)> onPhase;

    // The store entries of the money steps (besides "mm" and "totalSpin"): the spin started and
    // not yet settled (a SpinRecord with its starting state), the jackpot claims sent and not yet
    // paid ({"claims": [{"id", "game", "spin"}]}), the free-spin series left after the last commit
    // ({"left", "symbol", "lanes", "betIndex"}, one key per game: "freeSpins:<gameID>"), and the
    // number of the last spin started.
    static constexpr const char* kPendingSpinKey = SpinLedger::kPendingKey;
    static constexpr const char* kPendingClaimKey = JackpotClaims::kKey;
    static constexpr const char* kFreeSpinsKey = FreeSpinSeries::kKey;
    static constexpr const char* kSpinIdKey = SpinLedger::kSpinIdKey;
    // Shown when the stored balance could not be read (it is kept aside, BalanceStore).
    static constexpr const char* kBalanceSetAsideText =
        "THE STORED BALANCE COULD NOT BE READ: IT IS KEPT ASIDE";

    // --- lifecycle (creation, first active, after every frame)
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

    // --- spin cycle
    // Hold, auto-play, hand-back, roll, column stops and expansion.
    SpinCycle& Cycle() { return cycle_; }
    void Spin();
    // Set up (first active done, grid built): before that every press is refused.
    bool IsReady() const;
    // Rolling or settling: a spin has started and has not been evaluated yet.
    bool IsSpinning() const { return spinning_; }
    // Plays a spin whose start is already committed (the pending spin found at start, or a
    // recorded spin played again): its stake and starting state come from `started`, its draws
    // from its seed; nothing is charged, counted or gained. It settles and commits like any spin.
    void ResumeSpin(const SpinRecord& started);
    // Stops every step still pending from earlier spins (hand-backs, highlights, the card, the
    // booster), so that a recorded spin can be played again on its own.
    void StopPlay();
    // The free-spin symbol the running spin plays with: the one it started with.
    int SpinSymbol() const;
    // The free-spin symbol drawn and committed by the settlement of a new series, which the
    // free-spin card shows last; -1 when none waits. Taking it clears it.
    int TakeAwardedSymbol();
    // The spins' money record: the pending spin, the settled ones, a spin waiting for its game.
    SpinLedger& Ledger() { return ledger_; }
    const SpinLedger& Ledger() const { return ledger_; }

    // --- evaluation
    void FindMatch(int baseX, int baseY);
    // Three bonus symbols open the pick bonus, when the game has one.
    bool CheckBonus(int bonus) const { return bonus >= 3 && FindBonus(SymbolKind::Bonus) != nullptr; }
    AudioClipPtr SoundBonus(SymbolKind style) const { return Pays() ? Pays()->CashSound(style) : nullptr; }
    void CloseBonus(SymbolKind style);

    // --- bets, lines and balance
    // The line and bet controls.
    BetPanel& Bets() { return bets_; }
    // The balance, and its owner.
    Coins Money() const { return wallet_.Balance(); }
    Wallet& Purse() { return wallet_; }
    void SetMoney(Coins val);
    void PlusMoney(Coins val);
    void DisplayFreeSpins(bool isON);
    void LevelUpdate(int64_t exp);

    // --- jackpot, free-spin card, booster, leaderboard
    // The jackpot pool, contributions and claims.
    JackpotExchange& Jackpot() { return jackpot_; }

    // --- outcome shaping

    // The symbols as the rules see them.
    const SymbolSet& Symbols() const { return symbols_; }
    const ReelGrid& Grid() const { return grid_; }

    // The pay table of this scene, and its bonus entry of a kind (one with an object).
    PayTable* Pays() const;
    const SettingBonus* FindBonus(SymbolKind style) const { return Pays() ? Pays()->Bonus(style) : nullptr; }
    // Shows an amount as the spin's win; only `fresh` of it joins the free-spin total, so
    // no coin is counted twice when a win is shown again with more added to it.
    void ShowWin(Coins val, Coins fresh);
    // The win presentation beside the machine.
    WinPresenter& Presenter();

private:
    friend class JackpotExchange;
    friend class SpinCycle;
    friend class SpinLedger;

    // The money steps (see PendingRecord).
    RandomSource& SpinSource() { return spinDraws ? *spinDraws : spinStream_; }
    void Phase(const char* phase) const;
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
    SeededRandom spinStream_;
    int awardedSymbol_ = -1;
};

}  // namespace nl
