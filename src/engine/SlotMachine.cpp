#include "engine/SlotMachine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "engine/BetRules.h"
#include "engine/Cues.h"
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

SlotMachine* SlotMachine::Instance = nullptr;

namespace {

void SetShown(const Ref<Button>& button, bool shown) {
    if (Button* b = button.Get()) {
        b->GetObject()->SetActive(shown);
    }
}

// Routes Random's draws to `source` while it lives, then back to the source that drew before.
class DrawsFrom {
public:
    explicit DrawsFrom(RandomSource* source) : previous_(Random::Replaced()) { Random::SetSource(source); }
    ~DrawsFrom() { Random::SetSource(previous_); }
    DrawsFrom(const DrawsFrom&) = delete;
    DrawsFrom& operator=(const DrawsFrom&) = delete;
    RandomSource* Previous() const { return previous_; }

private:
    RandomSource* previous_;
};

}  // namespace

// ---------------------------------------------------------------- set-up

void SlotMachine::OnCreate() {
    Instance = this;
    stopListener_.machine = this;
    Presenter();
    // The pay table takes over its symbols when it first becomes active; the binding keeps
    // the hook harmless once this scene is gone.
    PayTable::onFirstActive = Bind(this, &SlotMachine::LoadSymbol);
    Device::SetTargetFrameRate(60);

    money = Wallet::Stored().balance;
    totalSpin = Prefs::GetInt("totalSpin", 0);
    recall_ = std::make_unique<GameRecall>();
    // No press is taken before the machine is set up (lines, bet, labels, grid): the controls
    // stay disabled until then rather than racing the set-up.
    ShowControlsReady(false);
}

void SlotMachine::OnFirstActive() {
    StartRoutine(SendJackpot(Coins(), false));
    lanes = BetRules::Paylines();
    InitLabels();
    Cues::Trigger(mainGame.Get(), Cues::kShow);
    LevelUpdate(0);
    if (Button* risk = butRisk.Get()) {
        risk->AddListener(Bind(this, &SlotMachine::OnRiskButton));
    }
    if (BalanceStore::TakeNotice()) {
        Notify(kBalanceSetAsideText, 10);
    }
    SetShown(butSpin, !isAuto);
    SetShown(butAutoSpin, isAuto);
    setUp_ = true;
    RestoreStored();
}

bool SlotMachine::IsReady() const {
    return setUp_ && !columns.empty();
}

void SlotMachine::ShowControlsReady(bool ready) {
    controlsReady_ = ready;
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = ready && !spinning_;
        }
    }
    for (const Ref<Button>& b : {butSpin, butAutoSpin}) {
        if (Button* button = b.Get()) {
            button->interactable = ready;
        }
    }
}

void SlotMachine::Phase(const char* phase) const {
    if (onPhase) {
        onPhase(phase);
    }
}

void SlotMachine::RestoreStored() {
    // The free spins left by the last commit go on, with the bet that won them.
    if (std::optional<FreeSpinSeries::Stored> series = FreeSpinSeries(gameID).Load(lanes, betIndex)) {
        totalFreeSpins = series->left;
        indexRandom = series->symbol;
        lanes = series->lanes;
        betIndex = series->betIndex;
        bets_.SetLine();
        SetFreeSpins(totalFreeSpins);
        DisplayFreeSpins(true);
    }
    // Claims sent and never answered go again, under their own names.
    claims_.Load(gameID);
    for (const JackpotClaims::Claim& claim : claims_.All()) {
        nextClaim_ = claim.id;
        StartRoutine(SendJackpot(Coins(), true));
    }
    // A spin that was started and never settled is played out from its seed before any other.
    std::optional<SpinRecord> pending;
    if (std::optional<nlohmann::json> json = PendingRecord(kPendingSpinKey).Get()) {
        pending = SpinRecord::FromJson(*json);
    }
    if (pending && !pending->game.empty() && pending->game != gameID) {
        // Another game's symbols would give it another outcome: it waits for its own game,
        // and no spin starts here before it is settled there.
        waitingGame_ = pending->game;
    } else if (pending) {
        isInput = false;
        StartRoutine(SettleStored(*pending));
    } else if (totalFreeSpins > 0) {
        AutoSpin();
    }
}

