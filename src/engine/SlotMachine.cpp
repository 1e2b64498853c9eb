#include "engine/SlotMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "effects/Floating.h"
#include "engine/BetRules.h"
#include "engine/HighlightLine.h"
#include "engine/Line.h"
#include "engine/OutcomeTables.h"
#include "engine/Tile.h"
#include "engine/WinRules.h"
#include "model/PayData.h"
#include "online/GameServerClient.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Tween.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"

namespace nl {

SlotMachine* SlotMachine::Instance = nullptr;

namespace {

const std::string kOpen = "Open";
const std::string kClose = "Close";
const std::string kShow = "Show";
const std::string kHide = "Hide";

void Trigger(SceneObject* object, const std::string& trigger) {
    if (object) {
        if (Animator* animator = object->GetComponent<Animator>()) {
            animator->SetTrigger(trigger);
        }
    }
}

void PlayAtCamera(const AudioClipPtr& clip) {
    if (clip) {
        AudioSource::PlayClipAtPoint(clip, Vector3{}, 1.0f);
    }
}

void Play(const Ref<AudioSource>& source) {
    if (AudioSource* s = source.Get()) {
        s->Play();
    }
}

void SetShown(const Ref<Button>& button, bool shown) {
    if (Button* b = button.Get()) {
        b->GetObject()->SetActive(shown);
    }
}

void SetLabel(const Ref<Text>& label, std::string text) {
    if (Text* t = label.Get()) {
        t->SetText(std::move(text));
    }
}

SceneObject* ChildOf(const Ref<SceneObject>& parent, size_t index) {
    SceneObject* p = parent.Get();
    return p ? p->Child(index) : nullptr;
}

// Three digits after the name, as the grid's objects are named (Base001, Line002, Tile007).
std::string Numbered(const char* prefix, int n) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%s%03d", prefix, n);
    return buffer;
}

const double kOneTenth = Format::Widen(0.1f);

}  // namespace

// ---------------------------------------------------------------- set-up

void SlotMachine::OnCreate() {
    Instance = this;
    stopListener_.machine = this;
    // The pay table takes over its symbols when it first becomes active; the reference keeps
    // the hook harmless once this scene is gone.
    PayTable::onFirstActive = [self = Ref<SlotMachine>(this)] {
        if (SlotMachine* m = self.Get()) {
            m->LoadSymbol();
        }
    };
    Device::SetTargetFrameRate(60);

    money = Format::ParseDouble(Prefs::GetString("mm", "10000000"));
    totalSpin = Prefs::GetInt("totalSpin", 0);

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
    StartRoutine(SendJackpot(0, false));
    lanes = BetRules::Paylines();
    InitLabels();
    Trigger(mainGame.Get(), kShow);
    LevelUpdate(0);
    if (Button* risk = butRisk.Get()) {
        risk->AddListener([self = Ref<SlotMachine>(this)] {
            if (SlotMachine* m = self.Get()) {
                m->OnRiskButton();
            }
        });
    }
    UpdateBackground();
    SetShown(butSpin, !isAuto);
    SetShown(butAutoSpin, isAuto);
}

void SlotMachine::OnAfterUpdate() {
    if (Button* b = butSpin.Get()) {
        b->interactable = isInput && !isAuto && !inBonus && !inRisk;
    }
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

    // Every cell step shows a symbol: its pictures are looked up once here rather than by
    // scanning the bundle on every step.
    avatars_.assign(static_cast<size_t>(totalSymbols), nullptr);
    gifPaths_.assign(static_cast<size_t>(totalSymbols), std::string());
    for (int i = 0; i < totalSymbols; ++i) {
        avatars_[static_cast<size_t>(i)] = p->GetAvatar(i);
        gifPaths_[static_cast<size_t>(i)] = p->settingPays[static_cast<size_t>(i)].gifPath;
    }
    const int specials[4] = {wildIndex, bonusIndex, scatterIndex, otherIndex};
    const std::vector<SpritePtr>* shorts[4] = {&p->shortWild, &p->shortBonus, &p->shortScatter,
                                               &p->shortOther};
    for (int k = 0; k < 4; ++k) {
        variantPaths_[k].clear();
        if (specials[k] < 0) {
            continue;
        }
        for (size_t v = 0; v < shorts[k]->size(); ++v) {
            variantPaths_[k].push_back(gifPaths_[static_cast<size_t>(specials[k])] + "-" +
                                       std::to_string(v + 1));
        }
    }

    totalFreeSpins = 0;
    InitArena();
}

