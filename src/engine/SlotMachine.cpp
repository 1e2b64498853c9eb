#include "engine/SlotMachine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "engine/BetRules.h"
#include "engine/Cues.h"
#include "engine/DrawsFrom.h"
#include "engine/FreeSpinSeries.h"
#include "engine/JackpotClaims.h"
#include "engine/OutcomeTables.h"
#include "engine/PendingRecord.h"
#include "engine/ReelColumn.h"
#include "engine/Tile.h"
#include "engine/WinPresenter.h"
#include "engine/WinRules.h"
#include "model/PayData.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "progress/Experience.h"

namespace nl {

// Set in OnCreate. OnDestroy clears it only if it still names the machine being destroyed, so a
// machine created in the meantime keeps its entry.
SlotMachine* SlotMachine::Instance = nullptr;

// ---------------------------------------------------------------- set-up

void SlotMachine::OnCreate() {
    Instance = this;
    Presenter();
    // The pay table takes over its symbols when it first becomes active; the binding keeps
    // the hook harmless once this scene is gone.
    PayTable::onFirstActive = Bind(this, &SlotMachine::LoadSymbol);
    Device::SetTargetFrameRate(60);

    wallet_.Adopt(Wallet::Stored().balance);
    totalSpin = Prefs::GetInt("totalSpin", 0);
    ledger_.Open();
    // No press is taken before the machine is set up (lines, bet, labels, grid): the controls
    // stay disabled until then rather than racing the set-up.
    hud.ShowControlsReady(false, spinning_);
}

void SlotMachine::OnFirstActive() {
    jackpot_.Contribute(Coins());
    lanes = BetRules::Paylines();
    hud.ShowFreeSpins(0);
    bets_.SetLine();
    SetMoney(Money());
    ShowWin(Coins(), Coins());
    hud.ShowFreeSpinPanel(false);
    Cues::Trigger(hud.mainGame.Get(), Cues::kShow);
    LevelUpdate(0);
    if (Button* risk = hud.butRisk.Get()) {
        risk->AddListener(Bind(this, &SlotMachine::OnRiskButton));
    }
    if (BalanceStore::TakeNotice()) {
        hud.Notify(*this, kBalanceSetAsideText, 10);
    }
    hud.ShowSpinButtons(isAuto);
    setUp_ = true;
    // The free spins left by the last commit go on, with the bet that won them.
    if (std::optional<FreeSpinSeries::Stored> series = FreeSpinSeries(gameID).Load(lanes, betIndex)) {
        totalFreeSpins = series->left;
        indexRandom = series->symbol;
        lanes = series->lanes;
        betIndex = series->betIndex;
        bets_.SetLine();
        hud.ShowFreeSpins(totalFreeSpins);
        DisplayFreeSpins(true);
    }
    // Claims sent and never answered go again, under their own names.
    jackpot_.ResendStored();
    // A spin that was started and never settled is played out from its seed before any other.
    if (!ledger_.Recover() && totalFreeSpins > 0) {
        cycle_.AutoSpin();
    }
}

bool SlotMachine::IsReady() const {
    return setUp_ && !columns.empty();
}

void SlotMachine::OnAfterUpdate() {
    const bool ready = IsReady();
    if (ready != hud.ControlsReady()) {
        hud.ShowControlsReady(ready, spinning_);
    }
    if (Button* b = hud.butSpin.Get()) {
        b->interactable = ready && isInput && !isAuto && !inBonus && !inRisk;
    }
}

// Creates the component on first use, so callers get a presenter even if they run before OnCreate
// has finished.
WinPresenter& SlotMachine::Presenter() {
    if (!presenter_) {
        WinPresenter* presenter = GetObject()->AddComponent<WinPresenter>();
        presenter->machine = this;
        presenter_ = presenter;
    }
    return *presenter_;
}

void SlotMachine::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

// A table assigned to this machine wins over the shared instance. The result can be null, and
// callers check for that.
PayTable* SlotMachine::Pays() const {
    if (PayTable* p = payTable.Get()) {
        return p;
    }
    return PayTable::Instance;
}

// Must run before the first roll: it fills the symbol indexes, then the pictures, then the grid,
// each step using the one before it.
void SlotMachine::LoadSymbol() {
    PayTable* p = Pays();
    if (!p) {
        return;
    }
    symbols_.Assign(p->settingPays);
    totalSymbols = symbols_.Count();
    wildIndex = symbols_.wildIndex;
    scatterIndex = symbols_.scatterIndex;
    bonusIndex = symbols_.bonusIndex;
    otherIndex = symbols_.otherIndex;
    heartsIndex = symbols_.heartsIndex;

    // The indexes follow the order of ReelGrid::Special: wild, bonus, scatter, other. The faces
    // have to be loaded before InitArena, whose cells start out on a symbol.
    grid_.LoadFaces(*p, {wildIndex, bonusIndex, scatterIndex, otherIndex});

    totalFreeSpins = 0;
    InitArena();
}

// The indexes and the variant counters are passed in the same wild, bonus, scatter, other order,
// so each kind meets its own counter.
void SlotMachine::SymbolFace(int type, SpritePtr& still, const std::string*& gifPath) const {
    grid_.Face(Pays(), {wildIndex, bonusIndex, scatterIndex, otherIndex},
               {outcome.sWild, outcome.sBonus, outcome.sScatter, outcome.sOther}, type, still, gifPath);
}

void SlotMachine::InitArena() {
    ReelGrid::Destroy(columnObjects);
    ReelGrid::Layout layout;
    layout.cell = &cellItemPrefab;
    layout.anticipation = &anticipationEffect;
    layout.columns = totalLine;
    layout.cells = totalCell;
    layout.cellSize = cellSize;
    layout.cellScale = cellScale;
    layout.rightAxis = rightAxis;
    layout.forwardAxis = forwardAxis;
    ReelGrid::Columns built = ReelGrid::Build(*GetObject(), layout, this, totalSymbols);
    columnObjects = std::move(built.objects);
    columns = std::move(built.columns);
    anticipationEffects = std::move(built.anticipation);
    cycle_.ClearChoice();
}

void SlotMachine::OnRiskButton() {
    const SettingBonus* risk = FindBonus(SymbolKind::Wild);
    if (!risk) {
        return;
    }
    Cues::Trigger(hud.mainGame.Get(), Cues::kHide);
    Cues::Trigger(risk->bonusObj.Get(), Cues::kShow);
    cycle_.StopHandBack();
    hud.ShowRiskBackdrop(true);
    inRisk = true;
}

// ---------------------------------------------------------------- spin cycle

void SlotMachine::Spin() {
    // While the risk game is open its stake is the last win: a spin would replace it. Nothing
    // rolls before the machine is set up.
    if (!isInput || inRisk || !IsReady()) {
        return;
    }
    // The pick bonus is about to open: a spin now would cancel its opening. It hands play
    // back itself when it closes.
    if (inBonus && FindBonus(SymbolKind::Bonus)) {
        return;
    }
    if (!ledger_.WaitingGame().empty()) {
        hud.Refuse(*this, "FINISH THE LAST SPIN IN " + ledger_.WaitingGame(), false);
        return;
    }
    if (seriesCard_) {
        return;  // the card starts the series when it has drawn its symbol
    }
    Presenter().StopTriggers();
    // A bonus trigger stopped before its end would leave the spin button locked for good.
    inBonus = false;
    if (Money() < totalBet) {
        bets_.AutoBet();
        if (Money() < totalBet) {
            hud.Refuse(*this, "NOT ENOUGH COINS", true);
            return;
        }
    }
    if (lanes == 0 || Money().IsZero()) {
        hud.Refuse(*this, lanes == 0 ? "NO LINES" : "NOT ENOUGH COINS", Money().IsZero());
        return;
    }
    // This spin hands back on its own when evaluated; an earlier pending hand-back would
    // start a second spin in the middle of it.
    cycle_.StopHandBack();
    Presenter().StopLineHighlights();
    hud.LockControls(true);
    cycle_.ClearChoice();
    ++spinsStarted_;
    if (showTotalWin) {
        // A spin started while a series' total still shows ends it: the total is shown already,
        // and what this spin wins belongs to whatever it starts.
        showTotalWin = false;
        totalFreeWin = Coins();
    }
    SpinRecord started = ledger_.NewRecord();
    if (spinSeed) {
        started.seed = spinSeed();
    }
    SpinLedger::Phase("spin-start");
    ledger_.CommitStart(started);
    StartRoll(started);
    jackpot_.Contribute(JackpotService::Contribution(totalBet));
    Cues::Play(hud.spinSound);
}

// The outcome draw and the roll, from the spin's own stream and the state it started from.
void SlotMachine::StartRoll(const SpinRecord& started) {
    spinStream_.Seed(started.seed);
    const int spins = totalSpin;
    const float booster = timeCounter;
    totalSpin = started.totalSpin;
    timeCounter = started.timeCounter;
    {
        DrawsFrom draws(&SpinSource());
        OutcomeTables::DrawRandom(totalSpin, timeCounter, totalFreeSpins, outcome);
    }
    totalSpin = spins;
    timeCounter = booster;
    cycle_.Roll();
}

void SlotMachine::ResumeSpin(const SpinRecord& started) {
    Presenter().StopTriggers();
    cycle_.StopHandBack();
    inBonus = false;
    Presenter().StopLineHighlights();
    lanes = started.lanes;
    betIndex = started.betIndex;
    bet = started.bet;
    totalBet = started.totalBet;
    hud.ShowLines(lanes);
    hud.ShowBet(bet, totalBet);
    totalFreeSpins = started.freeSpinsBefore;
    indexRandom = started.indexRandom;
    hud.ShowFreeSpins(totalFreeSpins);
    if (totalFreeSpins > 0) {
        DisplayFreeSpins(true);
    }
    hud.LockControls(true);
    cycle_.ClearChoice();
    ledger_.Resume(started);
    StartRoll(started);
    Cues::Play(hud.spinSound);
}

void SlotMachine::StopPlay() {
    StopAllRoutines();
    CancelInvoke();
    Presenter().StopAllRoutines();
    Presenter().CancelInvoke();
    Presenter().StopTriggers();
    cycle_.Forget();
    spinning_ = false;
    seriesCard_ = false;
    ledger_.Abandon();
    inBonus = false;
    isInput = true;
}

int SlotMachine::SpinSymbol() const {
    return ledger_.Started() ? ledger_.Start().indexRandom : indexRandom;
}

// Hands over the symbol drawn in Evaluate once; a second call gets -1.
int SlotMachine::TakeAwardedSymbol() {
    const int symbol = awardedSymbol_;
    awardedSymbol_ = -1;
    return symbol;
}

void SlotMachine::StoreFreeSpins(int left) const {
    FreeSpinSeries(gameID).Store({left, awardedSymbol_ >= 0 ? awardedSymbol_ : indexRandom, lanes, betIndex});
}

void SlotMachine::AwardFreeSpins(int spins) {
    totalFreeSpins += spins;
    spinAwards_ += spins;
    if (totalFreeSpins <= PayData::totalFreeSpins) {
        // A new series: its symbol is drawn now, from the spin's draws, and committed with the
        // rest; the free-spin card shows it as its last draw.
        DrawsFrom draws(&SpinSource());
        awardedSymbol_ = symbols_.RandomNormal();
        seriesCard_ = true;
    }
    WinPresenter& presenter = Presenter();
    presenter.StartRoutine(presenter.FXRandom());
    hud.ShowFreeSpins(totalFreeSpins);
}

// ---------------------------------------------------------------- evaluation

void SlotMachine::FindMatch(int baseX, int baseY) {
    {
        // The settlement, one commit: every win of the spin, the new balance, the free spins
        // left, a jackpot claim to send and the spin's record, with the pending spin gone.
        Prefs::Batch step;
        spinning_ = false;
        // A spin whose start was committed has paid for itself already; one evaluated without a
        // start (a window set by hand) is charged here.
        const bool committed = ledger_.Started();
        const Coins balanceBefore = committed ? ledger_.Start().balanceBefore : Money();
        const bool usesFreeSpin = committed ? ledger_.Start().free : totalFreeSpins > 0;
        ledger_.BeginSettlement(committed ? SpinRecord() : ledger_.NewRecord());
        const SpinRecord& started = ledger_.Start();
        hud.LockControls(false);

        // A rolled spin plays with the free-spin symbol it started with throughout, whatever the
        // free-spin card shows meanwhile, so its record plays it again; a window set by hand is
        // evaluated with the symbol of the moment.
        const int evaluatedSymbol = committed ? started.indexRandom : indexRandom;
        const LineEvaluator::Window window = ReelGrid::Read(columns, baseX, baseY);
        const SpinSettlement::Outcome settled = SpinSettlement::Settle(
            window, symbols_, {lanes, bet, totalBet, usesFreeSpin, cycle_.Expanded(), evaluatedSymbol});
        const LineEvaluator::Result& ev = settled.evaluation;
        // The last free spin drops the free-spin symbol below; the record keeps the one evaluated.
        const int wins = static_cast<int>(ev.wins.size());
        WinPresenter& presenter = Presenter();
        presenter.ListWins(ev);
        if (cycle_.Expanded()) {
            presenter.MarkExpanded(baseX, baseY, wins);
        }

        // Every step below shows at once, in this order: the bet, the line win, the scatters.
        if (usesFreeSpin) {
            --totalFreeSpins;
            hud.ShowFreeSpins(totalFreeSpins);
            if (totalFreeSpins <= 0) {
                DisplayFreeSpins(false);
                showTotalWin = true;
            }
        } else if (!committed) {
            SetMoney(Money() - settled.charge);
        }
        ShowWin(settled.lineWin, settled.lineWin);
        SetMoney(Money() + settled.lineWin);

        if (wins > 0) {
            presenter.StartLineHighlights(wins);
        }
        StartRoutine(SpinCycle::DelayAction(1, [this] { isInput = true; }));

        if (ev.scatters == 2) {
            // The line win is already counted; only the returned bet is new.
            ShowWin(settled.shownWin, settled.scatterReturn);
            SetMoney(Money() + settled.scatterReturn);
            presenter.ShowScatters();  // the two scatters that paid light up as line wins do
        } else if (ev.scatters >= 3) {
            AwardFreeSpins(settled.freeSpinsAwarded);
            presenter.ShowScatters();
        }
        if (ev.others >= 1) {
            presenter.ShowBooster(ev);
        }
        if (pickBonusWon && CheckBonus(ev.bonuses)) {
            pickBonusWon();
        }
        presenter.StartBonusTrigger(ev.bonuses);

        const WinRules::Presentation mode = WinRules::Mode(showTotalWin, settled.bigWin, totalFreeSpins);
        if (mode != WinRules::Presentation::None) {
            presenter.StartBigWin(ev.bonuses);
        }
        if (ev.jackpot) {
            presenter.ShowJackpot();
            // The claim is stored with the settlement and sent only after it is committed.
            jackpot_.Claim(committed ? started.id : 0);
        }
        if (mode == WinRules::Presentation::None && ev.scatters <= 2) {
            cycle_.HandBackAfter(settled.handBackDelay, ev.bonuses);
        }
        ledger_.Settle(ledger_.Settled(settled, window, usesFreeSpin, evaluatedSymbol, balanceBefore));
        if (spinSettled && committed) {
            spinSettled(ledger_.Last());
        }
        StoreFreeSpins(totalFreeSpins);
        SpinLedger::Phase("settle-commit");
    }
    SpinLedger::Phase("settled");
}

void SlotMachine::CloseBonus(SymbolKind style) {
    if (FindBonus(style)) {
        Cues::Trigger(hud.mainGame.Get(), Cues::kShow);
    }
    cycle_.AutoSpin();
    if (style == SymbolKind::Bonus) {
        inBonus = false;
    }
    if (style == SymbolKind::Wild) {
        hud.ShowRiskBackdrop(false);
        inRisk = false;
    }
}

// ---------------------------------------------------------------- presentation

void SlotMachine::ShowWin(Coins val, Coins fresh) {
    if (totalFreeSpins > 0) {
        totalFreeWin += fresh;
    }
    Presenter().ShowWinAmount(val);
    lastWin = val;
}

// ---------------------------------------------------------------- bets, lines and balance

void SlotMachine::SetMoney(Coins val) {
    wallet_.Set(val, *this, hud.moneyLabel, coinShower);
    SpinLedger::Phase("balance-set");
    if (BetRules::IsLowBalance(Money())) {
        hud.OpenStore();
    }
}

void SlotMachine::PlusMoney(Coins val) {
    SetMoney(Money() + val);
}

void SlotMachine::DisplayFreeSpins(bool isON) {
    if (!isON) {
        // The series is over whether or not the scene shows it: the free-spin symbol must not
        // expand on the paid spins that follow.
        indexRandom = -1;
    }
    hud.ShowFreeSpinPanel(isON);
}

void SlotMachine::LevelUpdate(int64_t exp) {
    if (Experience* x = Experience::Instance) {
        x->LevelUpdate(exp, hud.LevelName.Get(), hud.LevelProcess.Get(), hud.processLevel.Get());
    }
    if (rankingRequest) {
        rankingRequest("update");
    }
}

// ---------------------------------------------------------------- jackpot, card, booster

// ---------------------------------------------------------------- outcome shaping

}  // namespace nl