bool SlotMachine::ReturnWaitingBet() {
    std::optional<SpinRecord> pending;
    if (std::optional<nlohmann::json> json = PendingRecord(kPendingSpinKey).Get()) {
        pending = SpinRecord::FromJson(*json);
    }
    if (waitingGame_.empty() || !pending || pending->game != waitingGame_) {
        return false;
    }
    SpinRecord r = *pending;
    r.betReturned = r.Charged();
    r.balanceBefore = money;
    {
        Prefs::Batch step;
        SetMoney(money + r.betReturned);
        r.balanceAfter = money;
        recall_->Add(r);
        PendingRecord(kPendingSpinKey).Clear();
        Phase("return-commit");
    }
    Phase("returned");
    waitingGame_.clear();
    return true;
}

Routine SlotMachine::SettleStored(SpinRecord started) {
    // The grid is built when the pay table first becomes active, which may come later.
    while (columns.empty()) {
        co_await NextFrame();
    }
    ResumeSpin(started);
}

void SlotMachine::OnAfterUpdate() {
    const bool ready = IsReady();
    if (ready != controlsReady_) {
        ShowControlsReady(ready);
    }
    if (Button* b = butSpin.Get()) {
        b->interactable = ready && isInput && !isAuto && !inBonus && !inRisk;
    }
}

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

PayTable* SlotMachine::Pays() const {
    if (PayTable* p = payTable.Get()) {
        return p;
    }
    return PayTable::Instance;
}

int SlotMachine::SymbolCount() const {
    const PayTable* p = Pays();
    return p ? static_cast<int>(p->settingPays.size()) : 0;
}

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

    grid_.LoadFaces(*p, {wildIndex, bonusIndex, scatterIndex, otherIndex});

    totalFreeSpins = 0;
    InitArena();
}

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
    anticipationPending.assign(static_cast<size_t>(totalLine), false);
    ClearChoice();
}

void SlotMachine::InitLabels() {
    SetFreeSpins(0);
    bets_.SetLine();
    SetMoney(money);
    SetWin(Coins());
    SetShown(butFreeSpin, false);
}

const SettingBonus* SlotMachine::FindBonus(SymbolKind style) const {
    const PayTable* p = Pays();
    if (!p) {
        return nullptr;
    }
    for (const SettingBonus& entry : p->settingBonus) {
        if (entry.tyleStyle == style && entry.bonusObj) {
            return &entry;
        }
    }
    return nullptr;
}

void SlotMachine::OnRiskButton() {
    const SettingBonus* risk = FindBonus(SymbolKind::Wild);
    if (!risk) {
        return;
    }
    Cues::Trigger(mainGame.Get(), Cues::kHide);
    Cues::Trigger(risk->bonusObj.Get(), Cues::kShow);
    StopHandle(handBackRoutine);
    if (SceneObject* backdrop = riskBackground.Get()) {
        backdrop->SetActive(true);
    }
    inRisk = true;
}

void SlotMachine::ExitGame() {
    Device::Quit();
}

// ---------------------------------------------------------------- spin cycle

void SlotMachine::StopHandle(RoutineHandle& handle) {
    if (!handle.IsNull()) {
        StopRoutine(handle);
        handle = {};
    }
}

void SlotMachine::DoSpin() {
    if (!isAuto && IsReady()) {
        Spin();
    }
}

void SlotMachine::OnSpinPress(bool isDown) {
    if (isDown && IsReady()) {
        StopHandle(waitHolder);
        waitHolder = StartRoutine(WaitHolder());
    } else {
        StopHandle(waitHolder);
    }
}

Routine SlotMachine::WaitHolder() {
    co_await Wait(2);
    waitHolder = {};
    Button* spin = butSpin.Get();
    if (spin && spin->GetObject()->ActiveSelf()) {
        SetShown(butSpin, false);
        SetShown(butAutoSpin, true);
        ToggleAuto();
        Cues::Play(clickSound);
    }
}

void SlotMachine::ToggleAuto() {
    if (!IsReady()) {
        return;
    }
    isAuto = !isAuto;
    if (!isAuto) {
        // Free spins keep running on their own.
        if (totalFreeSpins <= 0) {
            StopHandle(handBackRoutine);
        }
        SetShown(butSpin, true);
        SetShown(butAutoSpin, false);
    } else if (isInput) {
        Spin();
    }
}

void SlotMachine::Refuse(const std::string& message, bool openStore) {
    if (openStore) {
        Cues::Trigger(animIAP.Get(), Cues::kOpen);
    }
    Notify(message, 2);
}

