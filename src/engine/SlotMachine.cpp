#include "engine/SlotMachine.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "engine/BetRules.h"
#include "engine/Cues.h"
#include "engine/Line.h"
#include "engine/OutcomeTables.h"
#include "engine/PendingRecord.h"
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

int IntOf(const nlohmann::json& json, const char* key, int def) {
    auto it = json.find(key);
    return it != json.end() && it->is_number_integer() ? it->get<int>() : def;
}

// 64 random bits as 16 hex digits: a name no other claim has.
std::string ClaimName() {
    static const char* hex = "0123456789abcdef";
    uint64_t bits = Random::NewSeed();
    std::string name(16, '0');
    for (size_t i = 16; i-- > 0; bits >>= 4) {
        name[i] = hex[bits & 15];
    }
    return name;
}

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

    if (PayTable* p = Pays()) {
        background = p->GetSprites("background", false);
        AssetBundleController* content = AssetBundleController::Instance;
        ContentBundle* bundle = content ? content->bundle.get() : nullptr;
        if (bundle) {
            AudioClipPtr music = bundle->LoadSound(p->curPath + "sounds/background.wav");
            if (!music) {
                music = bundle->LoadSound(p->curPath + "sounds/background.mp3");
            }
            if (music && bgFX) {
                bgFX->clip = music;
                bgFX->Play();
            }
        }
    }
}

void SlotMachine::OnFirstActive() {
    LoadIAPList();
    StartRoutine(SendJackpot(Coins(), false));
    lanes = BetRules::Paylines();
    InitLabels();
    Cues::Trigger(mainGame.Get(), Cues::kShow);
    LevelUpdate(0);
    if (Button* risk = butRisk.Get()) {
        risk->AddListener(Bind(this, &SlotMachine::OnRiskButton));
    }
    UpdateBackground();
    if (BalanceStore::TakeNotice()) {
        Notify(kBalanceSetAsideText, 10);
    }
    SetShown(butSpin, !isAuto);
    SetShown(butAutoSpin, isAuto);
    RestoreStored();
}

void SlotMachine::Phase(const char* phase) const {
    if (onPhase) {
        onPhase(phase);
    }
}