void SlotMachine::SymbolFace(int type, SpritePtr& still, const std::string*& gifPath) const {
    still = nullptr;
    gifPath = nullptr;
    const PayTable* p = Pays();
    if (p) {
        // The special kinds are tried in this order; a special symbol without short pictures
        // shows like a normal one.
        const int specials[4] = {wildIndex, bonusIndex, scatterIndex, otherIndex};
        const std::vector<SpritePtr>* shorts[4] = {&p->shortWild, &p->shortBonus, &p->shortScatter,
                                                   &p->shortOther};
        const int counters[4] = {outcome.sWild, outcome.sBonus, outcome.sScatter, outcome.sOther};
        for (int k = 0; k < 4; ++k) {
            if (type == specials[k] && !shorts[k]->empty()) {
                const size_t n = shorts[k]->size();
                const size_t v = static_cast<size_t>(std::max(counters[k], 0)) % n;
                still = (*shorts[k])[v];
                if (v < variantPaths_[k].size()) {
                    gifPath = &variantPaths_[k][v];
                }
                return;
            }
        }
    }
    if (type >= 0 && static_cast<size_t>(type) < avatars_.size()) {
        still = avatars_[static_cast<size_t>(type)];
        gifPath = &gifPaths_[static_cast<size_t>(type)];
    }
}

void SlotMachine::InitArena() {
    SceneObject* self = GetObject();
    for (const auto& holder : lines) {
        if (holder && holder->Parent()) {
            Destroy(holder->Parent());
        }
    }
    lines.assign(static_cast<size_t>(totalLine), nullptr);
    lineList.assign(static_cast<size_t>(totalLine), nullptr);
    objsc.clear();
    for (int c = 0; c < totalLine; ++c) {
        // The grid is laid out from the world origin whatever the machine's own placement.
        SceneObject* holder = self->CreateChild(Numbered("Base", c + 1));
        holder->SetWorldPosition({0, 0, 0});

        SceneObject* column = holder->CreateChild(Numbered("Line", c + 1));
        column->localPosition =
            rightAxis * ((static_cast<float>(c) - 4.5f) * cellSize.x) + forwardAxis * cellSize.y;
        column->localScale = {1, 1, 1};
        Line* line = column->AddComponent<Line>();
        line->idx = c;
        line->machine = this;
        lines[static_cast<size_t>(c)] = column;

        line->items.assign(static_cast<size_t>(totalCell), nullptr);
        for (int i = 0; i < totalCell; ++i) {
            SceneObject* cell = cellItemPrefab.Instantiate(column);
            if (!cell) {
                continue;
            }
            cell->name = Numbered("Tile", i + 1);
            Tile* tile = cell->GetComponent<Tile>();
            if (tile) {
                tile->slotMachine = this;
                tile->height = cellSize.y;
                tile->SetTileType(Random::Range(0, totalSymbols));
            }
            line->items[static_cast<size_t>(i)] = tile;
            cell->localPosition = forwardAxis * (static_cast<float>(i) * cellSize.y);
            cell->localScale = cellScale;
            cell->localEulerAngles = {0, 0, 0};
            if (i == 3 && realPartical.IsSet()) {
                if (SceneObject* effect = realPartical.Instantiate(column)) {
                    effect->localPosition = cell->localPosition;
                    effect->SetActive(false);
                    objsc.emplace_back(effect);
                }
            }
        }
        lineList[static_cast<size_t>(c)] = line;
    }
    wassc.assign(static_cast<size_t>(totalLine), false);
    ClearChoice();
}

