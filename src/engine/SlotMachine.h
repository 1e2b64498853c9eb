#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BetPanel.h"
#include "engine/ColumnShaper.h"
#include "engine/FreeSpinSeries.h"
#include "engine/GameRecall.h"
#include "engine/JackpotClaims.h"
#include "engine/LineEvaluator.h"
#include "engine/OutcomeState.h"
#include "engine/ReelGrid.h"
#include "engine/SpinRecord.h"
#include "engine/SpinSettlement.h"
#include "engine/SymbolSet.h"
#include "engine/Wallet.h"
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
class PayTable;
class SettingBonus;
class Tile;
class WinPresenter;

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
    std::vector<bool> anticipationPending;

    // --- symbols (mirrors of the loaded symbol list; -1 when the game has none of a kind)
    Ref<PayTable> payTable;
    int totalSymbols = 0;
    int wildIndex = -1;
    int scatterIndex = -1;
    int bonusIndex = -1;
    int otherIndex = -1;
    int heartsIndex = -1;

    // --- balance and bet
    Coins money = Coins::Whole(10000);
    double tweenMoney = 0;  // the balance as the label shows it during a count-up (a view)
    int lanes = 25;
    int betIndex = 0;
    Coins bet = Coins::Whole(1);
    Coins totalBet = Coins::Whole(25);

    // --- spin cycle and outcome shaping
    bool isInput = true;
    bool isAuto = false;
    // While it answers true (a popup waits for the player), auto-play and free spins hold their
    // next spin; they go on once it answers false.
    std::function<bool()> holdPlay;
    RoutineHandle waitHolder;
    int totalSpin = 0;
    OutcomeState outcome;  // allowWin .. allowOther and the counters sScatter .. sBonus
    std::vector<Ref<Tile>> result;
    bool keepCheck = false;
    int indexRandom = -1;
    float timeCounter = 0;
    bool wildHighlighted = false;
    RoutineHandle handBackRoutine;
    RoutineHandle bonusTriggerRoutine;
    RoutineHandle scatterRoutine;

    // --- win state
    int totalFreeSpins = 0;
    bool showTotalWin = false;
    Coins totalFreeWin;
    Coins lastWin;
    std::vector<int> winningLines;
    std::vector<int> typeList;
    std::vector<int> countList;
    double bigWinValue = 0;  // the big-win label's count-up (a view)
    int highlightCounter = 0;
    bool isHighlight = false;
    std::vector<Ref<SceneObject>> highlightLines;
    Coins jackpot;

    // --- modes
    bool inRisk = false;
    bool inBonus = false;

    // --- wiring to the scene
    Ref<SceneObject> mainGame;
    Ref<Button> butRisk;
    Ref<Button> butSpin;
    Ref<Button> butAutoSpin;
    Ref<Button> butFreeSpin;
    Ref<SceneObject> ranking;
    std::vector<Ref<SceneObject>> effectWin;
    Ref<AudioSource> spinSound;
    Ref<AudioSource> stopSound;
    Ref<AudioSource> cashSound;
    Ref<AudioSource> clickSound;
    Ref<AudioSource> anticipationSound;
    std::vector<AudioClipPtr> soundScatter;
    Ref<HighlightLine> highlightLine;
    Template highlightLineRecipe;  // builds the copies of highlightLine
    Ref<Text> moneyLabel;
    Ref<Text> lineBetLabel;
    Ref<Text> betLabel;
    Ref<Text> lineLabel;
    Ref<Text> winLabel;
    Ref<Text> freeSpinsLabel;
    Ref<SceneObject> freeSpinsObject;
    Ref<SceneObject> riskBackground;
    Ref<SceneObject> fxCoin;
    Ref<SceneObject> cardRandom;
    std::vector<AudioClipPtr> soundRandom;
    std::vector<SpritePtr> spritesRandom;
    Ref<SceneObject> listPoint;
    Ref<SceneObject> bigWinAnim;
    Ref<Text> bigWinLabel;
    std::vector<AudioClipPtr> bigWinClips;
    std::vector<Ref<Button>> disableWhenSpin;
    Ref<Text> LevelName;
    Ref<Text> LevelProcess;
    Ref<Image> processLevel;
    Ref<Text> labelJackpot;
    Ref<SceneObject> animIAP;
    // A short message shown when a spin is refused, or when the stored balance could not be read
    // (optional).
    Ref<Text> messageLabel;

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
    static constexpr const char* kPendingSpinKey = "spinPending";
    static constexpr const char* kPendingClaimKey = JackpotClaims::kKey;
    static constexpr const char* kFreeSpinsKey = FreeSpinSeries::kKey;
    static constexpr const char* kSpinIdKey = "spinId";
    // Shown when the stored balance could not be read (it is kept aside, BalanceStore).
    static constexpr const char* kBalanceSetAsideText =
        "THE STORED BALANCE COULD NOT BE READ: IT IS KEPT ASIDE";
    // Seconds between two tries of a jackpot claim that got no answer.
    static constexpr float kClaimRetrySeconds = 5;

    // --- lifecycle (creation, first active, after every frame)
    void OnCreate() override;
    void OnFirstActive() override;
    void OnAfterUpdate() override;
    void OnDestroy() override;

    // --- set-up
    void LoadSymbol();
    void InitArena();
    void InitLabels();
    void OnRiskButton();
    void ExitGame();
    int SymbolCount() const;
    // The still picture and the animation path of a cell showing `type` (SetTileType).
    void SymbolFace(int type, SpritePtr& still, const std::string*& gifPath) const;

    // --- spin cycle
    void DoSpin();
    void OnSpinPress(bool isDown);
    void ToggleAuto();
    void Spin();
    void AutoSpin();
    void ClearChoice();
    Routine DelayAction(float dTime, Action callback);
    Routine RepeatAction(float dTime, int count, Action callback1, Action callback2, Action callback3,
                         int col);
    int MinimumRun(int index) const;
    void DoRoll();
    Routine ChangeColumn();
    Routine WaitHolder();
    // Set up (first active done, grid built): before that every press is refused.
    bool IsReady() const;
    // Rolling or settling: a spin has started and has not been evaluated yet.
    bool IsSpinning() const { return spinning_; }
    // A jackpot claim has been sent for a spin that onEvaluated has not been told about yet.
    bool ClaimPending() const { return claimPending_; }
    // Spins started so far: a presentation that hands play back checks that none began since.
    uint64_t SpinsStarted() const { return spinsStarted_; }
    // A new series' card is drawing its symbol: no spin starts until it hands play back itself
    // (a pick bonus won beside the series closes earlier and would start the first free spin
    // with the card's passing symbol). The card ends it.
    bool SeriesCardOpen() const { return seriesCard_; }
    void EndSeriesCard() { seriesCard_ = false; }
    // Plays a spin whose start is already committed (the pending spin found at start, or a
    // recorded spin played again): its stake and starting state come from `started`, its draws
    // from its seed; nothing is charged, counted or gained. It settles and commits like any spin.
    void ResumeSpin(const SpinRecord& started);
    // Stops every step still pending from earlier spins (hand-backs, highlights, the card, the
    // booster), so that a recorded spin can be played again on its own.
    void StopPlay();
    // The free-spin symbol the running spin plays with: the one it started with.
    int SpinSymbol() const;
    // A symbol in [0, n) for a rolling cell, from the spin's draws.
    int DrawCell(int n);
    // The free-spin symbol drawn and committed by the settlement of a new series, which the
    // free-spin card shows last; -1 when none waits. Taking it clears it.
    int TakeAwardedSymbol();
    // The last settled spin.
    const SpinRecord& LastRecord() const { return record_; }
    // The pick bonus opened by the last settled spin paid `paid` (already in the balance): it
    // joins that spin's record and its entry for recall.
    void RecordBonusWin(Coins paid);
    // The game of a pending spin that waits for its own game before any spin starts here;
    // empty when none waits.
    const std::string& WaitingGame() const { return waitingGame_; }
    // Settles the waiting spin without playing it, for a game that is no longer offered: its
    // bet is handed back in one commit with its record (kept for HISTORY, marked as returned)
    // and the pending spin gone. False, changing nothing, when no spin waits.
    bool ReturnWaitingBet();

    // --- evaluation
    void FindMatch(int baseX, int baseY);
    bool CheckBonus(int bonus) const;
    AudioClipPtr SoundBonus(SymbolKind style) const;
    void CloseBonus(SymbolKind style);

    // --- presentation
    void SetWin(Coins val);
    void DisplayHighlight(int baseX, int baseY, bool isSingle);
    void ClearHighlight();

    // --- bets, lines and balance
    // The line and bet controls.
    BetPanel& Bets() { return bets_; }
    void SetMoney(Coins val);
    void PlusMoney(Coins val);
    void TweenMoney(Coins val);
    void SetFreeSpins(int val);
    void DisplayFreeSpins(bool isON);
    void LevelUpdate(int64_t exp);

    // --- jackpot, free-spin card, booster, leaderboard
    Routine SendJackpot(Coins addjp, bool isjp);
    Routine FXRandom();
    Routine FXBooster(Ref<SceneObject> b);
    // "BOOSTER TIME REMAINING: m:ss" for the whole seconds of `seconds`.
    static std::string BoosterText(float seconds);

    // --- outcome shaping
    void RandomStateResult();
    void ChangeResult(int column, const std::array<Tile*, 3>& tiles);
    int RandomType() const;

    // The symbols as the rules see them.
    const SymbolSet& Symbols() const { return symbols_; }
    // The cell of window column c, row r.
    Tile* WindowCell(int baseX, int baseY, int c, int r) const;
    const ReelGrid& Grid() const { return grid_; }

    // The pay table of this scene, and its bonus entry of a kind (one with an object).
    PayTable* Pays() const;
    const SettingBonus* FindBonus(SymbolKind style) const;
    // Shows an amount as the spin's win; only `fresh` of it joins the free-spin total, so
    // no coin is counted twice when a win is shown again with more added to it.
    void ShowWin(Coins val, Coins fresh);
    // Stops the routine of `handle`, if any, and clears the handle.
    void StopHandle(RoutineHandle& handle);