void SlotMachine::Notify(const std::string& message, float seconds) {
    if (Text* label = messageLabel.Get()) {
        label->SetText(message);
        label->GetObject()->SetActive(true);
        CancelInvoke("HideMessage");
        Invoke("HideMessage", seconds, [this] {
            if (Text* l = messageLabel.Get()) {
                l->GetObject()->SetActive(false);
            }
        });
    }
}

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
    if (!waitingGame_.empty()) {
        Refuse("FINISH THE LAST SPIN IN " + waitingGame_, false);
        return;
    }
    if (seriesCard_) {
        return;  // the card starts the series when it has drawn its symbol
    }
    StopHandle(scatterRoutine);
    StopHandle(bonusTriggerRoutine);
    // A bonus trigger stopped before its end would leave the spin button locked for good.
    inBonus = false;
    if (money < totalBet) {
        bets_.AutoBet();
        if (money < totalBet) {
            Refuse("NOT ENOUGH COINS", true);
            return;
        }
    }
    if (lanes == 0 || money.IsZero()) {
        Refuse(lanes == 0 ? "NO LINES" : "NOT ENOUGH COINS", money.IsZero());
        return;
    }
    // This spin hands back on its own when evaluated; an earlier pending hand-back would
    // start a second spin in the middle of it.
    StopHandle(handBackRoutine);
    Presenter().StopLineHighlights();
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = false;
        }
    }
    ClearChoice();
    ++spinsStarted_;
    if (showTotalWin) {
        // A spin started while a series' total still shows ends it: the total is shown already,
        // and what this spin wins belongs to whatever it starts.
        showTotalWin = false;
        totalFreeWin = Coins();
    }
    const SpinRecord started = StartRecord();
    Phase("spin-start");
    CommitStart(started);
    StartRoll(started);
    StartRoutine(SendJackpot(JackpotService::Contribution(totalBet), false));
    Cues::Play(spinSound);
}

SpinRecord SlotMachine::StartRecord() {
    SpinRecord r;
    r.id = LastSpinId() + 1;
    r.time = static_cast<int64_t>(Device::NowUtc());
    r.game = gameID;
    r.seed = Random::NewSeed();
    r.lanes = lanes;
    r.betIndex = betIndex;
    r.totalSpin = totalSpin;
    r.timeCounter = timeCounter;
    r.freeSpinsBefore = totalFreeSpins;
    r.free = totalFreeSpins > 0;
    r.indexRandom = indexRandom;
    r.bet = bet;
    r.totalBet = totalBet;
    r.balanceBefore = money;
    return r;
}

// The start of a spin, one commit: the bet (or the free spin used), the experience, the count
// and the record of the spin with its seed. From here on the outcome is fixed.
void SlotMachine::CommitStart(const SpinRecord& started) {
    {
        Prefs::Batch step;
        if (!started.free) {
            SetMoney(money - started.totalBet);
        }
        LevelUpdate(Experience::SpinExperience(totalBet, timeCounter));
        // The count stays at its top rather than wrap to a negative count (which -1 would read
        // as a coin buyer).
        if (totalSpin != -1 && totalSpin < INT32_MAX) {
            ++totalSpin;
            Prefs::SetInt("totalSpin", totalSpin);
        }
        StoreSpinId(started.id);
        PendingRecord(kPendingSpinKey).Put(started.ToJson());
        StoreFreeSpins(started.free ? totalFreeSpins - 1 : totalFreeSpins);
        Prefs::Save();
        Phase("spin-commit");
    }
    started_ = started;
    startCommitted_ = true;
    Phase("spin-committed");
}

// The outcome draw and the roll, from the spin's own stream and the state it started from.
void SlotMachine::StartRoll(const SpinRecord& started) {
    spinStream_.Seed(started.seed);
    const int spins = totalSpin;
    const float booster = timeCounter;
    totalSpin = started.totalSpin;
    timeCounter = started.timeCounter;
    RandomStateResult();
    totalSpin = spins;
    timeCounter = booster;
    DoRoll();
}