void SlotMachine::InitLabels() {
    SetFreeSpins(0);
    SetLine();
    SetMoney(money);
    SetWin(0);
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
    Trigger(mainGame.Get(), kHide);
    Trigger(risk->bonusObj.Get(), kShow);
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
        Play(clickSound);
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
        Trigger(animIAP.Get(), kOpen);
    }
    if (Text* label = messageLabel.Get()) {
        label->SetText(message);
        label->GetObject()->SetActive(true);
        CancelInvoke("HideMessage");
        Invoke("HideMessage", 2, [this] {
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
    if (lanes == 0 || money == 0) {
        Refuse(lanes == 0 ? "NO LINES" : "NOT ENOUGH COINS", money == 0);
        return;
    }
    // This spin hands back on its own when evaluated; an earlier pending hand-back would
    // start a second spin in the middle of it.
    StopHandle(autoSpinCorotine);
    StopHandle(highlightRoutine_);
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = false;
        }
    }
    ClearChoice();
    RandomStateResult();
    DoRoll();
    StartRoutine(SendJackpot(totalBet * kOneTenth, false));
    const double x = totalBet * kOneTenth;
    LevelUpdate(timeCounter > 0 ? x + x : x);
    Play(spinSound);
    if (totalSpin != -1) {
        ++totalSpin;
        Prefs::SetInt("totalSpin", totalSpin);
        Prefs::Save();
    }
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
            [this] { Play(stopSound); },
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
                PlayAtCamera(soundRandom.size() > 1 ? soundRandom[1] : nullptr);
                co_await Wait(0.25);
            }
        }
    }
    co_await Wait(0.25);
    FindMatch(0, 2);
}

// ---------------------------------------------------------------- evaluation

Tile* SlotMachine::WindowCell(int baseX, int baseY, int c, int r) const {
    const size_t column = static_cast<size_t>(baseX + c);
    if (column >= lineList.size()) {
        return nullptr;
    }
    const Line* line = lineList[column].Get();
    const size_t cell = static_cast<size_t>(baseY + r);
    if (!line || cell >= line->items.size()) {
        return nullptr;
    }
    return line->items[cell].Get();
}

