/*
 * Turns the bare object tree of a game scene into the finished screen: it finds objects by path,
 * gives them places and drawn pictures, and adds bars, captions, tabs and buttons. LayOutGameScene
 * drives this from the world outwards: camera and reel clip, reel backing and frame, main game,
 * panels, then the drawing order. The camera, the clip and the frame are all computed from the
 * same window size and placement, which is what keeps them aligned. Scene registration runs the
 * layout right after the scene is built. The back action at the end relies on the names and
 * sibling order set up here.
 */
#include "scenes/GameLayout.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/SlotMachine.h"
#include "online/RankingController.h"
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
#include "platform/ui/Input.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/GameScene.h"
#include "scenes/GridLayout.h"
#include "scenes/LobbyDoor.h"
#include "scenes/MenuScene.h"
#include "scenes/PayTablePages.h"
#include "scenes/ReelLook.h"
#include "scenes/StartUpScene.h"
#include "scenes/UiSkin.h"

namespace nl {

namespace {

// The palette of the game screen.
const Color kGold = UiSkin::Hex("#FFD34D");
const Color kCaption = UiSkin::Hex("#C9BFFF");
const Color kWhite{1, 1, 1, 1};
const Color kPanelTop = UiSkin::Hex("#34206B");
const Color kPanelBottom = UiSkin::Hex("#160C33");
const Color kBorder = UiSkin::Hex("#F2C14E");

// The grid geometry of a machine with its default cell spacing.
constexpr float kColumnSpacing = 1.6f;
constexpr float kCellSpacing = 1.4f;

// Looks up an object the layout expects. A missing one is reported on stderr and returned as null,
// so the callers skip that piece and the rest of the screen is still laid out.
SceneObject* At(Scene& scene, const char* path) {
    SceneObject* o = scene.Find(path);
    if (!o) {
        std::fprintf(stderr, "layout: the game scene has no %s\n", path);
    }
    return o;
}

// Gives back null only for a null object; otherwise a missing UiRect is added on the spot, so
// Place can use the result unchecked.
UiRect* Rect(SceneObject* o) {
    if (!o) {
        return nullptr;
    }
    UiRect* r = o->GetComponent<UiRect>();
    return r ? r : o->AddComponent<UiRect>();
}

// Accepts null, so the result of a Find can be passed straight in. The position is local to the
// parent, and z is reset to 0.
void Place(SceneObject* o, Vector2 position, Vector2 size) {
    if (!o) {
        return;
    }
    o->localPosition = {position.x, position.y, 0};
    Rect(o)->size = size;
}

// A new element under `parent`, optionally moved to sibling `index`.
SceneObject* Element(SceneObject* parent, const char* name, Vector2 position, Vector2 size, int index = -1) {
    // The parent is used unchecked, so callers must have tested it.
    SceneObject* o = parent->CreateChild(name);
    Place(o, position, size);
    // The default of -1 leaves the child where CreateChild put it; 0 or more moves it among its
    // siblings, which decides what it draws over.
    if (index >= 0) {
        o->SetSiblingIndex(index);
    }
    return o;
}

// Reuses the object's Image or adds one. Sprite and colour are both overwritten, so leaving out
// the colour resets an earlier tint to white. Callers pass a null sprite for areas that are only a
// flat colour.
Image* SetImage(SceneObject* o, SpritePtr sprite, Color color = {1, 1, 1, 1}) {
    if (!o) {
        return nullptr;
    }
    Image* image = o->GetComponent<Image>();
    if (!image) {
        image = o->AddComponent<Image>();
    }
    image->sprite = std::move(sprite);
    image->color = color;
    return image;
}

// Only restyles a Text that is already there. It returns null when the object or its Text is
// missing, so a caller that goes on to change the wording has to test the result. Alignment
// becomes centred unless another is given.
Text* Style(SceneObject* o, int size, Color color, Text::Align align = Text::Align::Center) {
    Text* t = o ? o->GetComponent<Text>() : nullptr;
    if (t) {
        t->fontSize = size;
        t->color = color;
        t->align = align;
    }
    return t;
}

// Always creates a new child, unlike Style, so a second call with the same name adds a second
// label.
Text* Caption(SceneObject* parent, const char* name, Vector2 position, Vector2 size, const std::string& text,
              int fontSize, Color color) {
    SceneObject* o = Element(parent, name, position, size);
    Text* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->color = color;
    return t;
}

SpritePtr PanelSkin(Vector2 size) {
    return UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 18, kPanelTop, kPanelBottom,
                         kBorder, 3);
}

// A button of the scene set-up: its place, its face in `color` and its caption's look.
void Control(Scene& scene, const char* path, Vector2 position, Vector2 size, Color color,
             const std::string& caption, int fontSize) {
    SceneObject* o = At(scene, path);
    if (!o) {
        return;
    }
    Place(o, position, size);
    // The face is drawn at twice the control's size: a 124 x 60 button gets a 248 x 120 picture,
    // while its rectangle stays 124 x 60.
    SetImage(o, UiSkin::ButtonFace(static_cast<int>(size.x * 2), static_cast<int>(size.y * 2), color));
    if (SceneObject* label = o->Find("Text")) {
        Place(label, {0, 0}, size);
        if (Text* t = Style(label, fontSize, kWhite)) {
            t->text = "<b>" + caption + "</b>";
        }
    }
}

// A new button under `parent` that sends `trigger` to the animator of `target` (or runs `action`).
Button* NewButton(SceneObject* parent, const char* name, Vector2 position, Vector2 size, Color color,
                  const std::string& caption, int fontSize) {
    SceneObject* o = Element(parent, name, position, size);
    SetImage(o, UiSkin::ButtonFace(static_cast<int>(size.x * 2), static_cast<int>(size.y * 2), color));
    // The button is returned without a listener; the caller attaches one with SendOnClick or
    // AddListener.
    Button* button = o->AddComponent<Button>();
    SceneObject* label = Element(o, "Text", {0, 0}, size);
    Text* t = label->AddComponent<Text>();
    t->text = "<b>" + caption + "</b>";
    t->fontSize = fontSize;
    return button;
}

// The target is held through a Ref, and its Animator is looked up at the moment of the click. A
// click therefore does nothing when the target is gone or has no Animator, and an Animator added
// after this call still works.
void SendOnClick(Button* button, SceneObject* target, const std::string& trigger) {
    Ref<SceneObject> ref(target);
    button->AddListener([ref, trigger] {
        if (SceneObject* o = ref.Get()) {
            if (Animator* a = o->GetComponent<Animator>()) {
                a->SetTrigger(trigger);
            }
        }
    });
}

// A panel of the scene set-up: its place, its picture, a title and, when asked, a close button.
SceneObject* Dialog(Scene& scene, const char* path, Vector2 position, Vector2 size, const char* title,
                    bool closeButton) {
    SceneObject* o = At(scene, path);
    if (!o) {
        return nullptr;
    }
    Place(o, position, size);
    SetImage(o, PanelSkin(size));
    // The title becomes the first child, so the panel's other children draw over it. Its centre is
    // 32 units below the top edge: in a panel 440 high, 220 - 32 gives y = 188.
    if (title) {
        Caption(o, "Title", {0, size.y * 0.5f - 32}, {size.x - 120, 40}, std::string("<b>") + title + "</b>",
                26, kGold)
            ->GetObject()
            ->SetSiblingIndex(0);
    }
    // An existing Close child is kept, so there is never a second one from here. The name matters:
    // CloseTopmostPanel finds the buttons it can press by it. In a 760 x 440 panel the new button
    // lands at 350, 190.
    if (closeButton && !o->Find("Close")) {
        Button* close = NewButton(o, "Close", {size.x * 0.5f - 30, size.y * 0.5f - 30}, {40, 40},
                                  UiSkin::Hex("#B8324A"), "X", 18);
        SendOnClick(close, o, "Close");
    }
    return o;
}

// The machine must not be null; LayOutGameScene checks it. Everything here is in world units, with
// k canvas units to one world unit.
void LayOutWorld(Scene& scene, SlotMachine* machine) {
    // Square pictures stay square: the cells keep the pictures' own proportions.
    machine->cellScale = {1, 1, 1};
    const Vector2 min = ReelWindowWorldMin();
    const Vector2 size = ReelWindowWorldSize();
    const Vector2 middle{min.x + size.x * 0.5f, min.y + size.y * 0.5f};

    SceneObject* cameraObject = scene.CreateObject("Main Camera");
    cameraObject->SetSiblingIndex(0);
    const float k = ReelWindowPlacement::kUnitsPerWorldUnit;
    // Shifts the camera so that the middle of the reel window appears at kCentre on the canvas
    // instead of in the middle of the screen. With k = 50, for example, a centre 50 units above
    // the canvas middle would put the camera one world unit below the window's middle.
    cameraObject->localPosition = {middle.x - ReelWindowPlacement::kCentre.x / k,
                                   middle.y - ReelWindowPlacement::kCentre.y / k, -10};
    Camera* camera = cameraObject->AddComponent<Camera>();
    // The orthographic size is half the visible height in world units, hence half the canvas
    // height over k. The coin effects derive their canvas scale from this value and so get k back.
    camera->orthographicSize = UiRect::kCanvasHeight * 0.5f / k;
    camera->backgroundColor = UiSkin::Hex("#0B0620");

    // The reel window: only the three rows of each column show; the spare cells above and
    // below are clipped. The machine's effects are not part of the window.
    SceneObject* machineObject = machine->GetObject();
    ClipRect* clip = machineObject->AddComponent<ClipRect>();
    // The window's middle is known in world space, while the clip belongs to the machine object,
    // so the point is converted to the machine's local space first.
    const Vector3 local = machineObject->InverseTransformPoint({middle.x, middle.y, 0});
    clip->center = {local.x, local.y};
    clip->size = size;
    if (SceneObject* effects = machineObject->Find("Effects")) {
        // From here on the effects are no longer a child of the machine, so a lookup under the
        // machine has to happen before this step.
        effects->SetParent(nullptr, true);
    }

    ReelLook* look = machineObject->AddComponent<ReelLook>();
    look->machine = machine;
    look->glow = UiSkin::Glow(128, 128, UiSkin::Hex("#FFE27A"));
    look->columnGlow = UiSkin::Glow(64, 192, UiSkin::Hex("#FFB13B"));
    look->lineColors = {UiSkin::Hex("#FFD34D"), UiSkin::Hex("#FF5A7A"), UiSkin::Hex("#4DE3FF"),
                        UiSkin::Hex("#7CFF6B"), UiSkin::Hex("#FF9A3D"), UiSkin::Hex("#C77DFF"),
                        UiSkin::Hex("#FF6BD6"), UiSkin::Hex("#6BA8FF"), UiSkin::Hex("#FFFFFF")};
}

// Scales the world size of the window by the same k and centres it on the same kCentre as the
// camera in LayOutWorld. Changing one side alone would move the backing and the frame away from
// the reels.
void LayOutReelWindow(SceneObject* canvas) {
    const float k = ReelWindowPlacement::kUnitsPerWorldUnit;
    const Vector2 size = ReelWindowWorldSize() * k;
    const Vector2 centre = ReelWindowPlacement::kCentre;

    // Behind the reels (a canvas under the world's sprites), above the background. Opaque,
    // so the software renderer copies it instead of blending it.
    SceneObject* back = Element(canvas, "ReelBack", centre, {size.x + 8, size.y + 8}, 1);
    back->AddComponent<Canvas>()->sortingOrder = -50;
    SetImage(back, UiSkin::Panel(static_cast<int>(size.x + 8), static_cast<int>(size.y + 8), 0,
                                 UiSkin::Hex("#FFF8E8"), UiSkin::Hex("#E8DCC0"), UiSkin::Hex("#6B4A12"), 2));
    // Four rules on the borders between five columns. The window reaches from -4k to 4k, and c = 1
    // gives (1 - 2.5) x 1.6k = -2.4k, exactly one column in from the left edge.
    for (int c = 1; c < 5; ++c) {
        const float x = (static_cast<float>(c) - 2.5f) * kColumnSpacing * k;
        SceneObject* rule = Element(back, ("Rule" + std::to_string(c)).c_str(), {x, 0}, {2, size.y});
        SetImage(rule, nullptr, UiSkin::Hex("#CDBB93"));
    }
    // Over the reels, under every label and panel: a ring drawn as its four sides, so the
    // transparent middle costs nothing to draw.
    const Vector2 outer{size.x + 40, size.y + 40};
    SceneObject* frame = Element(canvas, "ReelFrame", centre, outer, 2);
    SpritePtr ring = UiSkin::Frame(static_cast<int>(outer.x), static_cast<int>(outer.y), 22, 20,
                                   UiSkin::Hex("#FFE9A0"), UiSkin::Hex("#B07A12"));
    const int w = ring->rectWidth;
    const int h = ring->rectHeight;
    const int t = 24;  // the side's thickness with its rounded corners
    struct Side {
        const char* name;
        int x, y, width, height;
    };
    // Rectangles in the ring's picture, with y counted down from the top. Top and bottom take the
    // full width including the corners; left and right run only between them, from t to h - t, so
    // no part is drawn twice.
    const Side sides[] = {{"Top", 0, 0, w, t},
                          {"Bottom", 0, h - t, w, t},
                          {"Left", 0, t, t, h - 2 * t},
                          {"Right", w - t, t, t, h - 2 * t}};
    for (const Side& side : sides) {
        // Each side is a copy of the ring's sprite with a narrower rectangle, so the ring is drawn
        // once and the copies leave it unchanged.
        auto part = std::make_shared<Sprite>(*ring);
        part->rectX = side.x;
        part->rectY = side.y;
        part->rectWidth = side.width;
        part->rectHeight = side.height;
        // Turns the rectangle's middle from top-left origin with y down into the frame's centred
        // space with y up. For the top side, 24 high, this gives a centre 12 units below the
        // frame's upper edge.
        const float cx = static_cast<float>(side.x) + static_cast<float>(side.width) * 0.5f - outer.x * 0.5f;
        const float cy =
            outer.y * 0.5f - (static_cast<float>(side.y) + static_cast<float>(side.height) * 0.5f);
        SetImage(Element(frame, side.name, {cx, cy},
                         {static_cast<float>(side.width), static_cast<float>(side.height)}),
                 part);
    }
}

void LayOutMainGame(Scene& scene, SceneObject* main) {
    if (Image* image = main->GetComponent<Image>()) {
        image->color.a = 0;  // the main panel only groups; it has no picture of its own
    }
    // Opaque bars: copied, not blended, by the software renderer.
    SceneObject* top = Element(main, "TopBar", {0, 216}, {800, 48}, 0);
    SetImage(top, UiSkin::Panel(800, 48, 0, UiSkin::Hex("#22124A"), UiSkin::Hex("#0E0624"), kBorder, 2));
    // The two bars take sibling places 0 and 1, so the labels and controls of the main game draw
    // over them.
    SceneObject* bottom = Element(main, "BottomBar", {0, -212}, {800, 56}, 1);
    SetImage(bottom, UiSkin::Panel(800, 56, 0, UiSkin::Hex("#22124A"), UiSkin::Hex("#0E0624"), kBorder, 2));

    // The top bar: balance, jackpot, level.
    Place(At(scene, "Canvas/MainGame/Money"), {-285, 208}, {190, 26});
    Style(At(scene, "Canvas/MainGame/Money"), 20, kGold);
    Caption(main, "MoneyCaption", {-285, 228}, {190, 14}, "BALANCE", 11, kCaption);
    Place(At(scene, "Canvas/MainGame/Jackpot"), {0, 215}, {320, 36});
    Style(At(scene, "Canvas/MainGame/Jackpot"), 22, kWhite);
    Caption(main, "LevelCaption", {160, 226}, {60, 16}, "LEVEL", 11, kCaption);
    Place(At(scene, "Canvas/MainGame/LevelName"), {160, 208}, {60, 22});
    Style(At(scene, "Canvas/MainGame/LevelName"), 18, kGold);
    SceneObject* track = Element(main, "LevelTrack", {255, 214}, {124, 14});
    SetImage(track, UiSkin::Panel(124, 14, 7, UiSkin::Hex("#0A0418"), UiSkin::Hex("#1E1040"),
                                  UiSkin::Hex("#7D6BC2"), 1));
    if (SceneObject* bar = At(scene, "Canvas/MainGame/LevelBar")) {
        // The bar has to come after the track to be drawn over it. At 120 x 10 inside 124 x 14 it
        // leaves a rim of 2 units all round.
        bar->SetSiblingIndex(track->SiblingIndex() + 1);
        Place(bar, {255, 214}, {120, 10});
        SetImage(bar,
                 UiSkin::Panel(120, 10, 5, UiSkin::Hex("#FFE27A"), UiSkin::Hex("#E09A1E"), {0, 0, 0, 0}, 0));
    }
    Place(At(scene, "Canvas/MainGame/LevelProcess"), {255, 200}, {124, 12});
    Style(At(scene, "Canvas/MainGame/LevelProcess"), 8, kCaption);
    Place(At(scene, "Canvas/MainGame/Message"), {0, 18}, {520, 60});
    if (Text* message = Style(At(scene, "Canvas/MainGame/Message"), 28, UiSkin::Hex("#FF8A70"))) {
        // Keeps the wording from the scene build and only wraps it in bold tags; a second layout
        // of the same scene would wrap it again.
        message->text = "<b>" + message->text + "</b>";
    }

    // The bottom bar: lines, line bet, total bet, win; the spin button on the right.
    Caption(main, "LinesCaption", {-328, -196}, {60, 14}, "LINES", 11, kCaption);
    Place(At(scene, "Canvas/MainGame/Lines"), {-328, -216}, {50, 24});
    Style(At(scene, "Canvas/MainGame/Lines"), 20, kWhite);
    Caption(main, "BetCaption", {-160, -196}, {90, 14}, "LINE BET", 11, kCaption);
    Place(At(scene, "Canvas/MainGame/LineBet"), {-160, -216}, {90, 24});
    Style(At(scene, "Canvas/MainGame/LineBet"), 20, kWhite);
    Caption(main, "TotalCaption", {-30, -196}, {110, 14}, "TOTAL BET", 11, kCaption);
    Place(At(scene, "Canvas/MainGame/TotalBet"), {-30, -216}, {120, 24});
    Style(At(scene, "Canvas/MainGame/TotalBet"), 20, kWhite);
    Caption(main, "WinCaption", {105, -196}, {150, 14}, "WIN", 11, kCaption);
    Place(At(scene, "Canvas/MainGame/Win"), {105, -217}, {150, 28});
    Style(At(scene, "Canvas/MainGame/Win"), 24, kGold);

    const Color blue = UiSkin::Hex("#3B7DD8");
    // These positions are local to Controls, while the values and captions are children of
    // MainGame, so they line up only while Controls stays at MainGame's origin. The pairs sit
    // evenly around their value: -375 and -281 are both 47 away from Lines at -328.
    Control(scene, "Canvas/MainGame/Controls/MinusLine", {-375, -212}, {30, 30}, blue, "-", 20);
    Control(scene, "Canvas/MainGame/Controls/PlusLine", {-281, -212}, {30, 30}, blue, "+", 20);
    Control(scene, "Canvas/MainGame/Controls/AutoLine", {-244, -212}, {38, 30}, UiSkin::Hex("#20A39E"), "FIT",
            11);
    Control(scene, "Canvas/MainGame/Controls/MinusBet", {-212, -212}, {30, 30}, blue, "-", 20);
    Control(scene, "Canvas/MainGame/Controls/PlusBet", {-108, -212}, {30, 30}, blue, "+", 20);
    Control(scene, "Canvas/MainGame/Controls/Risk", {210, -212}, {64, 36}, UiSkin::Hex("#D9434E"), "RISK",
            14);
    // Spin, AutoSpin and FreeSpin share one place and size, so only one of them should be visible
    // at a time. Nothing here chooses which.
    Control(scene, "Canvas/MainGame/Controls/Spin", {320, -205}, {124, 60}, UiSkin::Hex("#2EBD59"), "SPIN",
            24);
    Control(scene, "Canvas/MainGame/Controls/AutoSpin", {320, -205}, {124, 60}, UiSkin::Hex("#F28C28"),
            "AUTO", 22);
    Control(scene, "Canvas/MainGame/Controls/FreeSpin", {320, -205}, {124, 60}, UiSkin::Hex("#A24BE0"),
            "FREE", 22);
    if (SceneObject* spinLabel = At(scene, "Canvas/MainGame/Controls/Spin/Text")) {
        // The hint hangs under the Spin button's own label, so it appears and disappears together
        // with that button.
        Caption(spinLabel, "Hint", {0, -19}, {124, 12}, "HOLD FOR AUTO", 8, {1, 1, 1, 0.75f});
    }

    // The sides: gifts, leaderboard, pay table and the way out.
    Control(scene, "Canvas/MainGame/Controls/FreeCoin", {-345, 120}, {96, 40}, UiSkin::Hex("#E0A526"),
            "FREE COINS", 12);
    Control(scene, "Canvas/MainGame/Controls/Rank", {-345, 70}, {96, 40}, UiSkin::Hex("#7B5BD6"), "RANK", 15);
    Control(scene, "Canvas/MainGame/Controls/Exit", {378, 216}, {34, 34}, UiSkin::Hex("#8A2438"), "X", 16);
}

// Each block handles one panel and is skipped when that panel is missing, so the blocks do not
// depend on each other, apart from the PAYS button, which also needs the main controls.
void LayOutPanels(Scene& scene) {
    // The pay table: four pages behind tabs, opened from the game screen.
    if (SceneObject* pays = Dialog(scene, "Canvas/PayTablePanel", {0, 0}, {760, 440}, nullptr, true)) {
        PayTablePages* pages = pays->AddComponent<PayTablePages>();
        // Entry i of each of these arrays describes the same page, so a change of order has to be
        // made in all of them. The spacing is chosen against the 720-wide list: 4 columns of 170
        // take 680, 5 of 135 take 675.
        const char* listNames[PayTablePages::kPages] = {"Pays", "Lines", "Bonuses", "Rules"};
        const char* tabNames[PayTablePages::kPages] = {"TabPays", "TabLines", "TabBonus", "TabRules"};
        const char* tabCaptions[PayTablePages::kPages] = {"PAYS", "LINES", "BONUS", "RULES"};
        const int columns[PayTablePages::kPages] = {4, 5, 1, 1};
        const Vector2 spacing[PayTablePages::kPages] = {{170, 100}, {135, 84}, {0, 96}, {0, 0}};
        for (int i = 0; i < PayTablePages::kPages; ++i) {
            // Tab centres run -255, -115, 25 and 165; at 128 wide, that leaves a gap of 12 between
            // neighbours.
            Button* tab = NewButton(pays, tabNames[i], {-255.0f + 140.0f * static_cast<float>(i), 182},
                                    {128, 36}, kWhite, tabCaptions[i], 16);
            pages->tabs[static_cast<size_t>(i)] = tab->GetObject()->GetComponent<Image>();
            // Replaces the face NewButton has just made. The picture is again twice the tab's
            // size, 256 x 72 for 128 x 36.
            tab->GetObject()->GetComponent<Image>()->sprite =
                UiSkin::Panel(256, 72, 30, {1, 1, 1, 1}, {0.75f, 0.75f, 0.75f, 1}, {0.2f, 0.1f, 0.3f, 1}, 3);
            Ref<PayTablePages> ref(pages);
            // The index is captured by value, so each tab keeps its own page number after the loop
            // has moved on.
            tab->AddListener([ref, i] {
                if (PayTablePages* p = ref.Get()) {
                    p->ShowPage(i);
                }
            });
            SceneObject* list = pays->Find(listNames[i]);
            // Without its list a page keeps its tab, but its entry in pages is left as it was.
            if (!list) {
                continue;
            }
            Place(list, {0, -22}, {720, 360});
            GridLayout* grid = list->AddComponent<GridLayout>();
            grid->columns = columns[i];
            grid->spacing = spacing[i];
            pages->pages[static_cast<size_t>(i)] = list;
        }
        if (SceneObject* other = pays->Find("ImageOther")) {
            Place(other, {-330, 182}, {44, 44});
            pages->otherSymbol = other->GetComponent<Image>();
        }
    }
    SceneObject* controls = At(scene, "Canvas/MainGame/Controls");
    SceneObject* payPanel = At(scene, "Canvas/PayTablePanel");
    // The button lives among the main controls but triggers the pay panel's animator, so both must
    // exist. At y = 20 it continues the column of FreeCoin at 120 and Rank at 70.
    if (controls && payPanel) {
        Button* info = NewButton(controls, "Info", {-345, 20}, {96, 40}, UiSkin::Hex("#3B7DD8"), "PAYS", 15);
        SendOnClick(info, payPanel, "Open");
    }

    if (SceneObject* big = Dialog(scene, "Canvas/BigWin", {0, 18}, {500, 300}, nullptr, false)) {
        // The panel has a Title of its own, which is why Dialog was given none; asking for one
        // would have put a second child of that name beside it.
        if (SceneObject* title = big->Find("Title")) {
            Place(title, {0, 70}, {460, 70});
            Text* t = title->GetComponent<Text>() ? title->GetComponent<Text>() : title->AddComponent<Text>();
            t->text = "<b>BIG WIN</b>";
            t->fontSize = 54;
            t->color = kGold;
        }
        Place(big->Find("Amount"), {0, -35}, {460, 70});
        if (Text* amount = Style(big->Find("Amount"), 50, kWhite)) {
            // An empty amount is shown as 0; any text already set is kept.
            amount->text = amount->text.empty() ? "0" : amount->text;
        }
    }
    if (SceneObject* store =
            Dialog(scene, "Canvas/StorePrompt", {0, 18}, {440, 270}, "GET MORE COINS", true)) {
        if (SceneObject* packs = store->Find("Packs")) {
            Place(packs, {0, -20}, {400, 180});
            GridLayout* grid = packs->AddComponent<GridLayout>();
            grid->columns = 3;
            grid->spacing = {130, 70};
        }
    }
    if (SceneObject* ads = Dialog(scene, "Canvas/LoadingAds", {0, 18}, {300, 80}, nullptr, false)) {
        Caption(ads, "Text", {0, 0}, {280, 40}, "LOADING...", 22, kWhite);
    }
    if (SceneObject* risk = At(scene, "Canvas/RiskBackground")) {
        Place(risk, {0, 0}, {800, 480});
        SetImage(risk, nullptr, {0.02f, 0.0f, 0.06f, 0.85f});
    }
    if (SceneObject* rank = Dialog(scene, "Canvas/Ranking", {0, 0}, {760, 440}, "LEADERBOARD", false)) {
        // The board brings its own Close button, so it is dressed by hand to match the ones Dialog
        // makes: in a 760 x 440 panel those sit at 380 - 30 = 350 and 220 - 30 = 190. Its click is
        // not wired here.
        if (SceneObject* close = rank->Find("Close")) {
            Place(close, {350, 190}, {40, 40});
            SetImage(close, UiSkin::ButtonFace(80, 80, UiSkin::Hex("#B8324A")));
            Place(close->Find("Text"), {0, 0}, {40, 40});
            if (Text* t = Style(close->Find("Text"), 18, kWhite)) {
                t->text = "<b>X</b>";
            }
        }
        // The board's rows one under the other; the player's own row, lit, below them.
        if (SceneObject* list = rank->Find("List")) {
            // Ten rows of 30 fill the height of 300, and the offset of 135 is half that height
            // less half a row.
            Place(list, {0, 5}, {700, 300});
            GridLayout* grid = list->AddComponent<GridLayout>();
            grid->columns = 1;
            grid->spacing = {0, 30};
            grid->offset = {0, 135};
            grid->fromTop = true;
        }
        if (SceneObject* own = rank->Find("UserRank")) {
            // The list ends at 5 - 150 = -145 and the panel at -220; this row covers -168 to -202,
            // clear of both.
            Place(own, {0, -185}, {680, 34});
            SetImage(own, nullptr, {1, 0.83f, 0.3f, 0.3f});
        }
    }
    if (SceneObject* leaderboard = At(scene, "Leaderboard")) {
        if (RankingController* board = leaderboard->GetComponent<RankingController>()) {
            for (const char* colour : {"#E8413C", "#F2A93B", "#4CC46A", "#3FA7F5", "#9B5DE5"}) {
                // Appended, so avatars the board already has keep their index.
                board->avatar.push_back(UiSkin::ButtonFace(52, 52, UiSkin::Hex(colour)));
            }
        }
    }

    // Free spins: a badge on the top of the reel frame.
    if (SceneObject* free =
            Dialog(scene, "Canvas/MainGame/FreeSpinsPanel", {0, 176}, {230, 36}, nullptr, false)) {
        Caption(free, "Caption", {-30, 0}, {150, 30}, "<b>FREE SPINS</b>", 16, kCaption);
        Place(free->Find("Count"), {70, 0}, {60, 30});
        Style(free->Find("Count"), 20, kGold);
    }
    // The free-spin card over the reels; the chosen symbol rests beside them.
    if (SceneObject* card = At(scene, "Canvas/CardRandom")) {
        // Set directly, because Place would also add a UiRect to an object that gets no size or
        // picture here.
        card->localPosition = {0, ReelWindowPlacement::kCentre.y, 0};
        if (SceneObject* face = card->Find("Card")) {
            Place(face, {0, 0}, {180, 250});
            SetImage(face,
                     UiSkin::Panel(180, 250, 16, UiSkin::Hex("#C0283F"), UiSkin::Hex("#6A0F22"), kBorder, 6));
        }
        if (SceneObject* symbol = card->Find("SymbolCard")) {
            Place(symbol, {0, 0}, {120, 120});
            SetImage(symbol, UiSkin::Glow(120, 120, kGold));
        }
        if (SceneObject* rest = card->Find("Rest")) {
            rest->localPosition = {345, 90, 0};
        }
    }
    // The booster: its icon appears at the side, then flies to the timer under the top bar.
    if (SceneObject* booster = At(scene, "Canvas/Booster")) {
        booster->localPosition = {345, -60, 0};
        if (SceneObject* icon = booster->Find("Icon")) {
            Place(icon, {0, 0}, {70, 70});
            SetImage(icon, UiSkin::ButtonFace(140, 140, UiSkin::Hex("#21B5A8")));
            Caption(icon, "Text", {0, 0}, {70, 40}, "<b>2x XP</b>", 18, kWhite);
        }
        // The timer belongs at 160, 176 on the canvas, but it is a child of the booster at 345,
        // -60. Subtracting that position gives -185, 236, so moving the booster means changing
        // these numbers too.
        const Vector2 timerAt{160 - 345, 176 + 60};
        if (SceneObject* timer = booster->Find("Timer")) {
            Place(timer, timerAt, {300, 26});
            SetImage(timer,
                     UiSkin::Panel(300, 26, 13, UiSkin::Hex("#0F6B64"), UiSkin::Hex("#08403C"), kBorder, 2));
            Place(timer->Find("Text"), {0, 0}, {290, 22});
            Style(timer->Find("Text"), 13, kWhite);
        }
        if (SceneObject* target = booster->Find("Target")) {
            // Target gets the same point as the timer, so the two must be moved together.
            target->localPosition = {timerAt.x, timerAt.y, 0};
        }
    }
}

}  // namespace