void SlotMachine::ResumeSpin(const SpinRecord& started) {
    StopHandle(scatterRoutine);
    StopHandle(bonusTriggerRoutine);
    StopHandle(handBackRoutine);
    inBonus = false;
    Presenter().StopLineHighlights();
    lanes = started.lanes;
    betIndex = started.betIndex;
    bet = started.bet;
    totalBet = started.totalBet;
    Cues::SetLabel(lineLabel, std::to_string(lanes));
    Cues::SetLabel(lineBetLabel, Format::Grouped(bet));
    Cues::SetLabel(betLabel, Format::Grouped(totalBet));
    totalFreeSpins = started.freeSpinsBefore;
    indexRandom = started.indexRandom;
    SetFreeSpins(totalFreeSpins);
    if (totalFreeSpins > 0) {
        DisplayFreeSpins(true);
    }
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = false;
        }
    }
    ClearChoice();
    started_ = started;
    startCommitted_ = true;
    StartRoll(started);
    Cues::Play(spinSound);
}

void SlotMachine::StopPlay() {
    StopAllRoutines();
    CancelInvoke();
    Presenter().StopAllRoutines();
    Presenter().CancelInvoke();
    handBackRoutine = {};
    bonusTriggerRoutine = {};
    scatterRoutine = {};
    waitHolder = {};
    spinning_ = false;
    seriesCard_ = false;
    claimPending_ = false;
    startCommitted_ = false;
    inBonus = false;
    isInput = true;
}

void SlotMachine::RecordBonusWin(Coins paid) {
    record_.bonusWin += paid;
    record_.balanceAfter = money;
    if (recall_) {
        recall_->PayBonus(paid, money);
    }
}

int SlotMachine::SpinSymbol() const {
    return startCommitted_ ? started_.indexRandom : indexRandom;
}

int SlotMachine::DrawCell(int n) {
    return SpinSource().NextInt(0, n);
}

int SlotMachine::TakeAwardedSymbol() {
    const int symbol = awardedSymbol_;
    awardedSymbol_ = -1;
    return symbol;
}

int64_t SlotMachine::LastSpinId() {
    if (!Prefs::HasKey(kSpinIdKey)) {
        return 0;
    }
    const std::string text = Prefs::GetString(kSpinIdKey, "");
    if (!text.empty()) {
        int64_t id = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (error == std::errc() && end == text.data() + text.size() && id > 0) {
            return id;
        }
        // Unreadable: carry on after the newest spin kept for recall, so no kept number repeats.
        int64_t newest = 0;
        for (const SpinRecord& r : GameRecall::Load()) {
            newest = std::max(newest, r.id);
        }
        return newest;
    }
    return std::max(0, Prefs::GetInt(kSpinIdKey, 0));
}

void SlotMachine::StoreSpinId(int64_t id) {
    // An int while it fits (as earlier versions stored it), its decimal text beyond.
    if (id <= INT32_MAX) {
        Prefs::SetInt(kSpinIdKey, static_cast<int>(id));
    } else {
        Prefs::SetString(kSpinIdKey, std::to_string(id));
    }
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
        awardedSymbol_ = RandomType();
        seriesCard_ = true;
    }
    WinPresenter& presenter = Presenter();
    presenter.StartRoutine(presenter.FXRandom());
    SetFreeSpins(totalFreeSpins);
}

void SlotMachine::AutoSpin() {
    StartRoutine(AutoSpinDelay());
}

Routine SlotMachine::AutoSpinDelay() {
    co_await Wait(1);
    while (holdPlay && holdPlay()) {
        co_await Wait(0.1);
    }
    // A spin started by hand meanwhile hands back itself once evaluated.
    if (!inRisk && (isAuto || totalFreeSpins >= 1) && !spinning_) {
        isInput = true;
        Spin();
    }
}

void SlotMachine::ClearChoice() {
    ClearHighlight();
    for (const auto& column : columns) {
        if (ReelColumn* line = column.Get()) {
            for (const auto& cell : line->items) {
                if (Tile* tile = cell.Get()) {
                    tile->UnSetChoice();
                }
            }
        }
    }
}

Routine SlotMachine::DelayAction(float dTime, Action callback) {
    co_await Wait(dTime);
    if (callback) {
        callback();
    }
}

Routine SlotMachine::RepeatAction(float dTime, int count, Action callback1, Action callback2,
                                  Action callback3, int col) {
    for (;;) {
        if (col != -1 && count >= 2 && col >= 0 && static_cast<size_t>(col) < anticipationPending.size() &&
            anticipationPending[static_cast<size_t>(col)]) {
            count += 7 * col;
            anticipationPending[static_cast<size_t>(col)] = false;
        }
        if (count >= 2) {
            if (callback1) {
                callback1();
            }
        } else if (callback3) {
            callback3();
        }
        count -= 1;
        if (count < 1) {
            co_return;
        }
        if (count == 1 && callback2) {
            callback2();
        }
        co_await Wait(dTime);
    }
}