void SlotMachine::FindMatch(int baseX, int baseY) {
    spinning_ = false;
    if (claimPending_) {
        // The claim of an earlier spin is still out: that spin is told as it stands.
        claimPending_ = false;
        if (onEvaluated) {
            onEvaluated(record_);
        }
    }
    ++evaluations_;
    const double balanceBefore = money;
    const bool usesFreeSpin = totalFreeSpins > 0;
    for (const auto& b : disableWhenSpin) {
        if (Button* button = b.Get()) {
            button->interactable = true;
        }
    }

    LineEvaluator::Window window{};
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            const Tile* t = WindowCell(baseX, baseY, c, r);
            window[static_cast<size_t>(c)][static_cast<size_t>(r)] = t ? t->GetTileType() : -1;
        }
    }
    LineEvaluator::Evaluate(window, symbols_, lanes, keepCheck, indexRandom, evaluation_);
    // The last free spin drops the free-spin symbol below; the record keeps the one evaluated.
    const int evaluatedSymbol = indexRandom;
    const LineEvaluator::Result& ev = evaluation_;
    bingoList.clear();
    typeList.clear();
    countList.clear();
    for (const auto& win : ev.wins) {
        bingoList.push_back(win.line);
        typeList.push_back(win.symbol);
        countList.push_back(win.count);
    }
    const int wins = static_cast<int>(ev.wins.size());
    const double paySum = ev.paySum;
    const bool jackpotHit = ev.jackpot;
    const int totalBonus = ev.bonuses;
    const int played = std::clamp(lanes, 0, BetRules::Paylines());

    if (keepCheck) {
        const float t = 0.5f * static_cast<float>(wins + 1);
        for (int L = 0; L < played; ++L) {
            for (int c = 0; c < 5; ++c) {
                Tile* cell = WindowCell(baseX, baseY, c, PayData::line[L][c]);
                if (cell && (cell->GetTileType() == indexRandom || cell->GetTileType() == wildIndex)) {
                    cell->ShowChoice(t);
                }
            }
        }
    }

    if (totalFreeSpins > 0) {
        --totalFreeSpins;
        SetFreeSpins(totalFreeSpins);
        if (totalFreeSpins <= 0) {
            DisplayFreeSpins(false);
            showTotalWin = true;
        }
    } else {
        SetMoney(money - totalBet);
    }

    const double lineWin = paySum * bet;
    SetWin(lineWin);
    SetMoney(money + lineWin);

    if (wins > 0) {
        isHighlight = true;
        StopHandle(highlightRoutine_);
        if (!keepCheck) {
            highlightRoutine_ = StartRoutine(LineHighlights(wins));
        } else {
            highlightRoutine_ = StartRoutine(RepeatAction(
                0.5f, wins + 1, [this] { DisplayHighlight(0, 2, true); }, nullptr,
                [this] { ClearHighlight(); }, -1));
        }
    }

    StartRoutine(DelayAction(1, [this] { isInput = true; }));

    if (ev.scatters == 2) {
        // The line win is already counted; only the returned bet is new.
        ShowWin(totalBet + lastWin, totalBet);
        SetMoney(money + totalBet);
    } else if (ev.scatters >= 3) {
        totalFreeSpins += PayData::totalFreeSpins;
        spinAwards_ += PayData::totalFreeSpins;
        StartRoutine(FXRandom());
        SetFreeSpins(totalFreeSpins);
        StopHandle(scatterChoiseCorotine);
        scatterChoiseCorotine = StartRoutine(DelayAction(1, [this] {
            for (int c = 0; c < 5; ++c) {
                for (int r = 0; r < 3; ++r) {
                    Tile* cell = WindowCell(0, 2, c, r);
                    if (cell && scatterIndex >= 0 && cell->GetTileType() == scatterIndex) {
                        cell->ShowChoice(PayData::timeShowChoise);
                    }
                }
            }
        }));
    }

    if (ev.others >= 1) {
        if (PayTable* p = Pays()) {
            for (const SettingBonus& entry : p->settingBonus) {
                SceneObject* booster = entry.bonusObj.Get();
                if (entry.tyleStyle != TyleStyle::Other || !booster) {
                    continue;
                }
                SceneObject* icon = booster->Child(0);
                SceneObject* point =
                    ChildOf(listPoint, static_cast<size_t>((2 - ev.otherRow) * 5 + ev.otherColumn));
                if (icon && point) {
                    icon->SetWorldPosition(point->WorldPosition());
                }
                StartRoutine(FXBooster(entry.bonusObj));
                PlayAtCamera(SoundBonus(TyleStyle::Other));
            }
        }
    }

    StopHandle(showChoiseCorotine);
    showChoiseCorotine = StartRoutine(BonusTrigger(totalBonus));

    const bool bigWin = WinRules::IsBigWin(paySum, jackpotHit, lastWin, totalBet);
    const WinRules::Presentation mode = WinRules::Mode(showTotalWin, bigWin, totalFreeSpins);
    if (mode != WinRules::Presentation::None) {
        StartRoutine(BigWinPresentation(totalBonus));
    }

    if (jackpotHit) {
        if (jackpotFairy) {
            jackpotFairy();
        }
        SceneObject* effect = effectWin.empty() ? nullptr : effectWin[0].Get();
        if (effect && jackpotBurst) {
            const float duration = 2 * PayData::timeShowChoise;
            jackpotBurst(*effect, duration, static_cast<int>(duration * 25));
        }
        StartRoutine(SendJackpot(0, true));
    }

    if (mode == WinRules::Presentation::None && ev.scatters <= 2) {
        const double delay = WinRules::HandBackDelay(jackpotHit, wins > 0, lastWin);
        StopHandle(autoSpinCorotine);
        autoSpinCorotine = StartRoutine(AutoSpinAfter(delay, totalBonus));
    }

    if (onEvaluated) {
        SpinRecord& r = record_;
        r.free = usesFreeSpin;
        r.state = outcome;
        r.indexRandom = evaluatedSymbol;
        r.expanded = keepCheck;
        r.window = window;
        r.lines = ev.wins;
        r.bet = bet;
        r.totalBet = totalBet;
        r.lineWin = lineWin;
        r.scatterReturn = ev.scatters == 2 ? totalBet : 0;
        r.jackpot = jackpotHit;
        r.jackpotWin = 0;
        r.balanceBefore = balanceBefore;
        r.balanceAfter = money;
        r.freeSpinsAwarded = spinAwards_;
        r.freeSpinsLeft = totalFreeSpins;
        if (jackpotHit) {
            claimPending_ = true;  // told once SendJackpot has paid the pool
        } else {
            onEvaluated(r);
        }
    }
}

