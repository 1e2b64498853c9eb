#include "scenes/GameScene.h"

#include <memory>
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
#include "engine/Cues.h"
#include "engine/HighlightLine.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "model/PayData.h"
#include "online/GameServerJackpot.h"
#include "online/ItemRank.h"
#include "online/RankingController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "progress/Experience.h"
#include "scenes/BonusPanels.h"
#include "scenes/DrawOrder.h"
#include "scenes/EffectsSetUp.h"
#include "scenes/GameBackdrop.h"
#include "scenes/GridLayout.h"
#include "scenes/HistoryPanel.h"
#include "scenes/LabelFit.h"
#include "scenes/LevelWheel.h"
#include "scenes/MenuScene.h"
#include "scenes/PayTablePages.h"
#include "scenes/PendingSpinPanel.h"
#include "scenes/ReelLook.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScreenLayout.h"
#include "scenes/SettingsPanel.h"
#include "scenes/SoundOnShow.h"
#include "scenes/StorePanels.h"
#include "scenes/SymbolWarmUp.h"
#include "scenes/UiSkin.h"
#include "scenes/WalletSetUp.h"
#include "store/VideoCoins.h"

namespace nl {

GameSceneSettings& GameSceneConfig() {
    static GameSceneSettings settings;
    return settings;
}

namespace {

using B = SceneBuilder;

// The palette of the game screen.

// The grid geometry of a machine with its default cell spacing (1.6 x 1.4, columns from
// x = -7.2, window cells 2..4 of each column above y = 1.4).
constexpr float kColumnSpacing = 1.6f;
constexpr float kCellSpacing = 1.4f;
// Where the reels sit on the canvas, and how many canvas units one world unit spans there;
// the camera is placed from these.
constexpr float kUnitsPerWorldUnit = 68.0f;
constexpr Vector2 kReelCentre{0, 18};
// The booster's timer: between the reel frame and the bottom bar.
constexpr float kTimerY = -164;

// The reel window in world units: bottom-left corner and size.
constexpr Vector2 kReelWindowMin{(0 - 4.5f) * kColumnSpacing - kColumnSpacing * 0.5f,
                                 kCellSpacing * 3 - kCellSpacing * 0.5f};
constexpr Vector2 kReelWindowSize{5 * kColumnSpacing, 3 * kCellSpacing};

// Where listPoint's markers go: window cell (c, r).
Vector3 WindowCellPosition(int c, int r) {
    return {(static_cast<float>(c) - 4.5f) * kColumnSpacing, 1.4f + static_cast<float>(2 + r) * kCellSpacing,
            0};
}

// Where a world point of the reels shows on the canvas.
Vector3 CanvasPosition(Vector3 world) {
    const Vector2 middle = kReelWindowMin + kReelWindowSize * 0.5f;
    return {kReelCentre.x + (world.x - middle.x) * kUnitsPerWorldUnit,
            kReelCentre.y + (world.y - middle.y) * kUnitsPerWorldUnit, 0};
}

// Where the reels sit on a canvas of some shape: the middle of the reel window, and how much
// larger than in the landscape layout everything around them is drawn. In portrait the reels
// span the width and sit between the top bar and the controls below them.
struct ReelFraming {
    Vector2 centre;
    float scale = 1;
};
// The portrait layout's bands, in canvas units: the top bar with the jackpot under it, and
// the controls' bar from the bottom edge up.
constexpr float kPortraitTopBand = 240;
constexpr float kPortraitBottomBand = 570;
ReelFraming FramingFor(Vector2 canvas) {
    if (!(canvas.y > canvas.x)) {
        return {kReelCentre, 1};
    }
    // From the frame's top (163 above the middle) to the booster's timer under it (195 below).
    constexpr float kAbove = 163;
    constexpr float kBelow = 195;
    const float top = canvas.y * 0.5f - kPortraitTopBand;
    const float bottom = -canvas.y * 0.5f + kPortraitBottomBand;
    const float byHeight = (top - bottom) / (kAbove + kBelow);
    const float byWidth = (canvas.x - 10) / (kReelWindowSize.x * kUnitsPerWorldUnit + 40);
    const float scale = std::max(0.5f, std::min(byHeight, byWidth));
    const float middle = (top + bottom) * 0.5f + (kBelow - kAbove) * 0.5f * scale;
    return {{0, middle}, scale};
}

// A placement around the reels: `offset` from their middle in the landscape layout, drawn at
// the reels' scale.
std::function<Placement(Vector2)> AroundReels(Vector2 offset) {
    return [offset](Vector2 canvas) {
        const ReelFraming f = FramingFor(canvas);
        return Placement{.at = f.centre + offset * f.scale, .scale = f.scale};
    };
}

SpritePtr PanelSkin(Vector2 size) {
    return UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 18, UiSkin::kPanelTop,
                         UiSkin::kPanelBottom, UiSkin::kBorder, 3);
}

SpritePtr Face(Vector2 size, Color colour) {
    return UiSkin::ButtonFace(static_cast<int>(size.x * 2), static_cast<int>(size.y * 2), colour);
}

std::string Bold(const std::string& text) {
    return "<b>" + text + "</b>";
}

// Where the amounts of the bottom bar sit, between their buttons.
constexpr float kLinesX = -339;
constexpr float kLineBetX = -155;
constexpr float kTotalBetX = 0;
constexpr float kWinX = 135;

// The object a component sits on.
template <class T>
SceneObject* Obj(T* component) {
    return component->GetObject();
}
template <class T>
SceneObject* Obj(const Ref<T>& component) {
    return component->GetObject();
}

// A label that keeps its text inside its box.
Text* Fitted(Text* label) {
    label->GetObject()->AddComponent<LabelFit>();
    return label;
}

// A panel's title across its top.
Text* Title(SceneObject* panel, Vector2 panelSize, const char* text) {
    return B::Label(panel, "Title", {{0, panelSize.y * 0.5f - 32}, {panelSize.x - 120, 40}}, Bold(text),
                    {.size = 26, .color = UiSkin::kGold});
}

// A list holder that places its entries on a grid.
SceneObject* GridList(SceneObject* parent, const char* name, UiBox box, int columns, Vector2 spacing) {
    SceneObject* list = B::Element(parent, name, box);
    GridLayout* grid = list->AddComponent<GridLayout>();
    grid->columns = columns;
    grid->spacing = spacing;
    return list;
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

// A pay entry: the picture on the left, the counts and their pays in two columns beside it.
void BuildItemPay(SceneObject& item) {
    B::Box(item, {156, 90});
    ItemPay* pay = item.AddComponent<ItemPay>();
    pay->sprite = B::Picture(&item, "Sprite", {{-45, 0}, {56, 56}}, nullptr);
    pay->label = B::Label(&item, "Label", {{0, 0}, {26, 70}}, "",
                          {.size = 14, .color = {0.8f, 0.75f, 1.0f, 1}, .align = Text::Align::Right});
    pay->value = B::Label(&item, "Value", {{46, 0}, {64, 70}}, "",
                          {.size = 14, .color = {1.0f, 0.85f, 0.3f, 1}, .align = Text::Align::Left});
}

// A payline entry: its number over its 15 dots on a 5 x 3 grid.
void BuildItemLine(SceneObject& item) {
    B::Box(item, {100, 76});
    ItemLine* line = item.AddComponent<ItemLine>();
    line->number =
        B::Label(&item, "Number", {{0, 30}, {100, 16}}, "", {.size = 13, .color = UiSkin::kCaption});
    SceneObject* grid = B::Node(&item, "Grid", {0, -8, 0});
    GridLayout* dots = grid->AddComponent<GridLayout>();
    dots->columns = 5;
    dots->spacing = {16, 16};
    auto dot = [](SceneObject& d) {
        B::Box(d, {12, 12});
        d.AddComponent<Image>();
    };
    line->pointLine = B::ListEntry(grid, "PointLine", dot, line->pointLineRecipe);
    line->colorEnable = {1, 0.85f, 0.1f, 1};
    line->colorDisable = {0.3f, 0.3f, 0.3f, 1};
}

// A bonus symbol: its picture beside its description.
void BuildItemBonus(SceneObject& item) {
    B::Box(item, {300, 80});
    ItemBonus* bonus = item.AddComponent<ItemBonus>();
    bonus->sprite = B::Picture(&item, "Sprite", {{-250, 0}, {64, 64}}, nullptr);
    bonus->description = B::Label(&item, "Description", {{40, 0}, {500, 64}}, "",
                                  {.size = 16, .color = {0.95f, 0.92f, 1.0f, 1}, .align = Text::Align::Left});
}

// A rule: its picture above its description.
void BuildItemRule(SceneObject& item) {
    B::Box(item, {400, 240});
    ItemRule* rule = item.AddComponent<ItemRule>();
    rule->sprite = B::Picture(&item, "Sprite", {{0, 60}, {180, 140}}, nullptr);
    rule->description = B::Label(&item, "Description", {{0, -72}, {680, 110}}, "", {.size = 14});
}

// The leaderboard's columns: where each sits across a row, and its heading.
struct RankColumn {
    float x;
    float width;
    const char* heading;
};
constexpr RankColumn kRankColumn{-300, 70, "RANK"};
constexpr RankColumn kAvatarColumn{-250, 26, ""};
constexpr RankColumn kNameColumn{-130, 180, "PLAYER"};
constexpr RankColumn kLevelColumn{20, 80, "LEVEL"};
constexpr RankColumn kExpColumn{140, 150, "EXPERIENCE"};
constexpr RankColumn kCreditColumn{270, 130, "BALANCE"};

// A leaderboard row: place, avatar, name, level, experience and balance, left to right. The
// avatar shows `placeholder` (a built-in one) until the row's own picture arrives.
void BuildRankRow(SceneObject& row, float height, Color tint, const SpritePtr& placeholder) {
    B::Box(row, {680, height});
    B::AddImage(row, nullptr, tint);
    ItemRank* item = row.AddComponent<ItemRank>();
    const TextStyle style{.size = 16};
    auto cell = [&](const char* name, const RankColumn& column) {
        return Fitted(B::Label(&row, name, {{column.x, 0}, {column.width, 30}}, "", style));
    };
    item->Rank = cell("Rank", kRankColumn);
    item->Avatar = B::Picture(&row, "Avatar", {{kAvatarColumn.x, 0}, {26, 26}}, placeholder);
    item->Name = cell("Name", kNameColumn);
    item->Level = cell("Level", kLevelColumn);
    item->EXP = cell("EXP", kExpColumn);
    item->Credit = cell("Credit", kCreditColumn);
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

// Points the camera at the reel window so that it shows at its place on a canvas of `canvas`.
void FrameReels(Camera& camera, Vector2 canvas) {
    const ReelFraming f = FramingFor(canvas);
    const Vector2 middle = kReelWindowMin + kReelWindowSize * 0.5f;
    const float k = kUnitsPerWorldUnit * f.scale;
    camera.Obj().localPosition = {middle.x - f.centre.x / k, middle.y - f.centre.y / k, -10};
    camera.orthographicSize = canvas.y * 0.5f / k;
}

// The camera framing the reel window at its place on the canvas (the layout moves it when
// the canvas changes shape).
Camera* BuildCamera(Scene& scene) {
    SceneObject* cameraObject = B::Node(scene.Root(), "Main Camera");
    Camera* camera = cameraObject->AddComponent<Camera>();
    camera->backgroundColor = UiSkin::Hex("#0B0620");
    FrameReels(*camera, {UiRect::kCanvasWidth, UiRect::kCanvasHeight});
    return camera;
}

// The reel window over a drawn machine: only the three rows of each column show, the spare
// cells above and below are clipped; the cells keep their pictures' own proportions.
void BuildReelView(SlotMachine& machine) {
    machine.cellScale = {1, 1, 1};
    SceneObject* machineObject = machine.GetObject();
    const Vector2 middle = kReelWindowMin + kReelWindowSize * 0.5f;
    ClipRect* clip = machineObject->AddComponent<ClipRect>();
    const Vector3 local = machineObject->InverseTransformPoint({middle.x, middle.y, 0});
    clip->center = {local.x, local.y};
    clip->size = kReelWindowSize;

    ReelLook* look = machineObject->AddComponent<ReelLook>();
    look->machine = &machine;
    look->glow = UiSkin::Glow(128, 128, UiSkin::kBarLight);
    look->columnGlow = UiSkin::Glow(64, 192, UiSkin::kFill);
    look->lineColors = {UiSkin::kGold,          UiSkin::kRose,          UiSkin::Hex("#4DE3FF"),
                        UiSkin::kGain,          UiSkin::Hex("#FF9A3D"), UiSkin::Hex("#C77DFF"),
                        UiSkin::Hex("#FF6BD6"), UiSkin::Hex("#6BA8FF"), UiSkin::kWhite};
}

// Behind the reels (a canvas under the world's sprites, above the background): an opaque
// backdrop with a rule between the columns, which the software renderer copies rather than
// blends.
SceneObject* BuildReelBack(SceneObject* canvas) {
    const Vector2 size = kReelWindowSize * kUnitsPerWorldUnit;
    const Vector2 outer{size.x + 8, size.y + 8};
    SceneObject* back = B::Element(canvas, "ReelBack", {kReelCentre, outer});
    back->AddComponent<Canvas>()->sortingOrder = -50;
    B::AddImage(*back, UiSkin::Panel(static_cast<int>(outer.x), static_cast<int>(outer.y), 0,
                                     UiSkin::Hex("#FFF8E8"), UiSkin::Hex("#E8DCC0"), UiSkin::kBronze, 2));
    for (int c = 1; c < 5; ++c) {
        const float x = (static_cast<float>(c) - 2.5f) * kColumnSpacing * kUnitsPerWorldUnit;
        B::Picture(back, "Rule" + std::to_string(c), {{x, 0}, {2, size.y}}, nullptr, UiSkin::Hex("#CDBB93"));
    }
    return back;
}

// Over the reels, under every label and panel: a ring drawn as its four sides, so the
// transparent middle costs nothing to draw.
SceneObject* BuildReelFrame(SceneObject* canvas) {
    const Vector2 size = kReelWindowSize * kUnitsPerWorldUnit;
    const Vector2 outer{size.x + 40, size.y + 40};
    SceneObject* frame = B::Element(canvas, "ReelFrame", {kReelCentre, outer});
    SpritePtr ring = UiSkin::Frame(static_cast<int>(outer.x), static_cast<int>(outer.y), 22, 20,
                                   UiSkin::Hex("#FFE9A0"), UiSkin::Hex("#B07A12"));
    const int w = ring->rectWidth;
    const int h = ring->rectHeight;
    const int t = 24;  // the side's thickness with its rounded corners
    // The left and right sides reach a few pixels into the top and bottom ones: where two sides
    // meet, their scaled edges would otherwise leave a row of the background between them.
    const int overlap = 3;
    struct Side {
        const char* name;
        int x, y, width, height;
    };
    const Side sides[] = {{"Top", 0, 0, w, t},
                          {"Bottom", 0, h - t, w, t},
                          {"Left", 0, t - overlap, t, h - 2 * (t - overlap)},
                          {"Right", w - t, t - overlap, t, h - 2 * (t - overlap)}};
    for (const Side& side : sides) {
        auto part = std::make_shared<Sprite>(*ring);
        part->rectX = side.x;
        part->rectY = side.y;
        part->rectWidth = side.width;
        part->rectHeight = side.height;
        const float cx = static_cast<float>(side.x) + static_cast<float>(side.width) * 0.5f - outer.x * 0.5f;
        const float cy =
            outer.y * 0.5f - (static_cast<float>(side.y) + static_cast<float>(side.height) * 0.5f);
        B::Picture(frame, side.name,
                   {{cx, cy}, {static_cast<float>(side.width), static_cast<float>(side.height)}}, part);
    }
    return frame;
}

// The booster: its badge lights up the cell of the symbol that started it (a ring around the
// cell, so the symbols stay in view), then flies to the timer under the reels, where the timer
// reads without covering the free-spin counter above them.
SceneObject* BuildBooster(SceneObject* canvas) {
    SceneObject* booster = B::Node(canvas, "Booster");
    const Vector2 cell{kColumnSpacing * kUnitsPerWorldUnit, kCellSpacing * kUnitsPerWorldUnit};
    SceneObject* icon =
        B::Panel(booster, "Icon", {{345, -60}, cell},
                 {.picture = UiSkin::Frame(static_cast<int>(cell.x * 2), static_cast<int>(cell.y * 2), 16, 7,
                                           UiSkin::Hex("#7CFFF0"), UiSkin::Hex("#21B5A8"))});
    SceneObject* tag = B::Picture(icon, "Tag", {{0, -cell.y * 0.5f + 11}, {60, 18}},
                                  UiSkin::Panel(120, 36, 18, UiSkin::Hex("#2FD6C6"), UiSkin::Hex("#11776E"),
                                                UiSkin::Hex("#E8FFFC"), 3))
                           ->GetObject();
    B::Label(tag, "Text", {{0, 0}, {60, 18}}, Bold("2x XP"), {.size = 12});
    const Vector2 timerAt{0, kTimerY};
    SceneObject* timer = B::Panel(booster, "Timer", {timerAt, {300, 26}},
                                  {.picture = UiSkin::Panel(300, 26, 13, UiSkin::Hex("#0F6B64"),
                                                            UiSkin::Hex("#08403C"), UiSkin::kBorder, 2)});
    B::Label(timer, "Text", {{0, 0}, {290, 22}}, "", {.size = 13});
    SceneObject* target = B::Node(booster, "Target", {timerAt.x, timerAt.y, 0});
    // The badge grows with the cells it rings; the timer stays under the reels.
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    layout.Portrait(icon, [](Vector2 shape) {
        return Placement{.at = {345, -60}, .scale = FramingFor(shape).scale};
    });
    layout.Portrait(timer, AroundReels(timerAt - kReelCentre));
    layout.Portrait(target, AroundReels(timerAt - kReelCentre));
    return booster;
}

// The pay table and its panel: four lists on pages behind tabs.
PayTable* BuildPayTable(Scene& scene, SceneObject* panel, SceneObject* booster) {
    SceneObject* holder = scene.CreateObject("PayTable");
    PayTable* pays = holder->AddComponent<PayTable>();
    pays->betClips = B::UiSounds("bet-");

    const UiBox page{{0, -22}, {720, 360}};
    SceneObject* payList = GridList(panel, "Pays", page, 4, {170, 100});
    pays->itemPay = B::ListEntry(payList, "ItemPay", BuildItemPay, pays->itemPayRecipe);
    SceneObject* columns = GridList(panel, "Lines", page, 5, {135, 104});
    pays->itemLine = B::ListEntry(columns, "ItemLine", BuildItemLine, pays->itemLineRecipe);
    SceneObject* bonusList = GridList(panel, "Bonuses", page, 1, {0, 86});
    pays->itemBonus = B::ListEntry(bonusList, "ItemBonus", BuildItemBonus, pays->itemBonusRecipe);
    SceneObject* ruleList = GridList(panel, "Rules", page, 1, {0, 0});
    pays->itemRule = B::ListEntry(ruleList, "ItemRule", BuildItemRule, pays->itemRuleRecipe);
    pays->imageOther = B::Picture(panel, "ImageOther", {{-330, 182}, {44, 44}}, nullptr);
    B::SendTrigger(B::CloseButton(panel, {{350, 190}, {40, 40}}, Face({40, 40}, UiSkin::kClose)), panel,
                   "Close");

    PayTablePages* pages = panel->AddComponent<PayTablePages>();
    pages->payTable = pays;
    pages->pages = {payList, columns, bonusList, ruleList};
    // What the numbers mean, under the pays and the lines.
    const TextStyle note{.size = 14, .color = UiSkin::kCaption};
    pages->notes[0] =
        B::Label(
            panel, "PaysNote", {{0, -196}, {700, 20}},
            "Pays in line bets for 3, 4 or 5 in a row on a played line: 3: 30 pays 30 \u00D7 the line bet.",
            note)
            ->GetObject();
    pages->notes[1] =
        B::Label(
            panel, "LinesNote", {{0, -196}, {700, 20}},
            "LINES plays lines 1 up to the number chosen; the total bet is the line bet \u00D7 the lines.",
            note)
            ->GetObject();
    pages->otherSymbol = pays->imageOther;
    pages->scatterCounts = "2:\n3+:";
    pages->scatterPays = "BET\n" + std::to_string(PayData::totalFreeSpins) + " FREE";
    const char* tabNames[PayTablePages::kPages] = {"TabPays", "TabLines", "TabBonus", "TabRules"};
    const char* tabCaptions[PayTablePages::kPages] = {"PAYS", "LINES", "BONUS", "RULES"};
    const SpritePtr tabFace =
        UiSkin::Panel(256, 72, 30, {1, 1, 1, 1}, {0.75f, 0.75f, 0.75f, 1}, {0.2f, 0.1f, 0.3f, 1}, 3);
    for (int i = 0; i < PayTablePages::kPages; ++i) {
        const size_t at = static_cast<size_t>(i);
        Button* tab =
            B::PushButton(panel, tabNames[at], {{-255.0f + 140.0f * static_cast<float>(i), 182}, {128, 36}},
                          tabFace, Bold(tabCaptions[at]), {.size = 16});
        pages->tabs[at] = tab->GetObject()->GetComponent<Image>();
        tab->AddListener(Bind(pages, [i](PayTablePages& p) { p.ShowPage(i); }));
    }

    // The bonus games of the game screen: the booster is part of the machine; the pick bonus
    // (kind Bonus) and the card risk game (kind Wild) are listed without an object until
    // their scenes provide one, so the machine skips them.
    SettingBonus wild;
    wild.tyleStyle = SymbolKind::Wild;
    wild.description =
        "WILD stands in for every symbol but the scatter. Five WILDs on a played line win the "
        "JACKPOT.";
    SettingBonus bonus;
    bonus.tyleStyle = SymbolKind::Bonus;
    bonus.description = "Three or more open the treasure chests.";
    SettingBonus boost;
    boost.tyleStyle = SymbolKind::Other;
    boost.description = "Two minutes of double experience.";
    boost.bonusObj = booster;
    // The scatter pays anywhere on the reels; it starts nothing the machine looks up.
    SettingBonus scatter;
    scatter.tyleStyle = SymbolKind::Scatter;
    scatter.description = "Two anywhere return the total bet; three or more start " +
                          std::to_string(PayData::totalFreeSpins) + " free spins.";
    pays->settingBonus = {wild, bonus, boost, scatter};
    SettingRule rule;
    // A picture of a three-cell win from the first reel along a payline.
    const auto& payline = PayData::line[3];
    rule.sprite = UiSkin::WinDiagram(360, 280, {payline[0], payline[1], payline[2], payline[3], payline[4]},
                                     3, UiSkin::Hex("#3A2A6E"), UiSkin::kGold, UiSkin::kRose);
    rule.description =
        "Line wins pay from the first reel, left to right. WILD stands in for every symbol but the scatter.\n"
        "JACKPOT: every spin adds a tenth of its total bet to the shared pool shown at the top; five WILDs "
        "on a "
        "played line win the whole pool.\nRISK: after a win, gamble it on the colour or the suit of a card.";
    pays->settingRules = {rule};
    return pays;
}

// The main game panel: everything it hides while a bonus game or the leaderboard shows. The
// bars draw first, then the values, the controls, and the captions over the bars.
SceneObject* BuildMainGame(SceneObject* canvas, SlotMachine* m, SceneObject* payPanel,
                           SceneObject*& controls) {
    SceneObject* main =
        B::Panel(canvas, "MainGame", {{0, 0}, {800, 480}}, {.tint = {1, 1, 1, 0}, .shown = true});
    m->hud.mainGame = main;
    SceneObject* topBar =
        Obj(B::Picture(main, "TopBar", {{0, 216}, {800, 48}},
                       UiSkin::Panel(800, 48, 0, UiSkin::kBarTop, UiSkin::kBarBottom, UiSkin::kBorder, 2)));
    SceneObject* bottomBar =
        Obj(B::Picture(main, "BottomBar", {{0, -212}, {800, 56}},
                       UiSkin::Panel(800, 56, 0, UiSkin::kBarTop, UiSkin::kBarBottom, UiSkin::kBorder, 2)));

    const TextStyle gold{.size = 20, .color = UiSkin::kGold};
    const TextStyle value{.size = 20};
    // Amounts of any size stay in their boxes: a long one is drawn smaller.
    m->hud.moneyLabel = Fitted(B::Label(main, "Money", {{-285, 208}, {190, 26}}, "", gold));
    m->hud.labelJackpot = Fitted(B::Label(main, "Jackpot", {{-10, 215}, {290, 36}}, "", {.size = 22}));
    m->hud.winLabel =
        Fitted(B::Label(main, "Win", {{kWinX, -217}, {124, 28}}, "", {.size = 24, .color = UiSkin::kGold}));
    m->hud.lineLabel = B::Label(main, "Lines", {{kLinesX, -216}, {44, 24}}, "", value);
    m->hud.lineBetLabel = Fitted(B::Label(main, "LineBet", {{kLineBetX, -216}, {104, 24}}, "", value));
    m->hud.betLabel = Fitted(B::Label(main, "TotalBet", {{kTotalBetX, -216}, {130, 24}}, "", value));
    m->hud.LevelName =
        Fitted(B::Label(main, "LevelName", {{175, 207}, {50, 22}}, "", {.size = 18, .color = UiSkin::kGold}));
    // The experience of the level under its bar, in whole numbers.
    m->hud.LevelProcess = Fitted(
        B::Label(main, "LevelProcess", {{260, 201}, {116, 14}}, "", {.size = 12, .color = UiSkin::kCaption}));
    m->hud.messageLabel = B::Label(main, "Message", {{0, 18}, {520, 60}}, Bold(""),
                                   {.size = 28, .color = UiSkin::Hex("#FF8A70")});
    m->hud.messageLabel->GetObject()->SetActive(false);

    // The bottom bar: lines, line bet, total bet, win, the spin button on the right; the gifts,
    // the leaderboard, the pay table and the way out at the sides.
    controls = B::Node(main, "Controls");
    auto control = [controls](const char* name, UiBox box, Color colour, const char* caption, int size) {
        return B::PushButton(controls, name, box, Face(box.size, colour), Bold(caption), {.size = size});
    };
    const Vector2 big{124, 60};
    const Vector2 small{28, 30};
    Button* spin = control("Spin", {{320, -205}, big}, UiSkin::kGo, "SPIN", 24);
    B::Label(B::CaptionOf(spin), "Hint", {{0, -20}, {124, 12}}, "HOLD FOR AUTO",
             {.size = 10, .color = {1, 1, 1, 0.75f}});
    Button* autoSpin = control("AutoSpin", {{320, -205}, big}, UiSkin::Hex("#F28C28"), "AUTO", 22);
    Button* freeSpin = control("FreeSpin", {{320, -205}, big}, UiSkin::kPurple, "FREE", 22);
    Button* risk = control("Risk", {{228, -212}, {54, 36}}, UiSkin::kRed, "RISK", 14);
    Button* plusLine = control("PlusLine", {{-300, -212}, small}, UiSkin::kBlue, "+", 20);
    Button* minusLine = control("MinusLine", {{-378, -212}, small}, UiSkin::kBlue, "-", 20);
    Button* maxLine = control("AutoLine", {{-262, -212}, {36, 30}}, UiSkin::Hex("#20A39E"), "FIT", 11);
    Button* plusBet = control("PlusBet", {{-86, -212}, small}, UiSkin::kBlue, "+", 20);
    Button* minusBet = control("MinusBet", {{-224, -212}, small}, UiSkin::kBlue, "-", 20);
    Button* rank = control("Rank", {{-345, 70}, {96, 40}}, UiSkin::kViolet, "RANK", 15);
    Button* freeCoin = control("FreeCoin", {{-345, 120}, {96, 40}}, UiSkin::kGift, "FREE COINS", 12);
    Button* exitGame = control("Exit", {{378, 216}, {34, 34}}, UiSkin::kExit, "X", 16);
    Button* info = control("Info", {{-345, 20}, {96, 40}}, UiSkin::kBlue, "PAYS", 15);
    B::SendTrigger(info, payPanel, "Open");
    m->hud.butSpin = spin;
    m->hud.butAutoSpin = autoSpin;
    m->hud.butFreeSpin = freeSpin;
    m->hud.butRisk = risk;
    m->hud.disableWhenSpin = {risk, plusLine, minusLine, maxLine, plusBet, minusBet, rank};

    spin->AddListener(Bind(m, [](SlotMachine& sm) { sm.Cycle().Press(); }));
    autoSpin->AddListener(Bind(m, [](SlotMachine& sm) { sm.Cycle().ToggleAuto(); }));
    plusLine->AddListener(Bind(m, [](SlotMachine& sm) { sm.Bets().PlusLine(); }));
    minusLine->AddListener(Bind(m, [](SlotMachine& sm) { sm.Bets().MinusLine(); }));
    maxLine->AddListener(Bind(m, [](SlotMachine& sm) { sm.Bets().AutoLine(); }));
    plusBet->AddListener(Bind(m, [](SlotMachine& sm) { sm.Bets().PlusBet(); }));
    minusBet->AddListener(Bind(m, [](SlotMachine& sm) { sm.Bets().MinusBet(); }));
    // The leaderboard opens over the main game and asks for the board.
    rank->AddListener(Bind(m, [](SlotMachine& sm) {
        Cues::Trigger(sm.hud.mainGame.Get(), Cues::kHide);
        Cues::Trigger(sm.hud.ranking.Get(), Cues::kShow);
        if (sm.rankingRequest) {
            sm.rankingRequest("getrank");
        }
    }));
    freeCoin->AddListener(Bind(GameVideoCoins(*m), &VideoCoins::GetFreeCoin));
    exitGame->AddListener([] { Device::Quit(); });
    spin->onPointerDown.AddListener(Bind(m, [](SlotMachine& sm) { sm.Cycle().OnSpinPress(true); }));
    spin->onPointerUp.AddListener(Bind(m, [](SlotMachine& sm) { sm.Cycle().OnSpinPress(false); }));

    // Free spins: a badge on the top of the reel frame.
    SceneObject* badge =
        B::Panel(main, "FreeSpinsPanel", {{0, 181}, {230, 32}}, {.picture = PanelSkin({230, 32})});
    m->hud.freeSpinsObject = badge;
    m->hud.freeSpinsLabel =
        B::Label(badge, "Count", {{70, 0}, {60, 30}}, "0", {.size = 20, .color = UiSkin::kGold});
    B::Label(badge, "Caption", {{-30, 0}, {150, 30}}, Bold("FREE SPINS"),
             {.size = 16, .color = UiSkin::kCaption});

    const TextStyle caption{.size = 11, .color = UiSkin::kCaption};
    SceneObject* moneyCaption =
        Obj(B::Label(main, "MoneyCaption", {{-285, 228}, {190, 14}}, "BALANCE", caption));
    SceneObject* levelCaption = Obj(B::Label(main, "LevelCaption", {{175, 227}, {50, 16}}, "LEVEL", caption));
    SceneObject* levelTrack = Obj(
        B::Picture(main, "LevelTrack", {{260, 219}, {116, 14}},
                   UiSkin::Panel(116, 14, 7, UiSkin::kTrack, UiSkin::kTrackBottom, UiSkin::kCardEdge, 1)));
    m->hud.processLevel =
        B::Picture(main, "LevelBar", {{260, 219}, {112, 10}},
                   UiSkin::Panel(112, 10, 5, UiSkin::kBarLight, UiSkin::kBarDeep, {0, 0, 0, 0}, 0));
    m->hud.processLevel->fillMethod = Image::FillMethod::Horizontal;
    SceneObject* linesCaption =
        Obj(B::Label(main, "LinesCaption", {{kLinesX, -196}, {44, 14}}, "LINES", caption));
    SceneObject* betCaption =
        Obj(B::Label(main, "BetCaption", {{kLineBetX, -196}, {104, 14}}, "LINE BET", caption));
    SceneObject* totalCaption =
        Obj(B::Label(main, "TotalCaption", {{kTotalBetX, -196}, {130, 14}}, "TOTAL BET", caption));
    SceneObject* winCaption = Obj(B::Label(main, "WinCaption", {{kWinX, -196}, {124, 14}}, "WIN", caption));

    // Portrait: the top bar across the top with the jackpot under it, the reels below, and the
    // controls in a bar along the bottom, every button at least 93 units (45 points on a phone
    // 390 points wide) tall: the bets, then the amounts with the risk button, then the spin
    // button between the pay table and the leaderboard, then the gifts and the history.
    using From = Placement::From;
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    layout.Fill(main);
    auto top = [&layout](SceneObject* o, Vector2 at, float scale) {
        layout.Portrait(o, Placement{.at = at, .from = From::Top, .scale = scale});
    };
    auto bottom = [&layout](SceneObject* o, Vector2 at, float scale) {
        layout.Portrait(o, Placement{.at = at, .from = From::Bottom, .scale = scale});
    };
    layout.FillWidth(topBar);
    layout.FillWidth(bottomBar);
    layout.Portrait(topBar, Placement{.at = {0, -113}, .from = From::Top, .size = Vector2{800, 226}});
    layout.Portrait(bottomBar, Placement{.at = {0, kPortraitBottomBand * 0.5f - 5},
                                         .from = From::Bottom,
                                         .size = Vector2{800, kPortraitBottomBand - 10}});
    top(moneyCaption, {-120, -32}, 1.8f);
    top(Obj(m->hud.moneyLabel), {-120, -72}, 1.8f);
    top(levelCaption, {100, -32}, 1.8f);
    top(Obj(m->hud.LevelName), {100, -72}, 1.8f);
    top(levelTrack, {225, -60}, 1.1f);
    top(Obj(m->hud.processLevel), {225, -60}, 1.1f);
    top(Obj(m->hud.LevelProcess), {225, -86}, 1.2f);
    top(Obj(m->hud.labelJackpot), {95, -170}, 1.8f);
    top(exitGame->GetObject(), {348, -65}, 2.8f);
    layout.Portrait(badge, AroundReels({0, 181 - kReelCentre.y}));
    layout.Portrait(Obj(m->hud.messageLabel), AroundReels({}));

    const float bets = 455;
    const float amounts = 330;
    const float spinRow = 200;
    const float gifts = 62;
    bottom(linesCaption, {-255, bets + 66}, 2);
    bottom(minusLine->GetObject(), {-345, bets}, 3.1f);
    bottom(Obj(m->hud.lineLabel), {-255, bets}, 2);
    bottom(plusLine->GetObject(), {-165, bets}, 3.1f);
    bottom(maxLine->GetObject(), {-60, bets}, 3.1f);
    bottom(betCaption, {190, bets + 66}, 2);
    bottom(minusBet->GetObject(), {55, bets}, 3.1f);
    bottom(Obj(m->hud.lineBetLabel), {190, bets}, 1.6f);
    bottom(plusBet->GetObject(), {330, bets}, 3.1f);
    bottom(totalCaption, {-250, amounts + 50}, 1.8f);
    bottom(Obj(m->hud.betLabel), {-250, amounts}, 1.8f);
    bottom(winCaption, {30, amounts + 50}, 1.8f);
    bottom(Obj(m->hud.winLabel), {30, amounts}, 1.8f);
    bottom(risk->GetObject(), {290, amounts}, 2.67f);
    for (Button* b : {spin, autoSpin, freeSpin}) {
        bottom(b->GetObject(), {0, spinRow}, 2.2f);
    }
    bottom(info->GetObject(), {-272, spinRow}, 2.4f);
    bottom(rank->GetObject(), {272, spinRow}, 2.4f);
    bottom(freeCoin->GetObject(), {0, gifts}, 2.4f);
    return main;
}

// The free-spin card over the reels; the chosen symbol rests beside them.
// The free-spin card: the award's card (child 0: "FREE 10 SPINS", or "+10 SPINS" when spins
// are added to a running series), the drawn symbol in its frame (child 1) and where the symbol
// rests during the series (child 2), above the fairy in the margin right of the reel frame.
SceneObject* BuildCard(SceneObject* canvas, SlotMachine* m) {
    SceneObject* card = B::Node(canvas, "CardRandom", {0, kReelCentre.y, 0});
    const SpritePtr awarded = B::UiPicture("freespin/new");
    const SpritePtr added = B::UiPicture("freespin/more");
    const SpritePtr frame = B::UiPicture("freespin/frame");
    if (awarded && added && frame) {
        m->hud.spritesRandom = {awarded, added, frame};
    }
    SceneObject* face =
        B::Panel(card, "Card", {{0, 0}, {194, 250}},
                 {.picture = awarded ? awarded
                                     : UiSkin::Panel(194, 250, 16, UiSkin::Hex("#8A3AE0"),
                                                     UiSkin::Hex("#3A0A6A"), UiSkin::kBorder, 6)});
    if (!awarded) {
        B::Label(face, "Text", {{0, 0}, {170, 200}}, Bold("FREE\nSPINS"),
                 {.size = 34, .color = UiSkin::kGold});
    }
    SceneObject* symbolCard =
        B::Panel(card, "SymbolCard", {{0, 0}, {72, 72}}, {.picture = UiSkin::Glow(120, 120, UiSkin::kGold)});
    symbolCard->AddComponent<Floating>()->floatStrength = 5;
    if (frame) {
        B::Picture(symbolCard, "Frame", {{0, 0}, {90, 90}}, frame);
    }
    // In portrait, where the reels span the width, over the frame's top right corner.
    SceneObject* rest = B::Node(card, "Rest", {346, 135 - kReelCentre.y, 0});
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    layout.Portrait(card, AroundReels({}));
    layout.Portrait(rest, Placement{.at = {244, 185}});
    return card;
}

SceneObject* BuildBigWin(SceneObject* canvas, SlotMachine* m, Text*& title) {
    const Vector2 size{500, 300};
    SceneObject* bigWin = B::Panel(canvas, "BigWin", {{0, 18}, size}, {.picture = PanelSkin(size)});
    title = B::Label(bigWin, "Title", {{0, 70}, {460, 70}}, Bold("BIG WIN"),
                     {.size = 54, .color = UiSkin::kGold});
    m->hud.bigWinLabel = B::Label(bigWin, "Amount", {{0, -35}, {460, 70}}, "0", {.size = 50});
    B::Sound(bigWin, "Sound", nullptr);
    m->hud.bigWinAnim = bigWin;
    return bigWin;
}

// Behind the player's own row: the name field and the built-in avatars to pick from. The
// panel's "EDIT" button opens it; saving the name or picking an avatar closes it again (and the
// board is asked for anew). A refresh of the board leaves an open editor open.
void BuildProfileEditor(SceneObject* ranking, RankingController* board, ItemRank* row) {
    // Room for the built-in pictures in rows of six.
    const Vector2 size{480, 280};
    SceneObject* editor = B::Element(ranking, "Profile", {{0, -10}, size});
    B::AddImage(*editor, PanelSkin(size));
    B::Label(editor, "Title", {{0, 112}, {400, 30}}, Bold("YOUR NAME AND PICTURE"),
             {.size = 18, .color = UiSkin::kGold});
    SceneObject* field = B::Element(editor, "NameField", {{-50, 70}, {260, 34}});
    B::AddImage(*field,
                UiSkin::Panel(260, 34, 8, UiSkin::kWhite, UiSkin::Hex("#E6E0F5"), UiSkin::kBorder, 2));
    InputField* input = field->AddComponent<InputField>();
    input->characterLimit = 32;  // what the game server accepts as a display name
    input->placeholder = "YOUR NAME";
    Button* save = B::PushButton(editor, "SaveName", {{150, 70}, {100, 34}}, Face({100, 34}, UiSkin::kGo),
                                 Bold("SAVE"), {.size = 15});
    save->AddListener(Bind(row, &ItemRank::SaveUpdate));
    input->onEndEdit.AddListener(Bind(row, [](ItemRank& r, std::string) { r.SaveUpdate(); }));
    B::Label(editor, "AvatarCaption", {{0, 34}, {400, 20}}, "PICK A PICTURE",
             {.size = 12, .color = UiSkin::kCaption});
    SceneObject* avatars = GridList(editor, "Avatars", {{0, -48}, {420, 120}}, 6, {66, 58});
    auto cell = [](SceneObject& o) {
        B::Box(o, {50, 50});
        o.AddComponent<Image>();
        o.AddComponent<Button>();
    };
    board->itemAvatar = B::ListEntry(avatars, "ItemAvatar", cell, board->itemAvatarRecipe);
    B::CloseButton(editor, {{222, 122}, {32, 32}}, Face({32, 32}, UiSkin::kClose))
        ->AddListener(Bind(editor, [](SceneObject& o) { o.SetActive(false); }));
    row->updateObj = editor;
    row->textUpdate = input;
    editor->SetActive(false);

    // In the panel's top corner across from its close button: the player's own row has no
    // room beside it inside the panel.
    Button* edit = B::PushButton(ranking, "EditProfile", {{-322, 190}, {80, 34}},
                                 Face({80, 34}, UiSkin::kViolet), Bold("EDIT"), {.size = 15});
    edit->AddListener(Bind(editor, [input](SceneObject& o) {
        o.SetActive(true);
        input->Focus();
    }));
}

// The leaderboard's panel: the column headings, the board's rows one under the other, the
// player's own row, lit, below them. The board posts to the same game server as the machine's
// jackpot.
SceneObject* BuildRanking(Scene& scene, SceneObject* canvas, SlotMachine* m, bool drawn) {
    const Vector2 size{760, 440};
    SceneObject* ranking = B::Panel(canvas, "Ranking", {{0, 0}, size}, {.picture = PanelSkin(size)});
    Title(ranking, size, "LEADERBOARD");
    B::CloseButton(ranking, {{350, 190}, {40, 40}}, Face({40, 40}, UiSkin::kClose))
        ->AddListener(Bind(m, [](SlotMachine& sm) {
            Cues::Trigger(sm.hud.ranking.Get(), Cues::kHide);
            Cues::Trigger(sm.hud.mainGame.Get(), Cues::kShow);
        }));
    m->hud.ranking = ranking;

    RankingController* board = scene.CreateObject("Leaderboard")->AddComponent<RankingController>();
    // The built-in avatars, for a drawn screen only: with some, a new player draws one, and a
    // bare scene's random draws stay the machine's alone.
    if (drawn) {
        board->avatar = B::BuiltInAvatars();
    }
    const SpritePtr placeholder = board->avatar.empty() ? nullptr : board->avatar.front();

    SceneObject* headings = B::Element(ranking, "Headings", {{0, 160}, {680, 20}});
    for (const RankColumn* column :
         {&kRankColumn, &kNameColumn, &kLevelColumn, &kExpColumn, &kCreditColumn}) {
        B::Label(headings, column->heading, {{column->x, 0}, {column->width, 20}}, column->heading,
                 {.size = 12, .color = UiSkin::kCaption});
    }
    SceneObject* list = B::Element(ranking, "List", {{0, 0}, {700, 290}});
    GridLayout* grid = list->AddComponent<GridLayout>();
    grid->columns = 1;
    grid->spacing = {0, 30};
    grid->offset = {0, 130};
    grid->fromTop = true;
    board->itemRank = B::ListEntry(
        list, "ItemRank",
        [placeholder](SceneObject& row) {
            BuildRankRow(row, 28, {1, 1, 1, 0.08f}, placeholder);
        },
        board->itemRankRecipe);
    SceneObject* own = B::Node(ranking, "UserRank", {0, -185, 0});
    BuildRankRow(*own, 34, {1, 0.83f, 0.3f, 0.3f}, placeholder);
    board->userRank = own;
    board->ServerBaseUrl = m->ServerBaseUrl;
    board->gameID = m->gameID;
    m->rankingRequest = Bind(board, [](RankingController& r, const std::string& type) { r.GetData(type); });
    BuildProfileEditor(ranking, board, own->GetComponent<ItemRank>());
    return ranking;
}

// The level-up popup: its first child carries the sound, the reward is collected into the
// balance with a sound of coins.
SceneObject* BuildLevelUp(SceneObject* canvas, Experience* experience, SlotMachine* m) {
    const Vector2 size{400, 250};
    SceneObject* popup = B::Panel(canvas, "LevelUp", {{0, 18}, size}, {.picture = PanelSkin(size)});
    B::Sound(popup, "Sound", B::UiSound("levelup"));
    B::Label(popup, "Title", {{0, 88}, {360, 44}}, Bold("LEVEL UP!"), {.size = 32, .color = UiSkin::kGold});
    experience->levelValue = B::Label(popup, "Level", {{0, 40}, {200, 40}}, "", {.size = 30});
    experience->rewardCaption = Fitted(B::Label(popup, "RewardCaption", {{0, 4}, {300, 20}}, "REWARD",
                                                {.size = 13, .color = UiSkin::kCaption}));
    experience->reward =
        Fitted(B::Label(popup, "Reward", {{0, -26}, {320, 40}}, "", {.size = 30, .color = UiSkin::kGold}));
    experience->collect = B::PushButton(popup, "Collect", {{0, -88}, {160, 44}}, Face({160, 44}, UiSkin::kGo),
                                        Bold("COLLECT"), {.size = 18});
    experience->fxLVUP = popup;
    // A collected reward goes into this machine's balance.
    experience->payReward = Bind(m, [clip = B::UiSound("collect")](SlotMachine& sm, Coins amount) {
        if (clip) {
            AudioSource::PlayClipAtPoint(clip, Vector3{}, 1.0f);
        }
        sm.PlusMoney(amount);
    });
    return popup;
}

}  // namespace

GameSceneParts BuildGameScene(Scene& scene, GameSceneLook look) {
    const bool drawn = look == GameSceneLook::Drawn;
    Camera* camera = drawn ? BuildCamera(scene) : nullptr;
    SceneObject* canvas = B::RootCanvas(scene);
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    if (camera) {
        layout.OnShape(Bind(camera, [](Camera& c, Vector2 shape) { FrameReels(c, shape); }));
    }

    // The booster's objects are built first so the pay table can bind them.
    SceneObject* booster = BuildBooster(canvas);
    SceneObject* payPanel =
        B::Panel(canvas, "PayTablePanel", {{0, 0}, {760, 440}}, {.picture = PanelSkin({760, 440})});
    // Created before the machine: the machine's creation reads what the pay table loaded.
    PayTable* pays = BuildPayTable(scene, payPanel, booster);

    if (drawn) {
        scene.CreateObject("SymbolWarmUp")->AddComponent<SymbolWarmUp>()->payTable = pays;
    }
    Experience* experience = scene.CreateObject("Experience")->AddComponent<Experience>();

    SceneObject* machineObject = scene.CreateObject("SlotMachine");
    SlotMachine* m = machineObject->AddComponent<SlotMachine>();
    GameBackdrop* backdrop = machineObject->AddComponent<GameBackdrop>();
    backdrop->payTable = pays;
    if (drawn) {
        BuildReelView(*m);
    }
    m->payTable = pays;
    if (!pays->Usable()) {
        // A game whose pay table cannot be played takes no press: nothing could be won.
        m->isInput = false;
    }
    m->cellItemPrefab = Template("Tile", BuildCell);
    m->anticipationEffect = Template("Anticipation", BuildAnticipation);
    m->ServerBaseUrl = GameSceneConfig().serverBaseUrl;
    m->gameID = GameIdFor(scene.Name());
    // The exchange the application gives, else form posts to the game server.
    m->jackpotService = GameSceneConfig().jackpotService;
    if (!m->jackpotService && !m->ServerBaseUrl.empty()) {
        m->jackpotService = std::make_shared<GameServerJackpot>(m->ServerBaseUrl);
    }
    WireWallet(*m);

    // The highlight line and its copies share the machine as parent.
    SceneObject* highlight = machineObject->CreateChild("HighlightLine");
    BuildHighlightLine(*highlight);
    m->hud.highlightLine = highlight->GetComponent<HighlightLine>();
    m->hud.highlightLineRecipe = Template("HighlightLine", BuildHighlightLine);

    // Where the window cells show on the canvas: the booster's badge, a canvas element, is put
    // over the cell of the symbol that started it.
    SceneObject* points = B::Node(canvas, "ListPoint");
    for (int k = 0; k < 15; ++k) {
        B::Node(points, "Point" + std::to_string(k + 1),
                CanvasPosition(WindowCellPosition(k % 5, 2 - k / 5)));
    }
    m->hud.listPoint = points;
    layout.Portrait(points, [](Vector2 shape) {
        const ReelFraming f = FramingFor(shape);
        return Placement{.at = f.centre - kReelCentre * f.scale, .scale = f.scale};
    });

    SceneObject* sounds = B::Node(machineObject, "Sounds");
    // The machine's sounds come from the interface bundle; the music from the game's own.
    m->hud.spinSound = B::Sound(sounds, "Spin", B::UiSound("spin"));
    m->hud.stopSound = B::Sound(sounds, "Stop", B::UiSound("reel-stop"));
    m->hud.cashSound = B::Sound(sounds, "Cash", B::UiSound("cash"));
    m->hud.clickSound = B::Sound(sounds, "Click", B::UiSound("click"));
    AudioSource* music = B::Sound(sounds, "Music", nullptr, true);
    music->music = true;
    backdrop->bgFX = music;
    m->hud.anticipationSound = B::Sound(sounds, "Anticipation", B::UiSound("anticipation"), true);
    m->hud.soundScatter = B::UiSounds("scatter-land-");
    m->hud.soundRandom = {B::UiSound("card-tick"), B::UiSound("card-expand")};
    m->hud.bigWinClips = B::UiSounds("bigwin-");

    // Behind the world; a dark picture until the game's own background arrives.
    SceneObject* background =
        B::Element(canvas, "Background", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}});
    backdrop->BG = B::AddImage(*background, UiSkin::Panel(64, 64, 0, UiSkin::kBackdropTop,
                                                          UiSkin::kBackdropBottom, {0, 0, 0, 0}, 0));
    background->AddComponent<Canvas>()->sortingOrder = -100;
    layout.Fill(background);
    SceneObject* reelBack = BuildReelBack(canvas);
    SceneObject* reelFrame = BuildReelFrame(canvas);
    layout.Portrait(reelBack, AroundReels({}));
    layout.Portrait(reelFrame, AroundReels({}));
    SceneObject* controls = nullptr;
    SceneObject* main = BuildMainGame(canvas, m, payPanel, controls);