// For column 0 the centre is -4.5 x 1.6 = -7.2 and the left edge -8; the lower edge is 4.2 - 0.7 =
// 3.5.
Vector2 ReelWindowWorldMin() {
    // Columns at (c - 4.5) x spacing, window cells 2..4 of each column above one cell's spacing.
    return {(0 - 4.5f) * kColumnSpacing - kColumnSpacing * 0.5f, kCellSpacing * 3 - kCellSpacing * 0.5f};
}

// Five columns and three rows give 8 x 4.2 world units, so the window ends at x = 0 and y = 7.7.
Vector2 ReelWindowWorldSize() {
    return {5 * kColumnSpacing, 3 * kCellSpacing};
}

// Expects the objects of BuildGameScene to exist already. Without a machine only the world part is
// skipped; without a canvas nothing after the world part can be done.
void LayOutGameScene(Scene& scene) {
    SceneObject* machineObject = At(scene, "SlotMachine");
    SlotMachine* machine = machineObject ? machineObject->GetComponent<SlotMachine>() : nullptr;
    SceneObject* canvas = At(scene, "Canvas");
    if (machine) {
        LayOutWorld(scene, machine);
    }
    if (!canvas) {
        return;
    }
    if (SceneObject* background = At(scene, "Canvas/Background")) {
        // Behind the world; a dark picture until the game's own background arrives.
        background->AddComponent<Canvas>()->sortingOrder = -100;
        Image* image = background->GetComponent<Image>();
        // A picture that is already set is left alone.
        if (image && !image->sprite) {
            image->sprite =
                UiSkin::Panel(64, 64, 0, UiSkin::Hex("#2A1458"), UiSkin::Hex("#0A0420"), {0, 0, 0, 0}, 0);
        }
    }
    // The backing and the frame are put at sibling places 1 and 2, low in the canvas, so the main
    // game's labels and the panels draw over the frame.
    LayOutReelWindow(canvas);
    if (SceneObject* main = At(scene, "Canvas/MainGame")) {
        LayOutMainGame(scene, main);
    }
    LayOutPanels(scene);
    // The panels draw over the main game panel, the ones that interrupt play last.
    for (const char* path :
         {"Canvas/RiskBackground", "Canvas/CardRandom", "Canvas/Booster", "Canvas/BigWin", "Canvas/Ranking",
          "Canvas/PayTablePanel", "Canvas/StorePrompt", "Canvas/LoadingAds"}) {
        // Uses the silent Find, since LayOutPanels has already reported any of these that is
        // missing.
        if (SceneObject* o = scene.Find(path)) {
            // Each panel in turn becomes the last child, so the finished order is the order of the
            // list, with LoadingAds on top of everything else.
            o->SetSiblingIndex(static_cast<int>(canvas->ChildCount()) - 1);
        }
    }
}