Routine SlotMachine::LineHighlights(int wins) {
    co_await Wait(1);
    for (int i = 0; i < wins; ++i) {
        DisplayHighlight(0, 2, false);
    }
    Play(cashSound);
    co_await Wait(PayData::timeShowChoise);
    ClearHighlight();
}

Routine SlotMachine::AutoSpinAfter(double seconds, int totalBonus) {
    co_await Wait(seconds);
    autoSpinCorotine = {};
    if (!CheckBonus(totalBonus)) {
        AutoSpin();
    }
}

Routine SlotMachine::BonusTrigger(int totalBonus) {
    co_await Wait(1);
    if (totalBonus < 3) {
        co_return;
    }
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            Tile* cell = WindowCell(0, 2, c, r);
            if (cell && bonusIndex >= 0 && cell->GetTileType() == bonusIndex) {
                cell->ShowChoice(PayData::timeShowChoise);
            }
        }
    }
    PlayAtCamera(SoundBonus(TyleStyle::Bonus));
    inBonus = true;
    co_await Wait(2);
    if (FindBonus(TyleStyle::Bonus)) {
        StopHandle(autoSpinCorotine);
        Trigger(mainGame.Get(), kHide);
        if (openPickBonus) {
            openPickBonus();
        }
    }
    // Cleared whether or not a bonus opened: with none to open, the spin button would
    // otherwise stay locked for good.
    inBonus = false;
}

Routine SlotMachine::BigWinPresentation(int totalBonus) {
    co_await Wait(1);
    const double amount = lastWin + totalFreeWin;
    const int tier = WinRules::SoundTier(amount);
    SceneObject* panel = bigWinAnim.Get();
    if (static_cast<size_t>(tier) < bigWinClips.size() && panel) {
        if (SceneObject* speaker = panel->Child(2)) {
            if (AudioSource* source = speaker->GetComponent<AudioSource>()) {
                source->clip = bigWinClips[static_cast<size_t>(tier)];
            }
        }
    }
    bigWinValue = 0;
    Trigger(panel, kOpen);
    Tween::Value(this, bigWinValue, amount, 4,
                 [this](double v) {
                     bigWinValue = v;
                     SetLabel(bigWinLabel, Format::Grouped(v));
                 })
        .SetDelay(1)
        .OnComplete([this, totalBonus] {
            totalFreeWin = 0;
            showTotalWin = false;
            StopHandle(autoSpinCorotine);
            autoSpinCorotine = StartRoutine(DelayAction(1, [this, totalBonus] {
                autoSpinCorotine = {};
                // The panel has shown its amount; it closes as play goes on.
                Trigger(bigWinAnim.Get(), kClose);
                if (!CheckBonus(totalBonus)) {
                    AutoSpin();
                }
            }));
        });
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
        Trigger(mainGame.Get(), kShow);
    }
    AutoSpin();
    if (style == TyleStyle::Wild) {
        if (SceneObject* backdrop = riskBackground.Get()) {
            backdrop->SetActive(false);
        }
        inRisk = false;
    }
}

// ---------------------------------------------------------------- presentation

void SlotMachine::SetWin(double val) {
    ShowWin(val, val);
}

void SlotMachine::ShowWin(double val, double fresh) {
    if (totalFreeSpins > 0) {
        totalFreeWin += fresh;
    }
    SetLabel(winLabel, Format::Grouped(val));
    lastWin = val;
}