int SlotMachine::MinimumRun(int index) const {
    return symbols_.MinimumRun(index);
}

void SlotMachine::DoRoll() {
    // A new roll replaces any still running: two rolls would stop each column twice and settle
    // the window twice.
    for (RoutineHandle& r : rollRoutines_) {
        StopHandle(r);
    }
    rollRoutines_.clear();
    ++roll_;
    rollSettled_ = false;
    wildHighlighted = false;
    spinAwards_ = 0;
    anticipationPending.assign(static_cast<size_t>(totalLine), false);
    for (const auto& effect : anticipationEffects) {
        if (SceneObject* o = effect.Get()) {
            o->SetActive(false);
        }
    }
    spinning_ = true;
    for (int c = 0; c < totalLine; ++c) {
        rollRoutines_.push_back(StartRoutine(RepeatAction(
            0.05f, 8 + 5 * c,
            [this, c] {
                if (ReelColumn* l = columns[static_cast<size_t>(c)].Get()) {
                    l->RollCells(true);
                }
            },
            [this] { Cues::Play(stopSound); },
            [this, c] {
                if (ReelColumn* l = columns[static_cast<size_t>(c)].Get()) {
                    l->RollCells(false);
                }
            },
            c)));
    }
    isInput = false;
}

void SlotMachine::SettleRoll(uint64_t roll) {
    // Each roll settles once, and only the latest: a window is never settled twice.
    if (roll != roll_ || rollSettled_) {
        return;
    }
    rollSettled_ = true;
    FindMatch(0, 2);
}

Routine SlotMachine::ChangeColumn() {
    const uint64_t roll = roll_;
    keepCheck = false;
    co_await Wait(1);
    const int symbol = SpinSymbol();
    if (symbol == -1 || result.size() < 15) {
        co_await Wait(0.25);
        SettleRoll(roll);
        co_return;
    }
    bool inColumn[5] = {false, false, false, false, false};
    int showing = 0;  // columns that show the symbol
    int scatters = 0;
    for (size_t i = 0; i < 15; ++i) {
        const Tile* t = result[i].Get();
        const int s = t ? t->GetTileType() : -1;
        if (s == symbol && !inColumn[i / 3]) {
            inColumn[i / 3] = true;
            ++showing;
        }
        if (scatterIndex >= 0 && s == scatterIndex) {
            ++scatters;
        }
    }
    if (showing < MinimumRun(symbol)) {
        co_await Wait(0.25);
        SettleRoll(roll);
        co_return;
    }
    if (scatters >= 3) {
        // Three scatters beside the expanding symbol award spins now, and again in the
        // evaluation should three still show.
        AwardFreeSpins(PayData::totalFreeSpins);
        co_await Wait(PayData::timeShowChoise);
    }
    keepCheck = true;
    for (size_t c = 0; c < 5; ++c) {
        if (!inColumn[c]) {
            continue;
        }
        for (size_t r = 0; r < 3; ++r) {
            Tile* t = result[c * 3 + r].Get();
            if (t && t->GetTileType() != symbol) {
                t->SetTileType(symbol);
                Cues::PlayAtCamera(soundRandom.size() > 1 ? soundRandom[1] : nullptr);
                co_await Wait(0.25);
            }
        }
    }
    co_await Wait(0.25);
    SettleRoll(roll);
}

// ---------------------------------------------------------------- evaluation

Tile* SlotMachine::WindowCell(int baseX, int baseY, int c, int r) const {
    return ReelGrid::Cell(columns, baseX, baseY, c, r);
}

void SlotMachine::FindMatch(int baseX, int baseY) {
    {
        // The settlement, one commit: every win of the spin, the new balance, the free spins
        // left, a jackpot claim to send and the spin's record, with the pending spin gone.
        Prefs::Batch step;
        Evaluate(baseX, baseY);
        Phase("settle-commit");
    }
    Phase("settled");
}