private:
    // Tells the cells and the scene what a column stop did.
    class StopListener : public ColumnShaper::Listener {
    public:
        SlotMachine* machine = nullptr;  // the machine this listener is a member of
        std::array<Ref<Tile>, 3> tiles;  // the window of the stopping column
        void OnCellSymbol(int row, int symbol) override;
        void OnScatterLanded(int landed) override;
        void OnAnticipation(int column) override;
    };

    WinPresenter& Presenter();
    void ShowControlsReady(bool ready);
    // Settles the window of roll `roll` once, unless a later roll replaced it.
    void SettleRoll(uint64_t roll);
    void Refuse(const std::string& message, bool openStore);
    // Shows `message` on messageLabel for `seconds`.
    void Notify(const std::string& message, float seconds);
    // Tells onEvaluated about the spin just settled, or keeps it until its jackpot claim is paid.
    void Record(const SpinSettlement::Outcome& outcome, const LineEvaluator::Window& window,
                bool usesFreeSpin, int evaluatedSymbol, Coins balanceBefore);
    // SendJackpot with the name of the claim it makes.
    Routine Exchange(Coins addjp, bool isjp, std::string claimId);
    // FindMatch without its commit.
    void Evaluate(int baseX, int baseY);
    Routine AutoSpinAfter(double seconds, int totalBonus);
    Routine AutoSpinDelay();
    // The money steps (see PendingRecord).
    RandomSource& SpinSource() { return spinDraws ? *spinDraws : spinStream_; }
    void Phase(const char* phase) const;
    SpinRecord StartRecord();
    void CommitStart(const SpinRecord& started);
    void StartRoll(const SpinRecord& started);
    // The number of the last spin started ("spinId": an int, or 64-bit decimal text past 2^31-1).
    static int64_t LastSpinId();
    static void StoreSpinId(int64_t id);
    void StoreFreeSpins(int left) const;
    // Awards `spins` free spins: the one place a series starts or grows (a new series draws its
    // symbol here), with the free-spin card.
    void AwardFreeSpins(int spins);
    void RestoreStored();
    Routine SettleStored(SpinRecord started);

    BetPanel bets_{*this};
    SymbolSet symbols_;
    ColumnShaper shaper_;
    StopListener stopListener_;
    ReelGrid grid_;
    Wallet wallet_{money, tweenMoney};
    Ref<WinPresenter> presenter_;
    bool spinning_ = false;
    bool setUp_ = false;                       // the first-active steps have run
    bool controlsReady_ = false;               // the controls last shown as taking presses
    uint64_t roll_ = 0;                        // the latest roll
    bool rollSettled_ = false;                 // the latest roll's window has been settled
    std::vector<RoutineHandle> rollRoutines_;  // the columns of the latest roll
    // The record of the last evaluated spin, kept until onEvaluated is told (only filled when
    // someone listens), and the free spins awarded since the spin started.
    SpinRecord record_;
    bool claimPending_ = false;
    int spinAwards_ = 0;
    uint64_t spinsStarted_ = 0;
    bool seriesCard_ = false;
    uint64_t evaluations_ = 0;  // FindMatch calls so far: which spin a claim belongs to
    SeededRandom spinStream_;
    // The running spin as its start was committed; startCommitted_ until it is settled.
    SpinRecord started_;
    bool startCommitted_ = false;
    int awardedSymbol_ = -1;
    JackpotClaims claims_;   // sent and not yet paid, as stored
    std::string nextClaim_;  // the claim the next SendJackpot(0, true) sends
    std::unique_ptr<GameRecall> recall_;
    std::string waitingGame_;               // the game of a pending spin that is not this one
    RandomSource* presentation_ = nullptr;  // what drew before a column stop's draws
};

}  // namespace nl