void SlotMachine::DisplayHighlight(int baseX, int baseY, bool isSingle) {
    if (!isHighlight || bingoList.empty()) {
        return;
    }
    const size_t i = static_cast<size_t>(highlightCounter) % bingoList.size();
    const int L = bingoList[i];
    const int sym = typeList[i];
    const int n = countList[i];
    if (L < 0 || L >= BetRules::Paylines()) {
        return;
    }
    std::vector<Vector3> points(5);
    for (int c = 0; c < 5; ++c) {
        const Tile* cell = WindowCell(baseX, baseY, c, PayData::line[L][c]);
        points[static_cast<size_t>(c)] = cell ? cell->GetObject()->WorldPosition() : Vector3{};
    }
    const PayTable* p = Pays();
    if (isSingle) {
        if (HighlightLine* drawer = highlightLine.Get()) {
            drawer->SetVisible(true);
            drawer->path = std::move(points);
            drawer->DrawLines();
        }
        AudioClipPtr sound;
        if (p && sym >= 0 && static_cast<size_t>(sym) < p->settingPays.size()) {
            sound = p->settingPays[static_cast<size_t>(sym)].soundCash;
        }
        if (sound) {
            // A long sound would drown the next lines: it plays for the first line only.
            if (i == 0 || sound->length <= 2.0) {
                PlayAtCamera(sound);
            }
        } else {
            Play(cashSound);
        }
    } else {
        HighlightLine* original = highlightLine.Get();
        SceneObject* parent = original ? original->GetObject()->Parent() : nullptr;
        if (SceneObject* copy = highlightLineRecipe.Instantiate(parent)) {
            copy->SetActive(true);
            hightlines.emplace_back(copy);
            if (HighlightLine* drawer = copy->GetComponent<HighlightLine>()) {
                drawer->path = std::move(points);
                drawer->DrawLines();
            }
        }
        for (int c = 0; c < n && c < 5; ++c) {
            Tile* cell = WindowCell(baseX, baseY, c, PayData::line[L][c]);
            if (!cell) {
                continue;
            }
            if (!wasHearWild && wildIndex >= 0 && cell->GetTileType() == wildIndex) {
                PlayAtCamera(SoundBonus(TyleStyle::Wild));
                wasHearWild = true;
            }
            cell->ShowChoice(PayData::timeShowChoise);
        }
    }
    ++highlightCounter;
}

void SlotMachine::ClearHighlight() {
    isHighlight = false;
    highlightCounter = 0;
    if (HighlightLine* drawer = highlightLine.Get()) {
        drawer->SetVisible(false);
    }
    for (const auto& copy : hightlines) {
        if (SceneObject* o = copy.Get()) {
            Destroy(o);
        }
    }
    hightlines.clear();
}

// ---------------------------------------------------------------- bets, lines and balance

int SlotMachine::Level() const {
    return playerLevel ? playerLevel() : 1;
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
    SetLabel(lineLabel, std::to_string(lanes));
    SetBet(false);
}

void SlotMachine::SetBet(bool s) {
    bet = BetRules::LineBet(betIndex, Level());
    totalBet = bet * lanes;
    SetLabel(lineBetLabel, Format::Grouped(bet));
    SetLabel(betLabel, Format::Grouped(totalBet));
    if (s) {
        if (const PayTable* p = Pays();
            p && betIndex >= 0 && static_cast<size_t>(betIndex) < p->betClips.size()) {
            PlayAtCamera(p->betClips[static_cast<size_t>(betIndex)]);
        }
    }
}

void SlotMachine::SetMoney(double val) {
    const double old = money;
    tweenMoney = old;
    money = val > 0 ? val : 0;
    if (money - old > 0) {
        TweenMoney(money - old);
    } else {
        SetLabel(moneyLabel, Format::Grouped(money));
    }
    if (BetRules::IsLowBalance(money)) {
        Trigger(animIAP.Get(), kOpen);
    }
    Prefs::SetString("mm", Format::General(money));
    Prefs::Save();
}

void SlotMachine::PlusMoney(double val) {
    SetMoney(money + val);
}