void SlotMachine::Evaluate(int baseX, int baseY) {
    spinning_ = false;
    if (claimPending_) {
        // The claim of an earlier spin is still out: that spin is told as it stands.
        claimPending_ = false;
        if (onEvaluated) {
            onEvaluated(record_);
        }
    }
    ++evaluations_;
    // A spin whose start was committed has paid for itself already; one evaluated without a
    // start (a window set by hand) is charged here.
    const bool committed = startCommitted_;
    startCommitted_ = false;
    const Coins balanceBefore = committed ? started_.balanceBefore : money;
    const bool usesFreeSpin = committed ? started_.free : totalFreeSpins > 0;
    if (!committed) {
        started_ = StartRecord();
        started_.id = 0;
        started_.seed = 0;
        started_.time = 0;
    }
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = true;
        }
    }

    // A rolled spin plays with the free-spin symbol it started with throughout, whatever the
    // free-spin card shows meanwhile, so its record plays it again; a window set by hand is
    // evaluated with the symbol of the moment.
    const int evaluatedSymbol = committed ? started_.indexRandom : indexRandom;
    const LineEvaluator::Window window = ReelGrid::Read(columns, baseX, baseY);
    const SpinSettlement::Outcome settled = SpinSettlement::Settle(
        window, symbols_, {lanes, bet, totalBet, usesFreeSpin, keepCheck, evaluatedSymbol});
    const LineEvaluator::Result& ev = settled.evaluation;
    // The last free spin drops the free-spin symbol below; the record keeps the one evaluated.
    const int wins = static_cast<int>(ev.wins.size());
    WinPresenter& presenter = Presenter();
    presenter.ListWins(ev);
    if (keepCheck) {
        presenter.MarkExpanded(baseX, baseY, wins);
    }

    // Every step below shows at once, in this order: the bet, the line win, the scatters.
    if (usesFreeSpin) {
        --totalFreeSpins;
        SetFreeSpins(totalFreeSpins);
        if (totalFreeSpins <= 0) {
            DisplayFreeSpins(false);
            showTotalWin = true;
        }
    } else if (!committed) {
        SetMoney(money - settled.charge);
    }
    SetWin(settled.lineWin);
    SetMoney(money + settled.lineWin);

    if (wins > 0) {
        presenter.StartLineHighlights(wins);
    }
    StartRoutine(DelayAction(1, [this] { isInput = true; }));

    if (ev.scatters == 2) {
        // The line win is already counted; only the returned bet is new.
        ShowWin(settled.shownWin, settled.scatterReturn);
        SetMoney(money + settled.scatterReturn);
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
        nextClaim_ = claims_.Add(gameID, committed ? started_.id : 0).id;
        StartRoutine(SendJackpot(Coins(), true));
    }
    if (mode == WinRules::Presentation::None && ev.scatters <= 2) {
        StopHandle(handBackRoutine);
        handBackRoutine = StartRoutine(AutoSpinAfter(settled.handBackDelay, ev.bonuses));
    }
    Record(settled, window, usesFreeSpin, evaluatedSymbol, balanceBefore);
    recall_->Add(record_);
    PendingRecord(kPendingSpinKey).Clear();
    StoreFreeSpins(totalFreeSpins);
}

void SlotMachine::Record(const SpinSettlement::Outcome& settled, const LineEvaluator::Window& window,
                         bool usesFreeSpin, int evaluatedSymbol, Coins balanceBefore) {
    SpinRecord& r = record_;
    r = started_;
    r.free = usesFreeSpin;
    r.state = outcome;
    r.indexRandom = evaluatedSymbol;
    r.expanded = keepCheck;
    r.window = window;
    r.lines = settled.evaluation.wins;
    r.bet = bet;
    r.totalBet = totalBet;
    r.lineWin = settled.lineWin;
    r.scatterReturn = settled.scatterReturn;
    r.jackpot = settled.evaluation.jackpot;
    r.jackpotWin = Coins();
    r.balanceBefore = balanceBefore;
    r.balanceAfter = money;
    r.freeSpinsAwarded = spinAwards_;
    r.freeSpinsLeft = totalFreeSpins;
    if (r.jackpot) {
        claimPending_ = true;  // told once SendJackpot has paid the pool
    } else if (onEvaluated) {
        onEvaluated(r);
    }
}

Routine SlotMachine::AutoSpinAfter(double seconds, int totalBonus) {
    co_await Wait(seconds);
    handBackRoutine = {};
    if (!CheckBonus(totalBonus)) {
        AutoSpin();
    }
}