    SceneObject* card = BuildCard(canvas, m);
    m->hud.cardRandom = card;
    Text* bigWinTitle = nullptr;
    SceneObject* bigWin = BuildBigWin(canvas, m, bigWinTitle);
    SceneObject* store = AddGameStore(scene, canvas, m, *controls);
    SceneObject* levelUp = BuildLevelUp(canvas, experience, m);
    SceneObject* ads =
        B::Panel(canvas, "LoadingAds", {{0, 18}, {300, 80}}, {.picture = PanelSkin({300, 80})});
    B::Label(ads, "Text", {{0, 0}, {280, 40}}, "LOADING...", {.size = 22});
    GameVideoCoins(*m)->loadingADS = ads;
    SceneObject* risk =
        B::Panel(canvas, "RiskBackground", {{0, 0}, {800, 480}}, {.tint = {0.02f, 0.0f, 0.06f, 0.85f}});
    layout.Fill(risk);
    m->hud.riskBackground = risk;
    SceneObject* ranking = BuildRanking(scene, canvas, m, drawn);

    // The machine's effects: outside the reel window when it is drawn.
    SceneObject* effects = drawn ? scene.CreateObject("Effects") : B::Node(machineObject, "Effects");
    SceneObject* burst = B::Node(effects, "JackpotBurst");
    m->hud.effectWin = {burst};
    m->hud.fxCoin = B::Node(effects, "CoinShower");
    // The jackpot's sound, played as its burst starts (the coin shower, the risk game and the
    // pick bonus play their own).
    AudioSource* jackpotSound = B::Sound(sounds, "Jackpot", B::UiSound("jackpot"));
    // The booster sounds as its timer starts.
    if (SceneObject* timer = booster->Child(1)) {
        timer->AddComponent<SoundOnShow>()->clip = B::UiSound("booster");
    }