void SlotMachine::TweenMoney(double val) {
    if (coinShower) {
        coinShower(3);
    }
    Tween::Value(this, tweenMoney, tweenMoney + val, 3, [this](double v) {
        tweenMoney = v;
        SetLabel(moneyLabel, Format::Grouped(v));
    }).SetDelay(1);
}

void SlotMachine::SetFreeSpins(int val) {
    SetLabel(freeSpinsLabel, std::to_string(val));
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
        Trigger(panel, kOpen);
    } else {
        Trigger(ChildOf(cardRandom, 1), kClose);
        Trigger(panel, kClose);
    }
}

void SlotMachine::LevelUpdate(double exp) {
    if (gainExperience) {
        if (std::optional<LevelStatus> status = gainExperience(exp)) {
            SetLabel(LevelName, std::to_string(status->level));
            SetLabel(LevelProcess, Format::General(status->currExp) + "/" + Format::General(status->expLeft));
            if (Image* fill = processLevel.Get()) {
                fill->SetFillAmount(static_cast<float>(status->currExp) /
                                    static_cast<float>(status->expLeft));
            }
        }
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
    if (!Device::IsPhone() && !Device::IsTablet()) {
        return;
    }
    Trigger(loadingADS.Get(), kShow);
    if (showRewardedVideo) {
        showRewardedVideo([self = Ref<SlotMachine>(this)](bool st) {
            if (SlotMachine* m = self.Get()) {
                m->OnFreeCoinResult(st);
            }
        });
    }
}

void SlotMachine::OnFreeCoinResult(bool st) {
    Trigger(loadingADS.Get(), kHide);
    if (st) {
        Invoke("SetAds", 0.5, [this] { SetAds(); });
    }
}

void SlotMachine::SetAds() {
    SetMoney(money + 300);
}

// ---------------------------------------------------------------- jackpot, card, booster

Routine SlotMachine::SendJackpot(double addjp, bool isjp) {
    // A claim starts in the frame after its spin's evaluation, before any other can happen.
    const uint64_t evaluation = evaluations_;
    // Without a configured server there is no exchange, and the pool reads 0.
    WebRequestPtr request =
        ServerBaseUrl.empty() ? nullptr : GameServerClient::PostJackpot(ServerBaseUrl, gameID, addjp, isjp);
    while (request && !request->IsDone()) {
        co_await Wait(0.1);
    }
    jackpot = 0;
    jackpot = request ? GameServerClient::ReadJackpot(*request) : 0;
    if (isjp) {
        // Only the pool is paid, so only the pool joins the shown win.
        ShowWin(lastWin + jackpot, jackpot);
        SetMoney(money + jackpot);
        if (claimPending_ && evaluation == evaluations_) {
            claimPending_ = false;
            record_.jackpotWin = jackpot;
            record_.balanceAfter = money;
            if (onEvaluated) {
                onEvaluated(record_);
            }
        }
        jackpot = 0;
    }
    SetLabel(labelJackpot, "<color=yellow>JACKPOT:</color> " + Format::Grouped(jackpot));
}

Routine SlotMachine::FXRandom() {
    PlayAtCamera(SoundBonus(TyleStyle::Scatter));
    SceneObject* card = ChildOf(cardRandom, 0);
    if (card) {
        if (spritesRandom.size() >= 3) {
            if (Image* face = card->GetComponent<Image>()) {
                face->sprite =
                    totalFreeSpins <= PayData::totalFreeSpins ? spritesRandom[0] : spritesRandom[1];
            }
        }
        card->SetActive(true);
        Trigger(card, kOpen);
    }
    co_await Wait(1);
    const bool added = totalFreeSpins > PayData::totalFreeSpins;
    co_await Wait(2);
    card = ChildOf(cardRandom, 0);
    if (added) {
        // Spins were added to a running series: its symbol stays.
        Trigger(card, kClose);
        co_await Wait(1);
        if ((card = ChildOf(cardRandom, 0))) {
            card->SetActive(false);
        }
        DisplayFreeSpins(true);
        AutoSpin();
        co_return;
    }
    Trigger(card, kClose);
    SceneObject* symbolCard = ChildOf(cardRandom, 1);
    if (symbolCard) {
        if (Floating* floating = symbolCard->GetComponent<Floating>()) {
            floating->SetEnabled(false);
        }
        symbolCard->localPosition = {0, 0, 0};
        Trigger(symbolCard, kOpen);
    }
    for (float t = 3; t >= 0; t -= 0.25f) {
        indexRandom = RandomType();
        PlayAtCamera(soundRandom.empty() ? nullptr : soundRandom[0]);
        if ((symbolCard = ChildOf(cardRandom, 1))) {
            if (Image* face = symbolCard->GetComponent<Image>()) {
                const bool known = indexRandom >= 0 && static_cast<size_t>(indexRandom) < avatars_.size();
                face->sprite = known ? avatars_[static_cast<size_t>(indexRandom)] : nullptr;
            }
        }
        co_await Wait(0.25);
    }
    symbolCard = ChildOf(cardRandom, 1);
    SceneObject* rest = ChildOf(cardRandom, 2);
    if (symbolCard && rest) {
        Tween::Move(symbolCard, rest->WorldPosition(), 2).SetEase(Ease::InSine);
    }
    co_await Wait(1);
    if ((card = ChildOf(cardRandom, 0))) {
        card->SetActive(false);
    }
    co_await Wait(2);
    if ((symbolCard = ChildOf(cardRandom, 1))) {
        if (Floating* floating = symbolCard->GetComponent<Floating>()) {
            floating->SetEnabled(true);
        }
    }
    DisplayFreeSpins(true);
    AutoSpin();
}

std::string SlotMachine::BoosterText(float seconds) {
    const int whole = static_cast<int>(seconds);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "BOOSTER TIME REMAINING: %d:%02d", whole / 60, whole % 60);
    return buffer;
}