void RegisterLaidOutGameScenes(Engine& engine) {
    // The three scenes share one build and layout. GoBack recognises them by the common prefix, so
    // a further game scene needs a name that starts with Game.
    for (const char* name : {"Game", "Game2", "Game3"}) {
        engine.RegisterScene(name, [](Scene& scene) {
            // The order is fixed: the layout finds its objects by path, so they have to be built
            // first.
            BuildGameScene(scene);
            LayOutGameScene(scene);
            AddLobbyWay(scene);
        });
    }
}

bool CloseTopmostPanel(Engine& engine) {
    Scene* scene = engine.ActiveScene();
    if (!scene) {
        return false;
    }
    // The close buttons a press could reach now; the one drawn last is on top.
    std::vector<SceneObject*> stack{scene->Root()};
    Button* topmost = nullptr;
    Input& input = Input::Instance();
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Children are pushed last to first, so they are popped first to last and the walk follows
        // the drawing order. A later match therefore lies above an earlier one. An inactive child
        // is left out together with everything below it.
        for (size_t i = o->ChildCount(); i > 0; --i) {
            if (o->Child(i - 1)->ActiveSelf()) {
                stack.push_back(o->Child(i - 1));
            }
        }
        if (o->name != "Close") {
            continue;
        }
        Button* button = o->GetComponent<Button>();
        UiRect* rect = o->GetComponent<UiRect>();
        // A button that does not accept a press at the moment is passed over, so a panel beneath
        // it can still be the one found.
        if (!button || !rect || !button->Accepts()) {
            continue;
        }
        const Vector2 min = rect->CanvasMin();
        const Vector2 size = rect->CanvasSize();
        // Tests the middle of the button for what a press there would really reach. If another
        // panel covers it, the hit belongs to that panel and this button does not count.
        SceneObject* hit = input.HitTest({min.x + size.x * 0.5f, min.y + size.y * 0.5f});
        // The hit may be the button's caption rather than the button itself, so the parents are
        // followed upwards: a hit on Text leads to its parent Close.
        for (SceneObject* h = hit; h; h = h->Parent()) {
            if (h == o) {
                topmost = button;
                break;
            }
        }
    }
    if (!topmost) {
        return false;
    }
    // Sends a complete press, so the panel closes through whatever its button is wired to and is
    // not simply switched off here.
    topmost->PointerDown();
    topmost->PointerUp();
    topmost->Click();
    // Reports that a press was sent; the panel itself may still be closing.
    return true;
}

// Takes one step per call: first an open panel is closed, then a game scene is left for the menu,
// and only when neither applies does the app quit.
void GoBack(Engine& engine) {
    if (CloseTopmostPanel(engine)) {
        return;
    }
    const Scene* scene = engine.ActiveScene();
    const std::string name = scene ? scene->Name() : "";
    // A prefix test: Game and Game2 match, while the empty name used when no scene is active does
    // not. If no Menu scene is registered, a game scene falls through to quitting as well.
    if (name.rfind("Game", 0) == 0 && engine.HasScene("Menu")) {
        // Through the scene's door, which lets a running spin settle first.
        if (!LobbyDoor::OpenIn(engine)) {
            // Only when the door reports that it did not open is the menu loaded directly.
            engine.LoadScene("Menu");
        }
        return;
    }
    Device::Quit();
}

}  // namespace nl