    // The background under the reel window, then the main game panel; the panels draw over it,
    // the ones that interrupt play last.
    B::DrawInOrder({background, reelBack, reelFrame, main, risk, booster, card, bigWin, ranking, payPanel,
                    levelUp, store, ads});

    // The pick bonus, the card risk game and the fairy, over the main game.
    BuildBonusPanels(*canvas, *m, *pays);

    // The last settled spins, opened from the main game panel.
    HistoryPanel::Build(*canvas, *controls, *m);

    // The player's settings, under HISTORY in the same column; over every panel built before.
    SettingsPanel::Build(*canvas, *controls, {{-345, -80}, {96, 40}});
    // In portrait: in the top bar, left of the jackpot.
    ScreenLayout::Of(*canvas).Portrait(
        controls->Find("ShowSettings"),
        Placement{.at = {-285, -170}, .from = Placement::From::Top, .scale = 2.33f});

    // The coin effects, on the machine's effect objects and hooks. A bare scene (the
    // simulator, logic tests) has nobody to watch them and must not draw from the game's
    // random stream for them.
    if (look == GameSceneLook::Drawn) {
        SetUpGameEffects(scene, {.machine = *m,
                                 .showerObject = *m->hud.fxCoin,
                                 .burstObject = *m->hud.effectWin[0],
                                 .winLabel = *m->hud.winLabel,
                                 .moneyLabel = *m->hud.moneyLabel,
                                 .bigWin = *bigWin,
                                 .bigWinTitle = *bigWinTitle->GetObject()});
    }
    m->jackpotBurst = [burstCoins = std::move(m->jackpotBurst), sound = Ref<AudioSource>(jackpotSound)](
                          SceneObject& effect, float duration, int count) {
        if (AudioSource* s = sound.Get()) {
            s->Play();
        }
        if (burstCoins) {
            burstCoins(effect, duration, count);
        }
    };
    return {.scene = scene,
            .machine = *m,
            .experience = *experience,
            .payTable = *pays,
            .canvas = *canvas,
            .controls = *controls};
}

void RegisterGameScenes(Engine& engine, GameSceneLook look) {
    for (const char* name : {"Game", "Game2", "Game3"}) {
        engine.RegisterScene(name, [look](Scene& scene) {
            const GameSceneParts parts = BuildGameScene(scene, look);
            if (look == GameSceneLook::Drawn && !parts.payTable.Usable()) {
                // Back to the lobby, whose entry of the game says why it does not open.
                if (Engine* current = Engine::Current()) {
                    current->LoadScene("Menu");
                }
                return;
            }
            if (look == GameSceneLook::Drawn) {
                // A spin of a game the lobby no longer offers: get the game back or the bet.
                PendingSpinPanel::Build(parts.canvas, parts.machine);
                AddLobbyWay(parts);    // the way back to the lobby, for a player
                AddLevelWheel(parts);  // the reward wheel of every fifth level
                DrawOrder::Stack(parts.canvas, DrawOrder::GamePopups());
                // Auto-play and free spins wait while a popup waits for the player.
                parts.machine.holdPlay = [canvas = Ref<SceneObject>(&parts.canvas)] {
                    return canvas && DrawOrder::PlayerPopupOpen(*canvas);
                };
            }
        });
    }
}

}  // namespace nl
