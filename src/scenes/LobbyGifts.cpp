/*
 * Builds the lobby's gift widgets and their closed panels under one canvas and connects them to
 * the components that run them. Each builder makes a controller component, fills its fields with
 * the widgets it drives and binds presses or callbacks to it, so the behaviour itself runs later
 * in those components. The public entry point calls the builders in an order that settles two
 * things: which panel draws over which, and that the reward wheel exists before the daily reward
 * that opens it. The amounts come from one shared settings object, read while the lobby is being
 * built.
 */
#include "scenes/LobbyGifts.h"

#include <cmath>
#include <string>

#include "bonus/CoinWheel.h"
#include "bonus/DotForSound.h"
#include "bonus/GoldenEggs.h"
#include "bonus/WheelController.h"
#include "bonus/WheelPart.h"
#include "online/GameServerClient.h"
#include "platform/core/Bind.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/system/Device.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"
#include "progress/DailyReward.h"
#include "progress/MenuManager.h"
#include "progress/TimedGifts.h"
#include "scenes/GameScene.h"
#include "scenes/LabelFit.h"
#include "scenes/LobbyCoinShower.h"
#include "scenes/RewardWheelPanel.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScratchSurface.h"
#include "scenes/UiSkin.h"

namespace nl {

// The settings live in a function-local static, made on the first call and shared by every caller
// through the reference. The builders read them while they run, so a changed amount has to be set
// before the lobby is built.
GiftSettings& GiftConfig() {
    static GiftSettings settings;
    return settings;
}

namespace {

using B = SceneBuilder;

const Vector2 kFull{UiRect::kCanvasWidth, UiRect::kCanvasHeight};

// The side widgets' column at either edge, outside the game list's window (MenuScene's
// kListWidth), so that they never meet a game card.
constexpr float kSideWidth = 88;
// The centre of a side widget, 4 units in from the canvas edge; the left column uses the same
// value negated. On a canvas 800 units wide it is 400 - 4 - 44 = 352, so the widget spans 308 to
// 396.
constexpr float kSideX = UiRect::kCanvasWidth * 0.5f - 4 - kSideWidth * 0.5f;

// Hands the same label back, so a label can be built, fitted and stored in one expression.
Text* Fitted(Text* label) {
    label->GetObject()->AddComponent<LabelFit>();
    return label;
}

// A press of `button` starts the coins of the payment that follows from it.
void RainFrom(LobbyCoinShower* shower, Button* button) {
    // The shower is optional for the whole lobby, so the check is made here once and the builders
    // can pass on whatever they were given.
    if (shower != nullptr && button != nullptr) {
        shower->Track(*button);
    }
}

// A dimmed full-screen holder with a framed panel in its middle, both closed.
SceneObject* Modal(SceneObject* canvas, const std::string& name, Vector2 size, const std::string& art,
                   const std::string& title) {
    // The Animator used on the next line comes with B::Panel; an object made by B::Element has
    // none until one is added. The returned holder, not the frame picture, is what callers hang
    // their widgets on and send "Open" and "Close" to.
    SceneObject* holder = B::FullScreen(B::Panel(canvas, name, {{0, 0}, kFull}, {.tint = UiSkin::kDim}));
    holder->GetComponent<Animator>()->animateScale = false;
    // The frame is the holder's first own picture and callers add their widgets after it, so it
    // stays behind them. The title's height follows the panel: 330 units tall gives 165 - 34 = 131
    // above the middle.
    B::Picture(holder, "Frame", {{0, 0}, size}, B::UiPicture(art, UiSkin::GamePanel(size)));
    B::Label(holder, "Title", {{0, size.y * 0.5f - 34}, {size.x - 80, 40}}, "<b>" + title + "</b>",
             {.size = 28, .color = UiSkin::kGold});
    return holder;
}

// --- the daily reward

void BuildDaily(Scene& scene, SceneObject* canvas, WheelController* wheel, LobbyCoinShower* shower) {
    const GiftSettings& settings = GiftConfig();
    SceneObject* panel = Modal(canvas, "DailyReward", {640, 330}, "gifts/daily-panel", "DAILY BONUS");
    DailyReward* daily = scene.CreateObject("DailyReward")->AddComponent<DailyReward>();
    // The amounts and the cells are matched by position: cell i stands for day i + 1, so the cells
    // below have to be appended in day order.
    daily->reward = settings.daily;
    daily->animator = panel->GetComponent<Animator>();
    const Vector2 cell{108, 150};
    for (int i = 0; i < DailyReward::kDays; ++i) {
        // Subtracting 2 centres five cells: x runs -236, -118, 0, 118, 236. At 108 wide and 118
        // apart they leave a gap of 10; another number of days needs another offset to stay
        // centred.
        const float x = (static_cast<float>(i) - 2.0f) * 118.0f;
        SceneObject* o = B::Picture(panel, "Day" + std::to_string(i + 1), {{x, 8}, cell},
                                    B::UiPicture("gifts/day-cell",
                                                 UiSkin::Panel(108, 150, 14, UiSkin::Hex("#4A2E96"),
                                                               UiSkin::Hex("#22125A"), UiSkin::kCardEdge, 2)))
                             ->GetObject();
        // Child 0: the mark of today's cell; 1: the reward's name; 2: its coins; 3: the day.
        Image* mark = B::Picture(o, "Today", {{0, 0}, {cell.x + 14, cell.y + 14}},
                                 UiSkin::Frame(122, 164, 16, 5, UiSkin::kPaleGold, UiSkin::kBarDeep));
        // Name and Label start empty because DailyReward writes them. It reaches them by child
        // index, so a widget inserted between these calls would shift the texts onto the wrong
        // child.
        B::Label(o, "Name", {{0, -40}, {104, 24}}, "", {.size = 15, .color = UiSkin::kGold});
        B::Picture(o, "Coins", {{0, 8}, {56, 56}},
                   B::UiPicture("coins/coin", UiSkin::Disc(56, UiSkin::Hex("#FFC820"))));
        B::Label(o, "Label", {{0, 56}, {104, 24}}, "", {.size = 15, .color = {1, 1, 1, 1}});
        // The toggle's graphic is the mark built as child 0, which reaches 7 units beyond the cell
        // on each side. It starts hidden, so no day looks chosen before DailyReward has worked out
        // the current one.
        Toggle* toggle = o->AddComponent<Toggle>();
        toggle->graphic = mark->GetObject();
        mark->GetObject()->SetActive(false);
        daily->daysRewards.push_back(o);
    }
    Button* collect =
        B::ColourButton(panel, "Collect", {{0, -124}, {170, 46}}, UiSkin::kGo, "COLLECT", {.size = 22});
    daily->collectButton = collect;
    collect->AddListener(Bind(daily, &DailyReward::Collect));
    RainFrom(shower, collect);
    // From the sixth day in a row each collection grants one spin of the wheel.
    daily->grantWheel = Bind(wheel, [](WheelController& w) { w.OpenWheel(1); });
}

// --- the timed gifts

TimedGifts* BuildTimedGifts(Scene& scene, SceneObject* canvas, MenuManager* menu, LobbyCoinShower* shower) {
    TimedGifts* gifts = scene.CreateObject("TimedGifts")->AddComponent<TimedGifts>();
    gifts->audioClips = {B::UiSound("collect"), B::UiSound("scratch-open")};

    // The portrait layout finds this holder and its children by name ("Gifts", "FreeCoins",
    // "CoinsTime" and so on) and skips a name it does not find. Renaming one here leaves that
    // widget at its landscape place without an error.
    SceneObject* side = B::Element(canvas, "Gifts", {{-kSideX, 40}, {kSideWidth, 230}});
    B::Picture(side, "CoinsIcon", {{0, 90}, {60, 60}},
               B::UiPicture("gifts/free-coins", UiSkin::Disc(60, UiSkin::kGold)));
    // The button shares the icon's centre and is added after it, so it draws over the picture.
    // Being 40 tall on a 60 tall icon, it leaves 10 units of the picture visible above and below.
    Button* coins =
        B::ColourButton(side, "FreeCoins", {{0, 90}, {72, 40}}, UiSkin::kGift, "GET", {.size = 16});
    gifts->butCoins = coins;
    gifts->timeCoins = Fitted(
        B::Label(side, "CoinsTime", {{0, 50}, {kSideWidth, 18}}, "", {.size = 11, .color = UiSkin::kGold}));
    Fitted(B::Label(side, "CoinsCaption", {{0, 126}, {kSideWidth, 14}}, "FREE COINS",
                    {.size = 10, .color = UiSkin::kCaption}));

    B::Picture(side, "ScratchIcon", {{0, -10}, {60, 60}},
               B::UiPicture("gifts/scratch-icon", UiSkin::Panel(60, 60, 10, UiSkin::Hex("#E8E8F0"),
                                                                UiSkin::Hex("#9090A8"), UiSkin::kBorder, 2)));
    Button* scratch =
        B::ColourButton(side, "Scratch", {{0, -10}, {72, 40}}, UiSkin::kPurple, "PLAY", {.size = 16});
    gifts->butScrath = scratch;
    gifts->timeScrath = Fitted(B::Label(side, "ScratchTime", {{0, -50}, {kSideWidth, 18}}, "",
                                        {.size = 11, .color = UiSkin::kGold}));
    Fitted(B::Label(side, "ScratchCaption", {{0, 26}, {kSideWidth, 14}}, "SCRATCH",
                    {.size = 10, .color = UiSkin::kCaption}));
    // The coins button is tracked by the shower and the scratch button is not: for the card, the
    // coins belong to its collect button, tracked further down.
    coins->AddListener(Bind(gifts, &TimedGifts::GetCoinReward));
    scratch->AddListener(Bind(gifts, &TimedGifts::GetScrathReward));
    RainFrom(shower, coins);

    // The scratch card: the prize under a surface the reveal button takes away.
    SceneObject* card = Modal(canvas, "ScratchCard", {460, 320}, "gifts/scratch-panel", "SCRATCH CARD");
    gifts->animScratch = card->GetComponent<Animator>();
    B::Picture(card, "Ticket", {{0, 6}, {320, 130}},
               B::UiPicture("gifts/scratch-ticket", UiSkin::Panel(320, 130, 14, UiSkin::kPaleGold,
                                                                  UiSkin::kGift, UiSkin::kBronze, 4)));
    // The prize is built before the surface and lies within the same area, so the surface covers
    // it until it is taken away. Moving this label below the surface would show the prize at once.
    gifts->scratchReward =
        B::Label(card, "Prize", {{0, 6}, {300, 70}}, "", {.size = 44, .color = UiSkin::Hex("#6B2A00")});
    SceneObject* surface =
        B::Picture(card, "Surface", {{0, 6}, {320, 130}},
                   B::UiPicture("gifts/scratch-surface",
                                UiSkin::Panel(320, 130, 14, UiSkin::Hex("#D8D8E4"), UiSkin::Hex("#8A8AA0"),
                                              UiSkin::Hex("#5A5A70"), 4)))
            ->GetObject();
    // A child of the surface, so the hint disappears together with it and needs no separate hiding
    // when the card is revealed.
    SceneObject* hint = B::Label(surface, "Hint", {{0, 0}, {300, 40}}, "<b>SCRATCH TO WIN</b>",
                                 {.size = 22, .color = UiSkin::Hex("#4A4A60")})
                            ->GetObject();
    gifts->cardScratch = surface;
    // Scratched under the player's drag; enough of it scratched, the rest goes as with REVEAL.
    ScratchSurface* scratching = surface->AddComponent<ScratchSurface>();
    scratching->hint = hint;
    scratching->onScratched = Bind(gifts, &TimedGifts::QuickScratch);
    Button* quick =
        B::ColourButton(card, "Reveal", {{0, -112}, {170, 44}}, UiSkin::kBlue, "REVEAL", {.size = 20});
    Button* collect =
        B::ColourButton(card, "CollectScratch", {{0, -112}, {170, 44}}, UiSkin::kGo, "COLLECT", {.size = 20});
    // Reveal and collect share one box. Collect starts hidden, so a press there can reveal the
    // prize but not collect it before it has been seen.
    collect->GetObject()->SetActive(false);
    gifts->butQuickScratch = quick;
    gifts->butCollect = collect;
    RainFrom(shower, collect);

    // The top five of the leaderboard, at the right: each row a picture and a name, shown once
    // the board has named its player.
    SceneObject* strip = B::Element(canvas, "TopPlayers", {{kSideX, -12}, {kSideWidth, 150}});
    Fitted(B::Label(strip, "Caption", {{0, 62}, {kSideWidth, 14}}, "<b>TOP PLAYERS</b>",
                    {.size = 10, .color = UiSkin::kGold}));
    gifts->avatars = B::BuiltInAvatars();
    // Five rows, 25 units apart and 24 tall: y runs 38, 13, -12, -37, -62. The last one ends at
    // -74, just inside the strip's lower edge at -75.
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        SceneObject* row =
            B::Element(strip, "Player" + n, {{0, 38.0f - 25.0f * static_cast<float>(i)}, {kSideWidth, 24}});
        Image* avatar =
            B::Picture(row, "Avatar", {{-31, 0}, {22, 22}}, UiSkin::Disc(48, UiSkin::Hex("#3A2A78")));
        avatar->preserveAspect = true;
        Text* name = B::Label(row, "Name", {{12, 0}, {62, 16}}, "",
                              {.size = 10, .color = UiSkin::kWhite, .align = Text::Align::Left});
        avatar->Obj().SetActive(false);
        name->Obj().SetActive(false);
        // The two lists run in parallel: entry i of both belongs to rank i + 1, so a picture and a
        // name have to be appended together.
        gifts->sprites.push_back(avatar);
        gifts->names.push_back(name);
    }
    // Without a server address the three board callbacks stay unset, and nothing here asks for a
    // leaderboard; the rows built above remain hidden.
    const std::string server = GameSceneConfig().serverBaseUrl;
    if (!server.empty()) {
        // The address and the game's id are copied into the callbacks, which run long after this
        // function has returned. The id must therefore be set on the menu before the gifts are
        // built; a later change would not reach these requests.
        const std::string game = menu->gameID;
        gifts->boardRequest = [server, game] {
            return GameServerClient::PostRecord(
                server, GameServerClient::RecordFields("getrank", game, Device::DeviceId(),
                                                       GameServerClient::ExpText::AsStored));
        };
        gifts->readBoard = &GameServerClient::ReadBoard;
        gifts->avatarRequest = [server, game](const std::string& avatar) {
            return GameServerClient::GetAvatar(server, game, avatar);
        };
    }
    return gifts;
}

// --- the golden eggs

void BuildEggs(SceneObject* canvas, LobbyCoinShower* shower) {
    // Not made with Modal, because the parts are driven separately: GoldenEggs sits on the
    // full-screen holder, the dimming is an image of its own, and the animator belongs to the
    // inner panel.
    SceneObject* holder = B::FullScreen(B::Element(canvas, "GoldEgg", {{0, 0}, kFull}));
    Image* backdrop = B::AddImage(*holder, nullptr, UiSkin::kDim);
    GoldenEggs* eggs = holder->AddComponent<GoldenEggs>();
    const Vector2 size{420, 380};
    SceneObject* panel = B::Panel(holder, "EggPanel", {{0, 0}, size},
                                  {.picture = B::UiPicture("gifts/egg-panel", UiSkin::GamePanel(size))});
    B::Label(panel, "Title", {{0, 154}, {340, 40}}, "<b>GOLDEN EGGS</b>",
             {.size = 28, .color = UiSkin::kGold});
    const Color shell[] = {UiSkin::kBarLight, UiSkin::Hex("#F7D060"), UiSkin::Hex("#EFC040"),
                           UiSkin::kPaleGold};
    // Four pictures of one egg, appended in stage order. The corner size falls 80, 60, 40, 20
    // while the border grows 3, 5, 7, 9, so the stages can be told apart. The shell colours are
    // indexed by the same i and must number at least as many as the stages.
    for (int i = 0; i < 4; ++i) {
        eggs->sprites.push_back(B::UiPicture(
            "gifts/egg-" + std::to_string(i + 1),
            UiSkin::Panel(160, 200, 80 - 20 * static_cast<float>(i), shell[i], UiSkin::Shade(shell[i], 0.6f),
                          UiSkin::Hex("#8A5A00"), 3 + static_cast<float>(i) * 2)));
    }
    eggs->audioClips = B::UiSounds("egg-crack-");
    // Takes the first stage, so the pictures must have been filled in by now: front() of an empty
    // list is undefined.
    Image* egg = B::Picture(panel, "Egg", {{0, 6}, {160, 200}}, eggs->sprites.front());
    egg->preserveAspect = true;
    egg->GetObject()->AddComponent<Animator>();
    Button* tap = egg->GetObject()->AddComponent<Button>();
    tap->dimWhenOff = false;  // the broken egg shows its prize while it takes no press
    tap->AddListener(Bind(eggs, &GoldenEggs::EggClick));
    RainFrom(shower, tap);
    // Child 0 of the egg: the prize, gold on a dark plate, readable on any shell.
    Text* prize =
        B::Label(egg->GetObject(), "Prize", {{0, 0}, {300, 60}}, "", {.size = 36, .color = UiSkin::kGold});
    B::AddImage(prize->Obj(),
                UiSkin::Panel(300, 60, 18, UiSkin::kCardBottom, UiSkin::kTrack, UiSkin::kBorder, 2));
    prize->GetObject()->AddComponent<Animator>();
    prize->GetObject()->SetActive(false);
    // The last index among the children so far, which puts the egg over the title. The badge and
    // the start button are added afterwards and so draw over the egg.
    egg->GetObject()->SetSiblingIndex(static_cast<int>(panel->ChildCount()) - 1);
    egg->GetObject()->SetActive(false);

    SceneObject* badge =
        B::Picture(panel, "EggsLeft", {{150, 110}, {54, 54}}, UiSkin::Disc(54, UiSkin::kRed))->GetObject();
    eggs->textCount = B::Label(badge, "Count", {{0, 0}, {54, 40}}, "0", {.size = 22});
    Button* start = B::ColourButton(panel, "StartEgg", {{0, -150}, {190, 44}}, UiSkin::kGift, "OPEN AN EGG",
                                    {.size = 18});
    start->AddListener(Bind(eggs, &GoldenEggs::StartEGG));
    eggs->egg = egg;
    eggs->animEGG = egg->GetObject()->GetComponent<Animator>();
    eggs->backdrop = backdrop;
    eggs->panel = panel->GetComponent<Animator>();
}

// --- the coin wheel

// The coin wheel's panel, closed, and the button at the right that opens it.
void BuildCoinWheel(SceneObject* canvas) {
    const GiftSettings& settings = GiftConfig();
    SceneObject* panel = Modal(canvas, "CoinWheel", {560, 460}, "gifts/coin-wheel-panel", "COIN WHEEL");
    // The segment count follows the prize list and decides the drawn wheel, the picture's name and
    // the pins below, so changing the list in the settings keeps them in step.
    const int segments = static_cast<int>(settings.coinWheel.size());
    const float size = 300;
    // Shares the disc's centre. The disc is 300 wide, so a bulb 164 units above that centre sits
    // 14 units outside its rim.
    SceneObject* lights = B::Element(panel, "Lights", {{-70, -4}, {10, 10}});
    for (int i = 0; i < 14; ++i) {
        // Each light turns about the wheel's centre: its box sits on the ring above it.
        SceneObject* holder = B::Node(lights, "Light" + std::to_string(i + 1));
        B::Picture(holder, "Bulb", {{0, 164}, {14, 14}}, UiSkin::Disc(28, UiSkin::Hex("#6A4A20")));
    }
    // The plain picture name is used for a wheel of eight. Another count has its own name, so ten
    // segments ask for "gifts/coin-wheel-of-10" and a picture divided into eight is not put under
    // ten prizes.
    SceneObject* disc =
        B::Picture(
            panel, "CoinDisc", {{-70, -4}, {size, size}},
            B::UiPicture(
                segments == 8 ? "gifts/coin-wheel" : "gifts/coin-wheel-of-" + std::to_string(segments),
                UiSkin::Wheel(300, segments, UiSkin::Hex("#1E8C4A"), UiSkin::Hex("#0F4F8C"), UiSkin::kGold)))
            ->GetObject();
    // Beside its panel, active while the panel is closed: a spin kept from an earlier run
    // resumes at the lobby's start.
    CoinWheel* wheel = B::Node(canvas, "CoinWheelController")->AddComponent<CoinWheel>();
    wheel->prizes = settings.coinWheel;
    // The disc is both what turns and the parent of the segments, so the values and pins attached
    // to it turn along. The hub and the pointer are children of the panel and stay still.
    wheel->wheelToRotate = disc;
    wheel->wheelPartsParent = disc;
    wheel->lightsParent = lights;
    wheel->tingSound = B::UiSound("wheel-tick");
    // Two looks for a light; the first has the same colour the bulbs were built with.
    wheel->illuminatiDots = {UiSkin::Disc(28, UiSkin::Hex("#6A4A20")), UiSkin::Disc(28, UiSkin::kPaleGold)};
    // Builds one segment on the object it is given. It captures nothing, so it can be kept as a
    // recipe and run after this function has returned. The value stands 104 units above the part's
    // middle, inside the disc's radius of 150.
    auto segment = [](SceneObject& part) {
        B::Box(part, {10, 10});
        WheelPart* p = part.AddComponent<WheelPart>();
        p->valueText =
            B::Label(&part, "Value", {{0, 104}, {80, 26}}, "", {.size = 18, .color = {1, 1, 1, 1}});
    };
    wheel->wheelPart = B::ListEntry(disc, "Segment", segment, wheel->wheelPartRecipe);
    // The pins between the segments.
    const float step = 360.0f / static_cast<float>(segments);
    for (int i = 0; i < segments; ++i) {
        // The half step puts a pin on the border between two segments rather than on a segment's
        // middle. With eight segments a step is 45 degrees, so pin 0 stands at 22.5 degrees, near
        // (-53, 127); the negated sine makes the angles run anticlockwise from the top.
        const float radians = (step * (static_cast<float>(i) + 0.5f)) * 3.14159265f / 180.0f;
        SceneObject* pin = B::Picture(disc, "Pin" + std::to_string(i + 1),
                                      {{-std::sin(radians) * 138, std::cos(radians) * 138}, {10, 10}},
                                      UiSkin::Disc(20, UiSkin::kWhite))
                               ->GetObject();
        pin->AddComponent<DotForSound>();
    }
    B::Picture(panel, "Hub", {{-70, -4}, {56, 56}}, UiSkin::Disc(56, UiSkin::kGold));
    B::DrawInOrder({lights});
    // Overlaps the rim: the disc's top edge is at -4 + 150 = 146, and the pointer reaches from 130
    // to 170.
    B::Picture(panel, "Pointer", {{-70, 150}, {30, 40}},
               B::UiPicture("gifts/pointer", UiSkin::Panel(30, 40, 10, UiSkin::kPaleGold, UiSkin::kBarDeep,
                                                           UiSkin::kBronze, 3)));
    B::Label(panel, "CoinsCaption", {{170, 80}, {160, 16}}, "WHEEL COINS",
             {.size = 12, .color = UiSkin::kCaption});
    wheel->coinsText =
        B::Label(panel, "Coins", {{170, 56}, {180, 34}}, "", {.size = 28, .color = UiSkin::kGold});
    wheel->selectedText = B::Label(panel, "Selected", {{170, 0}, {180, 30}}, "", {.size = 22});
    // Fixed text: nothing here passes this price to the wheel or reads it from there, so the label
    // has to be changed along with the cost.
    B::Label(panel, "Cost", {{170, -90}, {180, 16}}, "ONE SPIN: 300",
             {.size = 12, .color = UiSkin::kCaption});
    wheel->spinButton =
        B::ColourButton(panel, "SpinCoins", {{170, -60}, {150, 46}}, UiSkin::kGo, "SPIN", {.size = 22});
    // A spin resumed at the lobby's start turns and pays in the open panel.
    wheel->onResume = Bind(panel->GetComponent<Animator>(), [](Animator& a) { a.SetTrigger("Open"); });
    B::SendTrigger(B::CloseButton(panel, {{250, 200}, {40, 40}}, UiSkin::ButtonFace(80, 80, UiSkin::kClose)),
                   panel, "Close");
    // A child of the canvas, since it must stay visible while the panel is closed. The portrait
    // layout looks it up by this name.
    B::SendTrigger(B::ColourButton(canvas, "OpenCoinWheel", {{kSideX, 130}, {kSideWidth, 50}},
                                   UiSkin::Hex("#20A39E"), "COIN\nWHEEL", {.size = 13}),
                   panel, "Open");
}

}  // namespace

TimedGifts* BuildLobbyGifts(Scene& scene, SceneObject* canvas, MenuManager* menu, LobbyCoinShower* shower) {
    TimedGifts* timed = BuildTimedGifts(scene, canvas, menu, shower);
    BuildCoinWheel(canvas);
    // The wheel draws over the eggs, the daily reward over both: a new day is seen first,
    // its wheel opens as it is collected.
    BuildEggs(canvas, shower);
    // Needs to exist before BuildDaily, which binds its grant to this wheel.
    WheelController* wheel = BuildRewardWheel(canvas, DefaultWheelRewards());
    wheel->payReward = Bind(menu, &MenuManager::PlusMoney);
    RainFrom(shower, wheel->spinBut.Get());
    BuildDaily(scene, canvas, wheel, shower);
    return timed;
}

}  // namespace nl