bool SlotMachine::CheckBonus(int bonus) const {
    return bonus >= 3 && FindBonus(SymbolKind::Bonus) != nullptr;
}

AudioClipPtr SlotMachine::SoundBonus(SymbolKind style) const {
    const PayTable* p = Pays();
    if (!p) {
        return nullptr;
    }
    for (const SettingPay& sp : p->settingPays) {
        if (sp.tyleStyle == style) {
            return sp.soundCash;
        }
    }
    return nullptr;
}

void SlotMachine::CloseBonus(SymbolKind style) {
    if (FindBonus(style)) {
        Cues::Trigger(mainGame.Get(), Cues::kShow);
    }
    AutoSpin();
    if (style == SymbolKind::Bonus) {
        inBonus = false;
    }
    if (style == SymbolKind::Wild) {
        if (SceneObject* backdrop = riskBackground.Get()) {
            backdrop->SetActive(false);
        }
        inRisk = false;
    }
}

// ---------------------------------------------------------------- presentation

void SlotMachine::SetWin(Coins val) {
    ShowWin(val, val);
}

void SlotMachine::ShowWin(Coins val, Coins fresh) {
    if (totalFreeSpins > 0) {
        totalFreeWin += fresh;
    }
    Presenter().ShowWinAmount(val);
    lastWin = val;
}

void SlotMachine::DisplayHighlight(int baseX, int baseY, bool isSingle) {
    Presenter().DisplayHighlight(baseX, baseY, isSingle);
}

void SlotMachine::ClearHighlight() {
    Presenter().ClearHighlight();
}

// ---------------------------------------------------------------- bets, lines and balance

void SlotMachine::SetMoney(Coins val) {
    wallet_.Set(val, *this, moneyLabel, coinShower);
    Phase("balance-set");
    if (BetRules::IsLowBalance(money)) {
        Cues::Trigger(animIAP.Get(), Cues::kOpen);
    }
}

void SlotMachine::PlusMoney(Coins val) {
    SetMoney(money + val);
}

void SlotMachine::TweenMoney(Coins val) {
    wallet_.CountUp(val, *this, moneyLabel, coinShower);
}

void SlotMachine::SetFreeSpins(int val) {
    Cues::SetLabel(freeSpinsLabel, std::to_string(val));
}

void SlotMachine::DisplayFreeSpins(bool isON) {
    SetShown(butFreeSpin, isON);
    if (!isON) {
        // The series is over whether or not the scene shows it: the free-spin symbol must not
        // expand on the paid spins that follow.
        indexRandom = -1;
    }
    SceneObject* panel = freeSpinsObject.Get();
    if (!panel) {
        return;
    }
    if (isON) {
        Cues::Trigger(panel, Cues::kOpen);
    } else {
        Cues::Trigger(Cues::ChildOf(cardRandom, 1), Cues::kClose);
        Cues::Trigger(panel, Cues::kClose);
    }
}

void SlotMachine::LevelUpdate(int64_t exp) {
    if (Experience* x = Experience::Instance) {
        x->LevelUpdate(exp, LevelName.Get(), LevelProcess.Get(), processLevel.Get());
    }
    if (rankingRequest) {
        rankingRequest("update");
    }
}

// ---------------------------------------------------------------- jackpot, card, booster

Routine SlotMachine::SendJackpot(Coins addjp, bool isjp) {
    // The claim's name is taken now: the routine's body runs from the next frame on.
    return Exchange(addjp, isjp, isjp ? nextClaim_ : std::string());
}