Routine SlotMachine::FXBooster(Ref<SceneObject> b) {
    timeCounter = 120;
    Trigger(b ? b->Child(0) : nullptr, kOpen);
    co_await Wait(2);
    co_await Wait(1);
    SceneObject* booster = b.Get();
    SceneObject* icon = booster ? booster->Child(0) : nullptr;
    SceneObject* panel = booster ? booster->Child(1) : nullptr;
    SceneObject* target = booster ? booster->Child(2) : nullptr;
    if (icon && target) {
        Tween::Move(icon, target->WorldPosition(), 1).SetEase(Ease::InSine);
    }
    Trigger(icon, kClose);
    Trigger(panel, kOpen);
    Ref<Text> timer = panel ? panel->GetComponentInChildren<Text>(true) : nullptr;
    timeCounter -= 2;
    for (;;) {
        if (timeCounter < 0) {
            Trigger(b ? b->Child(1) : nullptr, kClose);
            co_return;
        }
        SetLabel(timer, BoosterText(timeCounter));
        timeCounter -= 1;
        co_await Wait(1);
    }
}

void SlotMachine::GetRank() {
    Trigger(mainGame.Get(), kHide);
    Trigger(ranking.Get(), kShow);
    if (rankingRequest) {
        rankingRequest("getrank");
    }
}

void SlotMachine::CloseRank() {
    Trigger(ranking.Get(), kHide);
    Trigger(mainGame.Get(), kShow);
}

// ---------------------------------------------------------------- outcome shaping

void SlotMachine::RandomStateResult() {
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
    stopListener_.tiles = tiles;
    shaper_.Stop(column, cells, symbols_, outcome, indexRandom, wassc, &stopListener_);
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
    if (row >= 0 && row < 3 && tiles[static_cast<size_t>(row)]) {
        tiles[static_cast<size_t>(row)]->SetTileType(symbol);
    }
}

void SlotMachine::StopListener::OnScatterLanded(int landed) {
    const auto& clips = machine->soundScatter;
    if (clips.empty()) {
        return;
    }
    const int k = std::clamp(landed, 0, static_cast<int>(clips.size()) - 1);
    PlayAtCamera(clips[static_cast<size_t>(k)]);
}

void SlotMachine::StopListener::OnAnticipation(int column) {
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