void SlotMachine::RestoreStored() {
    // The free spins left by the last commit go on, with the bet that won them.
    if (std::optional<nlohmann::json> series = PendingRecord(FreeSpinsKey()).Get()) {
        const int left = IntOf(*series, "left", 0);
        if (left > 0) {
            totalFreeSpins = left;
            indexRandom = IntOf(*series, "symbol", -1);
            lanes = std::clamp(IntOf(*series, "lanes", lanes), 1, BetRules::Paylines());
            betIndex = std::clamp(IntOf(*series, "betIndex", betIndex), 0, PayData::kBetLevels - 1);
            SetLine();
            SetFreeSpins(totalFreeSpins);
            DisplayFreeSpins(true);
        }
    }
    // Claims sent and never answered go again, under their own names.
    if (std::optional<nlohmann::json> stored = PendingRecord(kPendingClaimKey).Get()) {
        auto list = stored->find("claims");
        if (list != stored->end() && list->is_array()) {
            for (const auto& c : *list) {
                if (c.is_object() && c.contains("id") && c["id"].is_string()) {
                    claims_.push_back({c["id"].get<std::string>(), c.value("game", gameID),
                                       c.value("spin", static_cast<int64_t>(0))});
                }
            }
        }
        for (const Claim& claim : claims_) {
            nextClaim_ = claim.id;
            StartRoutine(SendJackpot(Coins(), true));
        }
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
    while (lineList.empty()) {
        co_await NextFrame();
    }
    ResumeSpin(started);
}

void SlotMachine::OnAfterUpdate() {
    if (Button* b = butSpin.Get()) {
        b->interactable = isInput && !isAuto && !inBonus && !inRisk;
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
    ReelGrid::Destroy(lines);
    ReelGrid::Layout layout;
    layout.cell = &cellItemPrefab;
    layout.anticipation = &realPartical;
    layout.columns = totalLine;
    layout.cells = totalCell;
    layout.cellSize = cellSize;
    layout.cellScale = cellScale;
    layout.rightAxis = rightAxis;
    layout.forwardAxis = forwardAxis;
    ReelGrid::Columns built = ReelGrid::Build(*GetObject(), layout, this, totalSymbols);
    lines = std::move(built.objects);
    lineList = std::move(built.lines);
    objsc = std::move(built.anticipation);
    wassc.assign(static_cast<size_t>(totalLine), false);
    ClearChoice();
}

void SlotMachine::InitLabels() {
    SetFreeSpins(0);
    SetLine();
    SetMoney(money);
    SetWin(Coins());
    SetShown(butFreeSpin, false);
}

void SlotMachine::UpdateBackground() {
    // Only a picture that exists can be shown; without one (or with a single one already
    // shown) the rotation has nothing to draw and would otherwise never finish.
    const int count = static_cast<int>(background.size());
    int usable = 0;
    for (int i = 0; i < count; ++i) {
        if (background[static_cast<size_t>(i)] && i != lastBG) {
            ++usable;
        }
    }
    if (usable == 0) {
        return;
    }
    int index = lastBG;
    while (index == lastBG || !background[static_cast<size_t>(index)]) {
        index = Random::Range(0, count);
    }
    lastBG = index;
    if (Image* image = BG.Get()) {
        image->sprite = background[static_cast<size_t>(index)];
    }
    if (count >= 2) {
        Invoke("UpdateBackground", 180, [this] { UpdateBackground(); });
    }
}

const SettingBonus* SlotMachine::FindBonus(TyleStyle style) const {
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
    const SettingBonus* risk = FindBonus(TyleStyle::Wild);
    if (!risk) {
        return;
    }
    Cues::Trigger(mainGame.Get(), Cues::kHide);
    Cues::Trigger(risk->bonusObj.Get(), Cues::kShow);
    StopHandle(autoSpinCorotine);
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
    if (!isAuto) {
        Spin();
    }
}

void SlotMachine::OnSpinPress(bool isDown) {
    if (isDown) {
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
    isAuto = !isAuto;
    if (!isAuto) {
        // Free spins keep running on their own.
        if (totalFreeSpins <= 0) {
            StopHandle(autoSpinCorotine);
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
    // While the risk game is open its stake is the last win: a spin would replace it.
    if (!isInput || inRisk) {
        return;
    }
    // The pick bonus is about to open: a spin now would cancel its opening. It hands play
    // back itself when it closes.
    if (inBonus && FindBonus(TyleStyle::Bonus)) {
        return;
    }
    if (!waitingGame_.empty()) {
        Refuse("FINISH THE LAST SPIN IN " + waitingGame_, false);
        return;
    }
    StopHandle(scatterChoiseCorotine);
    StopHandle(showChoiseCorotine);
    // A bonus trigger stopped before its end would leave the spin button locked for good.
    inBonus = false;
    if (money < totalBet) {
        AutoBet();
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
    StopHandle(autoSpinCorotine);
    Presenter().StopLineHighlights();
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = false;
        }
    }
    ClearChoice();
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
    StopHandle(scatterChoiseCorotine);
    StopHandle(showChoiseCorotine);
    StopHandle(autoSpinCorotine);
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
    autoSpinCorotine = {};
    showChoiseCorotine = {};
    scatterChoiseCorotine = {};
    waitHolder = {};
    spinning_ = false;
    claimPending_ = false;
    startCommitted_ = false;
    inBonus = false;
    isInput = true;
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

std::string SlotMachine::FreeSpinsKey() const {
    return gameID.empty() ? std::string(kFreeSpinsKey) : std::string(kFreeSpinsKey) + ":" + gameID;
}

void SlotMachine::StoreFreeSpins(int left) const {
    if (left <= 0) {
        if (Prefs::HasKey(FreeSpinsKey())) {
            Prefs::DeleteKey(FreeSpinsKey());
        }
        return;
    }
    nlohmann::ordered_json series;
    series["left"] = left;
    series["symbol"] = awardedSymbol_ >= 0 ? awardedSymbol_ : indexRandom;
    series["lanes"] = lanes;
    series["betIndex"] = betIndex;
    Prefs::SetString(FreeSpinsKey(), series.dump());
}

void SlotMachine::StoreClaims() const {
    if (claims_.empty()) {
        PendingRecord(kPendingClaimKey).Clear();
        return;
    }
    nlohmann::json list = nlohmann::json::array();
    for (const Claim& c : claims_) {
        list.push_back({{"id", c.id}, {"game", c.game}, {"spin", c.spin}});
    }
    PendingRecord(kPendingClaimKey).Put({{"claims", std::move(list)}});
}

void SlotMachine::AutoSpin() {
    StartRoutine(AutoSpinDelay());
}

Routine SlotMachine::AutoSpinDelay() {
    co_await Wait(1);
    // A spin started by hand meanwhile hands back itself once evaluated.
    if (!inRisk && (isAuto || totalFreeSpins >= 1) && !spinning_) {
        isInput = true;
        Spin();
    }
}

void SlotMachine::ClearChoice() {
    ClearHighlight();
    for (const auto& column : lineList) {
        if (Line* line = column.Get()) {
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
        if (col != -1 && count >= 2 && col >= 0 && static_cast<size_t>(col) < wassc.size() &&
            wassc[static_cast<size_t>(col)]) {
            count += 7 * col;
            wassc[static_cast<size_t>(col)] = false;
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

int SlotMachine::GetColumn(int index) const {
    return symbols_.MinimumRun(index);
}

void SlotMachine::DoRoll() {
    wasHearWild = false;
    spinAwards_ = 0;
    wassc.assign(static_cast<size_t>(totalLine), false);
    for (const auto& effect : objsc) {
        if (SceneObject* o = effect.Get()) {
            o->SetActive(false);
        }
    }
    spinning_ = true;
    for (int c = 0; c < totalLine; ++c) {
        StartRoutine(RepeatAction(
            0.05f, 8 + 5 * c,
            [this, c] {
                if (Line* l = lineList[static_cast<size_t>(c)].Get()) {
                    l->RollCells(true);
                }
            },
            [this] { Cues::Play(stopSound); },
            [this, c] {
                if (Line* l = lineList[static_cast<size_t>(c)].Get()) {
                    l->RollCells(false);
                }
            },
            c));
    }
    isInput = false;
}

Routine SlotMachine::ChangeColumn() {
    keepCheck = false;
    co_await Wait(1);
    const int symbol = indexRandom;
    if (symbol == -1 || result.size() < 15) {
        co_await Wait(0.25);
        FindMatch(0, 2);
        co_return;
    }
    bool inColumn[5] = {false, false, false, false, false};
    int columns = 0;
    int scatters = 0;
    for (size_t i = 0; i < 15; ++i) {
        const Tile* t = result[i].Get();
        const int s = t ? t->GetTileType() : -1;
        if (s == symbol && !inColumn[i / 3]) {
            inColumn[i / 3] = true;
            ++columns;
        }
        if (scatterIndex >= 0 && s == scatterIndex) {
            ++scatters;
        }
    }
    if (columns < GetColumn(symbol)) {
        co_await Wait(0.25);
        FindMatch(0, 2);
        co_return;
    }
    if (scatters >= 3) {
        totalFreeSpins += PayData::totalFreeSpins;
        spinAwards_ += PayData::totalFreeSpins;
        StartRoutine(FXRandom());
        SetFreeSpins(totalFreeSpins);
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
    FindMatch(0, 2);
}

// ---------------------------------------------------------------- evaluation

Tile* SlotMachine::WindowCell(int baseX, int baseY, int c, int r) const {
    return ReelGrid::Cell(lineList, baseX, baseY, c, r);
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

    const LineEvaluator::Window window = ReelGrid::Read(lineList, baseX, baseY);
    const SpinSettlement::Outcome settled = SpinSettlement::Settle(
        window, symbols_, {lanes, bet, totalBet, usesFreeSpin, keepCheck, indexRandom});
    const LineEvaluator::Result& ev = settled.evaluation;
    // The last free spin drops the free-spin symbol below; the record keeps the one evaluated.
    const int evaluatedSymbol = indexRandom;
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
        totalFreeSpins += settled.freeSpinsAwarded;
        spinAwards_ += settled.freeSpinsAwarded;
        if (totalFreeSpins <= PayData::totalFreeSpins) {
            // A new series: its symbol is drawn now, from the spin's draws, and committed with the
            // rest; the free-spin card shows it as its last draw.
            DrawsFrom draws(&SpinSource());
            awardedSymbol_ = RandomType();
        }
        presenter.StartRoutine(presenter.FXRandom());
        SetFreeSpins(totalFreeSpins);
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
        claims_.push_back({ClaimName(), gameID, committed ? started_.id : 0});
        StoreClaims();
        nextClaim_ = claims_.back().id;
        StartRoutine(SendJackpot(Coins(), true));
    }
    if (mode == WinRules::Presentation::None && ev.scatters <= 2) {
        StopHandle(autoSpinCorotine);
        autoSpinCorotine = StartRoutine(AutoSpinAfter(settled.handBackDelay, ev.bonuses));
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
    autoSpinCorotine = {};
    if (!CheckBonus(totalBonus)) {
        AutoSpin();
    }
}

bool SlotMachine::CheckBonus(int bonus) const {
    return bonus >= 3 && FindBonus(TyleStyle::Bonus) != nullptr;
}

AudioClipPtr SlotMachine::SoundBonus(TyleStyle style) const {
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

void SlotMachine::CloseBonus(TyleStyle style) {
    if (FindBonus(style)) {
        Cues::Trigger(mainGame.Get(), Cues::kShow);
    }
    AutoSpin();
    if (style == TyleStyle::Bonus) {
        inBonus = false;
    }
    if (style == TyleStyle::Wild) {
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

int SlotMachine::Level() const {
    return Experience::Instance ? Experience::Instance->vLevel : 1;
}

void SlotMachine::PlusLine() {
    if (totalFreeSpins > 0) {
        return;
    }
    lanes = BetRules::NextLines(lanes);
    SetLine();
}

void SlotMachine::MinusLine() {
    if (totalFreeSpins > 0) {
        return;
    }
    lanes = BetRules::PreviousLines(lanes);
    SetLine();
}

void SlotMachine::AutoLine() {
    if (money < totalBet) {
        lanes = BetRules::FitLines(money, betIndex);
        SetLine();
    }
}

void SlotMachine::PlusBet() {
    if (totalFreeSpins > 0) {
        return;
    }
    betIndex = BetRules::NextBet(betIndex, money, totalBet);
    SetBet(true);
}

void SlotMachine::MinusBet() {
    if (totalFreeSpins > 0) {
        return;
    }
    betIndex = BetRules::PreviousBet(betIndex);
    SetBet(true);
}

void SlotMachine::AutoBet() {
    if (std::optional<int> fit = BetRules::FitBet(money, lanes)) {
        betIndex = *fit;
        SetBet(false);
    }
}

void SlotMachine::SetLine() {
    Cues::SetLabel(lineLabel, std::to_string(lanes));
    SetBet(false);
}

void SlotMachine::SetBet(bool s) {
    bet = BetRules::LineBet(betIndex, Level());
    totalBet = bet * lanes;
    Cues::SetLabel(lineBetLabel, Format::Grouped(bet));
    Cues::SetLabel(betLabel, Format::Grouped(totalBet));
    if (s) {
        if (const PayTable* p = Pays();
            p && betIndex >= 0 && static_cast<size_t>(betIndex) < p->betClips.size()) {
            Cues::PlayAtCamera(p->betClips[static_cast<size_t>(betIndex)]);
        }
    }
}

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

void SlotMachine::LoadIAPList() {
    SceneObject* item = itemIAP.Get();
    if (item) {
        item->SetActive(false);
    }
    if (!coinProducts || !itemIAPRecipe.IsSet()) {
        return;
    }
    const std::vector<CoinProduct> products = coinProducts();
    for (size_t i = 0; i < products.size(); ++i) {
        const CoinProduct& product = products[i];
        if (!product.isCoin || product.id == "com.slots.credit07" || product.id == "com.slots.credit08") {
            continue;
        }
        SceneObject* copy = itemIAPRecipe.Instantiate(item ? item->Parent() : GetObject());
        if (!copy) {
            continue;
        }
        if (item) {
            copy->localPosition = item->localPosition;
            copy->localScale = item->localScale;
        }
        if (bindCoinItem) {
            bindCoinItem(*copy, static_cast<int>(i));
        }
        copy->SetActive(true);
    }
}

void SlotMachine::GetFreeCoin() {
    if (!freeCoinsOnDesktop && !Device::IsPhone() && !Device::IsTablet()) {
        return;
    }
    Cues::Trigger(loadingADS.Get(), Cues::kShow);
    if (showRewardedVideo) {
        showRewardedVideo(Bind(this, &SlotMachine::OnFreeCoinResult));
    }
}

void SlotMachine::OnFreeCoinResult(bool st) {
    Cues::Trigger(loadingADS.Get(), Cues::kHide);
    if (st) {
        Invoke("SetAds", 0.5, [this] { SetAds(); });
    }
}

void SlotMachine::SetAds() {
    SetMoney(money + Coins::Whole(300));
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
    Claim claim;
    if (isjp) {
        claim.id = claimId;
        claim.game = gameID;
        for (const Claim& c : claims_) {
            if (c.id == claimId) {
                claim = c;
            }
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
            std::erase_if(claims_, [&](const Claim& c) { return c.id == claim.id; });
            StoreClaims();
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

void SlotMachine::GetRank() {
    Cues::Trigger(mainGame.Get(), Cues::kHide);
    Cues::Trigger(ranking.Get(), Cues::kShow);
    if (rankingRequest) {
        rankingRequest("getrank");
    }
}

void SlotMachine::CloseRank() {
    Cues::Trigger(ranking.Get(), Cues::kHide);
    Cues::Trigger(mainGame.Get(), Cues::kShow);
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
    if (wassc.size() != static_cast<size_t>(totalLine)) {
        wassc.assign(static_cast<size_t>(totalLine), false);
    }
    stopListener_.tiles = {tiles[0], tiles[1], tiles[2]};
    {
        DrawsFrom draws(&SpinSource());
        presentation_ = draws.Previous();
        shaper_.Stop(column, cells, symbols_, outcome, indexRandom, wassc, &stopListener_);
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
    for (size_t l = 0; l < m.objsc.size(); ++l) {
        if (SceneObject* effect = m.objsc[l].Get()) {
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