Routine SlotMachine::Exchange(Coins addjp, bool isjp, std::string claimId) {
    // A claim starts in the frame after its spin's evaluation, before any other can happen.
    const uint64_t evaluation = evaluations_;
    // The claim this exchange makes: its stored name, pool and spin.
    JackpotClaims::Claim claim{claimId, gameID, 0};
    if (isjp) {
        if (std::optional<JackpotClaims::Claim> stored = claims_.Find(claimId)) {
            claim = *stored;
        }
    }
    // Without a service there is no exchange, and the pool reads 0.
    JackpotService::AnswerPtr answer;
    for (;;) {
        if (jackpotService) {
            answer = jackpotService->Send({isjp ? claim.game : gameID, addjp, isjp, claim.id});
        }
        if (isjp) {
            Phase("claim-sent");
        }
        while (answer && !answer->IsDone()) {
            co_await Wait(0.1);
        }
        // A claim is paid only by an answer: one that got none goes again under the same name,
        // which a server that knows it answers as it did the first time.
        if (!isjp || !answer || !answer->Failed()) {
            break;
        }
        co_await Wait(kClaimRetrySeconds);
    }
    jackpot = answer ? answer->Pool() : Coins();
    if (isjp) {
        {
            // The pool, the spin's record and the end of the claim, one commit.
            Prefs::Batch step;
            // Only the pool is paid, so only the pool joins the shown win.
            ShowWin(lastWin + jackpot, jackpot);
            SetMoney(money + jackpot);
            recall_->PayJackpot(claim.spin, jackpot, money);
            claims_.Remove(claim.id);
            Phase("claim-commit");
        }
        Phase("claim-paid");
        if (claimPending_ && evaluation == evaluations_) {
            claimPending_ = false;
            record_.jackpotWin = jackpot;
            record_.balanceAfter = money;
            if (onEvaluated) {
                onEvaluated(record_);
            }
        }
        jackpot = Coins();
    }
    Cues::SetLabel(labelJackpot, "<color=yellow>JACKPOT:</color> " + Format::Grouped(jackpot));
}

Routine SlotMachine::FXRandom() {
    return Presenter().FXRandom();
}

std::string SlotMachine::BoosterText(float seconds) {
    return WinPresenter::BoosterText(seconds);
}

Routine SlotMachine::FXBooster(Ref<SceneObject> b) {
    return Presenter().FXBooster(std::move(b));
}

// ---------------------------------------------------------------- outcome shaping

void SlotMachine::RandomStateResult() {
    DrawsFrom draws(&SpinSource());
    OutcomeTables::DrawRandom(totalSpin, timeCounter, totalFreeSpins, outcome);
}

int SlotMachine::RandomType() const {
    return symbols_.RandomNormal();
}

void SlotMachine::ChangeResult(int column, const std::array<Tile*, 3>& tiles) {
    std::array<int, 3> cells{};
    for (size_t r = 0; r < 3; ++r) {
        cells[r] = tiles[r] ? tiles[r]->GetTileType() : -1;
    }
    if (anticipationPending.size() != static_cast<size_t>(totalLine)) {
        anticipationPending.assign(static_cast<size_t>(totalLine), false);
    }
    stopListener_.tiles = {tiles[0], tiles[1], tiles[2]};
    {
        DrawsFrom draws(&SpinSource());
        presentation_ = draws.Previous();
        shaper_.Stop(column, cells, symbols_, outcome, SpinSymbol(), anticipationPending, &stopListener_);
    }
    Phase("column-stop");
    if (column == 0) {
        result.clear();
    }
    for (Tile* t : tiles) {
        result.emplace_back(t);
    }
    if (column == totalLine - 1) {
        if (AudioSource* s = spinSound.Get()) {
            s->Stop();
        }
        if (AudioSource* s = anticipationSound.Get()) {
            s->Stop();
        }
        StartRoutine(ChangeColumn());
    }
}

void SlotMachine::StopListener::OnCellSymbol(int row, int symbol) {
    if (row < 0 || row >= 3) {
        return;
    }
    if (Tile* tile = tiles[static_cast<size_t>(row)].Get()) {
        tile->SetTileType(symbol);
    }
}

void SlotMachine::StopListener::OnScatterLanded(int landed) {
    DrawsFrom presentation(machine->presentation_);
    const auto& clips = machine->soundScatter;
    if (clips.empty()) {
        return;
    }
    const int k = std::clamp(landed, 0, static_cast<int>(clips.size()) - 1);
    Cues::PlayAtCamera(clips[static_cast<size_t>(k)]);
}

void SlotMachine::StopListener::OnAnticipation(int column) {
    DrawsFrom presentation(machine->presentation_);
    SlotMachine& m = *machine;
    for (size_t l = 0; l < m.anticipationEffects.size(); ++l) {
        if (SceneObject* effect = m.anticipationEffects[l].Get()) {
            if (static_cast<int>(l) == column) {
                effect->SetActive(false);
            } else if (static_cast<int>(l) > column) {
                effect->SetActive(true);
            }
        }
    }
    AudioSource* sound = m.anticipationSound.Get();
    if (sound && !sound->IsPlaying() && column < m.totalLine - 1) {
        sound->Play();
    }
}

}  // namespace nl
