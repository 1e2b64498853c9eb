#include "scenes/GameScene.h"

#include <optional>
#include <string>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/ItemBonus.h"
#include "content/ItemLine.h"
#include "content/ItemPay.h"
#include "content/ItemRule.h"
#include "content/PayTable.h"
#include "effects/Floating.h"
#include "effects/GifImage.h"
#include "engine/HighlightLine.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "online/GameServerJackpot.h"
#include "online/ItemRank.h"
#include "online/RankingController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "progress/Experience.h"
#include "scenes/HistoryPanel.h"

namespace nl {

GameSceneSettings& GameSceneConfig() {
    static GameSceneSettings settings;
    return settings;
}

namespace {

// Window geometry of the machine's defaults (cell spacing 1.6 x 1.4, columns from x = -7.2,
// window cells 2..4 of each column above y = 1.4): where listPoint's markers go.
Vector3 WindowCellPosition(int c, int r) {
    return {(static_cast<float>(c) - 4.5f) * 1.6f, 1.4f + static_cast<float>(2 + r) * 1.4f, 0};
}

SceneObject* Node(SceneObject* parent, const char* name, Vector3 position = {}) {
    SceneObject* o = parent->CreateChild(name);
    o->localPosition = position;
    return o;
}

UiRect* Box(SceneObject* o, Vector2 size) {
    UiRect* rect = o->AddComponent<UiRect>();
    rect->size = size;
    return rect;
}

Text* Label(SceneObject* parent, const char* name, Vector3 position, const std::string& text = "",
            int fontSize = 20) {
    SceneObject* o = Node(parent, name, position);
    Box(o, {160, 30});
    Text* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    return t;
}

Button* MakeButton(SceneObject* parent, const char* name, Vector3 position, const char* caption,
                   Vector2 size = {90, 40}) {
    SceneObject* o = Node(parent, name, position);
    Box(o, size);
    o->AddComponent<Image>();
    Button* b = o->AddComponent<Button>();
    Label(o, "Text", {}, caption, 16);
    return b;
}

// A panel that appears and disappears through its animator.
SceneObject* Panel(SceneObject* parent, const char* name, Vector3 position, Vector2 size, bool active) {
    SceneObject* o = Node(parent, name, position);
    Box(o, size);
    o->AddComponent<Image>();
    o->AddComponent<Animator>();
    o->SetActive(active);
    return o;
}

// A sound of the interface bundle: the first asset named "sounds/<name>.<extension>".
AudioClipPtr UiSound(const std::string& name) {
    const AssetBundleController* content = AssetBundleController::Instance;
    ContentBundle* ui = content ? content->bundleUI.get() : nullptr;
    if (!ui || name.empty()) {
        return nullptr;
    }
    const std::string wanted = "sounds/" + name + ".";
    for (const std::string& asset : ui->AssetNames()) {
        if (asset.find(wanted) != std::string::npos) {
            if (AudioClipPtr clip = ui->LoadSound(asset)) {
                return clip;
            }
        }
    }
    return nullptr;
}

// The numbered sounds name1, name2, ... of the interface bundle, up to the first missing one.
std::vector<AudioClipPtr> UiSounds(const std::string& name) {
    std::vector<AudioClipPtr> clips;
    for (int i = 1;; ++i) {
        AudioClipPtr clip = UiSound(name + std::to_string(i));
        if (!clip) {
            return clips;
        }
        clips.push_back(std::move(clip));
    }
}

AudioSource* Sound(SceneObject* parent, const char* name, const std::string& clip, bool loop = false) {
    AudioSource* s = Node(parent, name)->AddComponent<AudioSource>();
    s->clip = UiSound(clip);
    s->loop = loop;
    return s;
}

// One reel cell: the still face "Shape" and the highlighted, animated face "Choice".
void BuildCell(SceneObject& cell) {
    cell.CreateChild("Shape")->AddComponent<SpriteRenderer>();
    SceneObject* choice = cell.CreateChild("Choice");
    choice->AddComponent<SpriteRenderer>();
    GifImage* gif = choice->AddComponent<GifImage>();
    gif->loadResource = false;  // the frames come from the game bundle
    gif->frameSource = &PayTable::CurrentSprites;
    gif->gifPath.clear();
    cell.AddComponent<Tile>();
}

void BuildAnticipation(SceneObject& effect) {
    SpriteRenderer* r = effect.AddComponent<SpriteRenderer>();
    r->sortingOrder = 2;
}

// A payline drawer: one segment per gap between the five columns.
void BuildHighlightLine(SceneObject& line) {
    for (int k = 0; k < 4; ++k) {
        SceneObject* segment = line.CreateChild("Segment" + std::to_string(k + 1));
        LineRenderer* r = segment->AddComponent<LineRenderer>();
        r->sortingOrder = 3;
        r->color = {1, 0.85f, 0.1f, 1};
    }
    line.AddComponent<HighlightLine>();
}

void BuildItemPay(SceneObject& item) {
    Box(&item, {120, 90});
    ItemPay* pay = item.AddComponent<ItemPay>();
    SceneObject* picture = Node(&item, "Sprite", {-30, 0, 0});
    Box(picture, {50, 50});
    pay->sprite = picture->AddComponent<Image>();
    pay->label = Label(&item, "Label", {15, 0, 0}, "", 14);
    pay->value = Label(&item, "Value", {45, 0, 0}, "", 14);
}

void BuildItemLine(SceneObject& item) {
    Box(&item, {100, 60});
    ItemLine* line = item.AddComponent<ItemLine>();
    SceneObject* grid = Node(&item, "Grid");
    auto dot = [](SceneObject& d) {
        Box(&d, {12, 12});
        d.AddComponent<Image>();
    };
    SceneObject* placed = grid->CreateChild("PointLine");
    dot(*placed);
    line->pointLine = placed;
    line->pointLineRecipe = Template("PointLine", dot);
    line->colorEnable = {1, 0.85f, 0.1f, 1};
    line->colorDisable = {0.3f, 0.3f, 0.3f, 1};
}

void BuildItemBonus(SceneObject& item) {
    Box(&item, {300, 80});
    ItemBonus* bonus = item.AddComponent<ItemBonus>();
    SceneObject* picture = Node(&item, "Sprite", {-110, 0, 0});
    Box(picture, {60, 60});
    bonus->sprite = picture->AddComponent<Image>();
    bonus->description = Label(&item, "Description", {40, 0, 0}, "", 14);
}

void BuildItemRule(SceneObject& item) {
    Box(&item, {400, 240});
    ItemRule* rule = item.AddComponent<ItemRule>();
    SceneObject* picture = Node(&item, "Sprite", {0, 30, 0});
    Box(picture, {200, 150});
    rule->sprite = picture->AddComponent<Image>();
    rule->description = Label(&item, "Description", {0, -90, 0}, "", 14);
}

// A leaderboard row: place, avatar, name, level, experience and balance, left to right.
void BuildItemRank(SceneObject& row) {
    Box(&row, {680, 30});
    row.AddComponent<Image>()->color = {1, 1, 1, 0.08f};
    ItemRank* item = row.AddComponent<ItemRank>();
    item->Rank = Label(&row, "Rank", {-300, 0, 0}, "", 16);
    SceneObject* avatar = Node(&row, "Avatar", {-250, 0, 0});
    Box(avatar, {26, 26});
    item->Avatar = avatar->AddComponent<Image>();
    item->Name = Label(&row, "Name", {-130, 0, 0}, "", 16);
    item->Level = Label(&row, "Level", {20, 0, 0}, "", 16);
    item->EXP = Label(&row, "EXP", {140, 0, 0}, "", 16);
    item->Credit = Label(&row, "Credit", {270, 0, 0}, "", 16);
}

// A placed list entry (hidden template of its list) plus the recipe that builds copies of it.
Ref<SceneObject> PlaceItem(SceneObject* list, const char* name, void (*build)(SceneObject&),
                           Template& recipe) {
    SceneObject* placed = list->CreateChild(name);
    build(*placed);
    recipe = Template(name, build);
    return placed;
}

std::string GameIdFor(const std::string& sceneName) {
    const GameSceneSettings& settings = GameSceneConfig();
    if (auto it = settings.gameIds.find(sceneName); it != settings.gameIds.end()) {
        return it->second;
    }
    if (const AssetBundleController* content = AssetBundleController::Instance) {
        const int selected = content->selectedAsset;
        if (selected >= 0 && static_cast<size_t>(selected) < content->bundleDatas.size()) {
            return content->bundleDatas[static_cast<size_t>(selected)].Name;
        }
    }
    return sceneName;
}

// The pay table and its four lists.
PayTable* BuildPayTable(Scene& scene, SceneObject* canvas, SceneObject* booster) {
    SceneObject* holder = scene.CreateObject("PayTable");
    PayTable* pays = holder->AddComponent<PayTable>();
    pays->betClips = UiSounds("bet-");

    SceneObject* panel = Panel(canvas, "PayTablePanel", {}, {760, 440}, false);
    pays->itemPay = PlaceItem(Node(panel, "Pays"), "ItemPay", BuildItemPay, pays->itemPayRecipe);
    pays->itemLine = PlaceItem(Node(panel, "Lines"), "ItemLine", BuildItemLine, pays->itemLineRecipe);
    pays->itemBonus = PlaceItem(Node(panel, "Bonuses"), "ItemBonus", BuildItemBonus, pays->itemBonusRecipe);
    pays->itemRule = PlaceItem(Node(panel, "Rules"), "ItemRule", BuildItemRule, pays->itemRuleRecipe);
    SceneObject* other = Node(panel, "ImageOther", {300, 180, 0});
    Box(other, {60, 60});
    pays->imageOther = other->AddComponent<Image>();

    // The bonus games of the game screen: the booster is part of the machine; the pick bonus
    // (kind Bonus) and the card risk game (kind Wild) are listed without an object until
    // their scenes provide one, so the machine skips them.
    SettingBonus wild;
    wild.tyleStyle = TyleStyle::Wild;
    wild.description = "Gamble a win on the colour or the suit of a card.";
    SettingBonus bonus;
    bonus.tyleStyle = TyleStyle::Bonus;
    bonus.description = "Three or more open the treasure chests.";
    SettingBonus boost;
    boost.tyleStyle = TyleStyle::Other;
    boost.description = "Two minutes of double experience.";
    boost.bonusObj = booster;
    pays->settingBonus = {wild, bonus, boost};
    SettingRule rule;
    rule.description = "Line wins pay from the first reel. Wilds stand in for every symbol but the scatter.";
    pays->settingRules = {rule};
    return pays;
}

}  // namespace

void BuildGameScene(Scene& scene) {
    // The booster's objects are built first so the pay table can bind them.
    SceneObject* canvas = scene.CreateObject("Canvas");
    Box(canvas, {UiRect::kCanvasWidth, UiRect::kCanvasHeight});

    SceneObject* booster = Node(canvas, "Booster", {-300, 150, 0});
    Panel(booster, "Icon", {}, {60, 60}, false);
    SceneObject* timer = Panel(booster, "Timer", {0, 200, 0}, {320, 30}, false);
    Label(timer, "Text", {}, "", 16);
    Node(booster, "Target", {0, 200, 0});

    // Created before the machine: the machine's creation reads what the pay table loaded.
    PayTable* pays = BuildPayTable(scene, canvas, booster);

    Experience* experience = scene.CreateObject("Experience")->AddComponent<Experience>();

    SceneObject* machineObject = scene.CreateObject("SlotMachine");
    SlotMachine* m = machineObject->AddComponent<SlotMachine>();
    m->payTable = pays;
    m->cellItemPrefab = Template("Tile", BuildCell);
    m->realPartical = Template("Anticipation", BuildAnticipation);
    m->ServerBaseUrl = GameSceneConfig().serverBaseUrl;
    m->gameID = GameIdFor(scene.Name());
    // The exchange the application gives, else form posts to the game server.
    m->jackpotService = GameSceneConfig().jackpotService;
    if (!m->jackpotService && !m->ServerBaseUrl.empty()) {
        m->jackpotService = std::make_shared<GameServerJackpot>(m->ServerBaseUrl);
    }

    // The highlight line and its copies share the machine as parent.
    SceneObject* highlight = machineObject->CreateChild("HighlightLine");
    BuildHighlightLine(*highlight);
    m->highlightLine = highlight->GetComponent<HighlightLine>();
    m->highlightLineRecipe = Template("HighlightLine", BuildHighlightLine);

    SceneObject* points = machineObject->CreateChild("ListPoint");
    for (int k = 0; k < 15; ++k) {
        Node(points, ("Point" + std::to_string(k + 1)).c_str(), WindowCellPosition(k % 5, 2 - k / 5));
    }
    m->listPoint = points;

    SceneObject* sounds = machineObject->CreateChild("Sounds");
    // The machine's sounds come from the interface bundle; the music from the game's own.
    m->spinSound = Sound(sounds, "Spin", "spin");
    m->stopSound = Sound(sounds, "Stop", "reel-stop");
    m->cashSound = Sound(sounds, "Cash", "cash");
    m->clickSound = Sound(sounds, "Click", "click");
    m->bgFX = Sound(sounds, "Music", "", true);
    m->anticipationSound = Sound(sounds, "Anticipation", "anticipation", true);
    m->soundScatter = UiSounds("scatter-land-");
    m->soundRandom = {UiSound("card-tick"), UiSound("card-expand")};
    m->bigWinClips = UiSounds("bigwin-");

    SceneObject* effects = machineObject->CreateChild("Effects");
    m->effectWin = {Node(effects, "JackpotBurst")};
    m->fxCoin = Node(effects, "CoinShower");

    // The main game panel: everything it hides while a bonus game or the leaderboard shows.
    SceneObject* background = Node(canvas, "Background");
    Box(background, {UiRect::kCanvasWidth, UiRect::kCanvasHeight});
    m->BG = background->AddComponent<Image>();
    background->SetSiblingIndex(0);

    SceneObject* main = Panel(canvas, "MainGame", {}, {800, 480}, true);
    m->mainGame = main;
    m->moneyLabel = Label(main, "Money", {-300, 215, 0});
    m->labelJackpot = Label(main, "Jackpot", {0, 215, 0});
    m->winLabel = Label(main, "Win", {0, -150, 0});
    m->lineLabel = Label(main, "Lines", {-300, -215, 0});
    m->lineBetLabel = Label(main, "LineBet", {-150, -215, 0});
    m->betLabel = Label(main, "TotalBet", {0, -215, 0});
    m->LevelName = Label(main, "LevelName", {260, 215, 0});
    m->LevelProcess = Label(main, "LevelProcess", {340, 215, 0}, "", 14);
    SceneObject* bar = Node(main, "LevelBar", {300, 195, 0});
    Box(bar, {160, 10});
    m->processLevel = bar->AddComponent<Image>();
    m->processLevel->fillMethod = Image::FillMethod::Horizontal;
    m->messageLabel = Label(main, "Message", {0, 0, 0}, "", 28);
    m->messageLabel->GetObject()->SetActive(false);

    SceneObject* controls = Node(main, "Controls");
    Button* spin = MakeButton(controls, "Spin", {320, -200, 0}, "SPIN", {110, 60});
    Button* autoSpin = MakeButton(controls, "AutoSpin", {320, -200, 0}, "AUTO", {110, 60});
    Button* freeSpin = MakeButton(controls, "FreeSpin", {320, -200, 0}, "FREE", {110, 60});
    Button* risk = MakeButton(controls, "Risk", {200, -200, 0}, "RISK");
    Button* plusLine = MakeButton(controls, "PlusLine", {-250, -215, 0}, "+");
    Button* minusLine = MakeButton(controls, "MinusLine", {-350, -215, 0}, "-");
    Button* maxLine = MakeButton(controls, "AutoLine", {-300, -170, 0}, "FIT");
    Button* plusBet = MakeButton(controls, "PlusBet", {-100, -215, 0}, "+");
    Button* minusBet = MakeButton(controls, "MinusBet", {-200, -215, 0}, "-");
    Button* rank = MakeButton(controls, "Rank", {350, 150, 0}, "RANK");
    Button* freeCoin = MakeButton(controls, "FreeCoin", {-350, 150, 0}, "FREE COINS");
    Button* exitGame = MakeButton(controls, "Exit", {370, 215, 0}, "X", {40, 40});
    m->butSpin = spin;
    m->butAutoSpin = autoSpin;
    m->butFreeSpin = freeSpin;
    m->butRisk = risk;
    m->disableWhenSpin = {risk, plusLine, minusLine, maxLine, plusBet, minusBet, rank};

    Ref<SlotMachine> machine(m);
    auto bind = [machine](Button* button, void (SlotMachine::*action)()) {
        button->AddListener([machine, action] {
            if (SlotMachine* sm = machine.Get()) {
                (sm->*action)();
            }
        });
    };
    bind(spin, &SlotMachine::DoSpin);
    bind(autoSpin, &SlotMachine::ToggleAuto);
    bind(plusLine, &SlotMachine::PlusLine);
    bind(minusLine, &SlotMachine::MinusLine);
    bind(maxLine, &SlotMachine::AutoLine);
    bind(plusBet, &SlotMachine::PlusBet);
    bind(minusBet, &SlotMachine::MinusBet);
    bind(rank, &SlotMachine::GetRank);
    bind(freeCoin, &SlotMachine::GetFreeCoin);
    bind(exitGame, &SlotMachine::ExitGame);
    spin->onPointerDown.AddListener([machine] {
        if (SlotMachine* sm = machine.Get()) {
            sm->OnSpinPress(true);
        }
    });
    spin->onPointerUp.AddListener([machine] {
        if (SlotMachine* sm = machine.Get()) {
            sm->OnSpinPress(false);
        }
    });

    m->freeSpinsObject = Panel(main, "FreeSpinsPanel", {0, 180, 0}, {200, 40}, false);
    m->freeSpinsLabel = Label(m->freeSpinsObject.Get(), "Count", {}, "0");

    SceneObject* card = Node(canvas, "CardRandom", {0, 40, 0});
    SceneObject* face = Panel(card, "Card", {}, {180, 250}, false);
    (void)face;
    SceneObject* symbolCard = Panel(card, "SymbolCard", {}, {120, 120}, false);
    symbolCard->AddComponent<Floating>()->floatStrength = 5;
    Node(card, "Rest", {330, 60, 0});
    m->cardRandom = card;

    SceneObject* bigWin = Panel(canvas, "BigWin", {}, {500, 300}, false);
    Node(bigWin, "Title");
    m->bigWinLabel = Label(bigWin, "Amount", {0, -40, 0}, "0", 40);
    Sound(bigWin, "Sound", "");
    m->bigWinAnim = bigWin;

    m->animIAP = Panel(canvas, "StorePrompt", {}, {420, 260}, false);
    SceneObject* packs = Node(m->animIAP.Get(), "Packs");
    SceneObject* item = Node(packs, "ItemIAP");
    Box(item, {120, 60});
    item->AddComponent<Image>();
    m->itemIAP = item;
    m->itemIAPRecipe = Template("ItemIAP", [](SceneObject& o) {
        Box(&o, {120, 60});
        o.AddComponent<Image>();
        Label(&o, "Price", {}, "", 14);
    });
    m->loadingADS = Panel(canvas, "LoadingAds", {}, {300, 80}, false);
    m->riskBackground = Panel(canvas, "RiskBackground", {}, {800, 480}, false);
    SceneObject* ranking = Panel(canvas, "Ranking", {}, {760, 440}, false);
    m->ranking = ranking;
    bind(MakeButton(ranking, "Close", {350, 200, 0}, "X", {40, 40}), &SlotMachine::CloseRank);

    // The leaderboard fills the ranking panel: the board's rows in its list, the player's own
    // row under them. It posts to the same game server as the machine's jackpot.
    RankingController* board = scene.CreateObject("Leaderboard")->AddComponent<RankingController>();
    board->itemRank = PlaceItem(Node(ranking, "List"), "ItemRank", BuildItemRank, board->itemRankRecipe);
    SceneObject* own = Node(ranking, "UserRank");
    BuildItemRank(*own);
    board->userRank = own;
    board->ServerBaseUrl = m->ServerBaseUrl;
    board->gameID = m->gameID;

    // The last settled spins, opened from the main game panel.
    HistoryPanel::Build(*canvas, *controls, *m);

    // Subsystems outside the engine, reached through the machine's seams.
    m->rankingRequest = [](const std::string& type) {
        if (RankingController* r = RankingController::Instance) {
            r->GetData(type);
        }
    };
    // A collected level-up reward goes into this machine's balance.
    experience->payReward = Bind(m, &SlotMachine::PlusMoney);
}

void RegisterGameScenes(Engine& engine) {
    for (const char* name : {"Game", "Game2", "Game3"}) {
        engine.RegisterScene(name, BuildGameScene);
    }
}

}  // namespace nl
