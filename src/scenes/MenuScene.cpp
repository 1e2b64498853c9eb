/*
 * Builds the lobby scene in code and adds the way back to it to a game scene. The scene set-up
 * creates the managers first, then lets each builder make its widgets and store pointers to them
 * in the managers or list components. From then on control runs through bound callbacks: presses
 * go to the managers, and the rewards of missions, levels and the reward wheel go to the menu's
 * balance. Several steps find earlier widgets by name or through a manager's field, so the order
 * of the calls matters, and the portrait layout comes after the widgets it moves.
 */
#include "scenes/MenuScene.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/AssetBundleController.h"
#include "effects/GifImage.h"
#include "engine/SlotMachine.h"
#include "lobby/ItemGame.h"
#include "lobby/LobbyManager.h"
#include "lobby/MissionList.h"
#include "lobby/RadialLayout.h"
#include "lobby/ResetFraming.h"
#include "lobby/ScrollSnapRect.h"
#include "lobby/SnapScroll.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Bind.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/LogWindow.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "progress/Experience.h"
#include "progress/MenuManager.h"
#include "progress/MissionManager.h"
#include "scenes/DrawOrder.h"
#include "scenes/EffectsSetUp.h"
#include "scenes/GameScene.h"
#include "scenes/LobbyCoinShower.h"
#include "scenes/LobbyDoor.h"
#include "scenes/LobbyGifts.h"
#include "scenes/QuitGuard.h"
#include "scenes/QuitPrompt.h"
#include "scenes/SceneBuilder.h"
#include "scenes/ScreenLayout.h"
#include "scenes/SettingsPanel.h"
#include "scenes/StorePanels.h"
#include "scenes/UiSkin.h"

namespace nl {

// One settings object for the whole program, made on first use. The lobby reads the game id and
// the missions from it each time the scene is built, so a change takes effect at the next build.
MenuSettings& MenuConfig() {
    static MenuSettings settings;
    return settings;
}

namespace {

// The game list's geometry: cards side by side, the selected one in the middle.
constexpr Vector2 kCardSize{200, 236};
constexpr int kCardGap = 44;
constexpr float kListY = 58;
// The game list's window: the cards beyond it are cut off at its edges, clear of the side
// widgets at either edge of the screen (LobbyGifts).
constexpr float kListWidth = 610;
// Missions shown side by side on one page of the mission list.
constexpr int kMissionsPerPage = 2;
// Two missions of 340 units each; the row positions in BuildMissions use 340 and its half directly
// and have to change with this.
constexpr float kMissionPage = 680;

using B = SceneBuilder;

// A level bar: its track and the fill over it.
Image* LevelBar(SceneObject* parent, Vector2 position, Vector2 size) {
    // The track is 4 units larger than the fill, which leaves an edge of 2 around it. BuildTopBar
    // finds both parts again by the names given here to move them in portrait.
    SceneObject* track = B::Element(parent, "LevelTrack", {position, {size.x + 4, size.y + 4}});
    B::AddImage(*track, UiSkin::Panel(static_cast<int>(size.x + 4), static_cast<int>(size.y + 4), 7,
                                      UiSkin::kTrack, UiSkin::kTrackBottom, UiSkin::kCardEdge, 1));
    SceneObject* fill = B::Element(parent, "LevelBar", {position, size});
    Image* bar = B::AddImage(*fill, UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 5,
                                                  UiSkin::kBarLight, UiSkin::kBarDeep, {0, 0, 0, 0}, 0));
    // Filled from the side, so progress is shown by the fill amount and the bar's box keeps its
    // size.
    bar->fillMethod = Image::FillMethod::Horizontal;
    return bar;
}

// One game of the list: card, picture, loading overlay, wild preview, name, play button and
// level badge.
void BuildEntry(SceneObject& card, LobbyManager* lobby) {
    // Fills in an object the caller has already created. The children are added back to front:
    // picture, loading overlay, preview, then the controls, each drawing over the earlier ones.
    B::Box(card, kCardSize);
    B::AddImage(card, UiSkin::GamePanel(kCardSize, 18));
    const Vector2 pictureSize{kCardSize.x - 16, 138};
    SceneObject* picture = B::Element(&card, "Picture", {{0, 38}, pictureSize});
    Image* avatar = B::AddImage(*picture, UiSkin::Panel(92, 69, 10, UiSkin::Hex("#3A2A78"),
                                                        UiSkin::kCardBottom, UiSkin::kCardEdge, 2));
    // The same box as the picture, so the dark overlay covers it exactly; being filled vertically,
    // it can uncover the picture by degrees as a game loads.
    SceneObject* overlay = B::Element(&card, "Overlay", {{0, 38}, pictureSize});
    Image* load = B::AddImage(*overlay, nullptr, {0.05f, 0.02f, 0.14f, 0.82f});
    load->fillMethod = Image::FillMethod::Vertical;

    SceneObject* preview = B::Element(&card, "Preview", {{58, 62}, {150, 150}});
    // 150 units at 0.42 come to 63, so the preview takes a corner at the picture's upper right and
    // leaves the rest of it in view.
    preview->localScale = {0.42f, 0.42f, 1};
    Image* previewImage = B::AddImage(*preview, nullptr);
    GifImage* gif = preview->AddComponent<GifImage>();
    // With no path and no resource loading the preview has no animation of its own to start. It
    // stays hidden and is handed to ItemGame as its image.
    gif->gifPath.clear();
    gif->loadResource = false;
    gif->timeWait = 0.12f;
    preview->SetActive(false);

    Text* title = B::Label(&card, "Title", {{0, -48}, {kCardSize.x - 20, 24}}, "",
                           {.size = 17, .color = UiSkin::kGold});
    Button* play = B::ColourButton(&card, "Play", {{0, -88}, {136, 38}}, UiSkin::kGo, "PLAY", {.size = 19});
    // Lies exactly over the play button and is added after it, so when shown it covers the button.
    // Hidden at the start, it leaves PLAY in view.
    SceneObject* badge = B::Element(&card, "Unlock", {{0, -88}, {136, 38}});
    B::AddImage(*badge, UiSkin::ButtonFace(272, 76, UiSkin::kExit));
    B::Label(badge, "Text", {{0, 0}, {136, 38}}, "", {.size = 14, .color = UiSkin::kWhite});
    badge->SetActive(false);

    // The component is added once its widgets exist, and takes pointers to them. Its index into
    // the game data is set later, by BuildGameList.
    ItemGame* item = card.AddComponent<ItemGame>();
    item->gameAvatar = avatar;
    item->loadState = load;
    item->image = previewImage;
    item->play = play;
    item->unlock = badge;
    item->title = title;
    item->lobby = lobby;
}

// Fills the label and bar fields of the menu and the level, so it has to run before anything that
// reads them, such as the coin shower with the menu's money label.
void BuildTopBar(SceneObject* canvas, MenuManager* menu, Experience* level) {
    SceneObject* top = B::Element(canvas, "TopBar", {{0, 216}, {800, 48}});
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    // Portrait: two rows, the logo and the way out above the balance and the level.
    layout.FillWidth(top);
    // A bar 190 tall centred 95 below the top edge touches that edge. Inside it the first row lies
    // at y 45 and the second between -25 and -60, measured from the bar's middle.
    layout.Portrait(top, Placement{.at = {0, -95}, .from = Placement::From::Top, .size = Vector2{800, 190}});
    auto place = [&layout](SceneObject* o, Vector2 at, float scale) {
        layout.Portrait(o, Placement{.at = at, .scale = scale});
    };
    B::AddImage(*top, UiSkin::Panel(800, 48, 0, UiSkin::kBarTop, UiSkin::kBarBottom, UiSkin::kBorder, 2));
    // With no logo picture the name is written instead. Both are called "Logo" and get the same
    // portrait place, so the layout does not depend on which one was made.
    if (SpritePtr logo = B::UiPicture("lobby/logo")) {
        SceneObject* o = B::Element(top, "Logo", {{-290, 0}, {150, 46}});
        B::AddImage(*o, logo)->preserveAspect = true;
        place(o, {0, 45}, 1.6f);
    } else {
        place(B::Label(top, "Logo", {{-290, 0}, {190, 40}}, "<b>NINE LINES</b>",
                       {.size = 26, .color = UiSkin::kGold})
                  ->GetObject(),
              {0, 45}, 1.6f);
    }
    place(B::Label(top, "MoneyCaption", {{-40, 12}, {200, 14}}, "BALANCE",
                   {.size = 11, .color = UiSkin::kCaption})
              ->GetObject(),
          {-150, -25}, 1.8f);
    // The coin shower takes this label as its balance, so the field must be set before
    // BuildCoinShower runs.
    menu->moneyLabel =
        B::Label(top, "Money", {{-40, -8}, {220, 26}}, "", {.size = 20, .color = UiSkin::kGold});
    place(menu->moneyLabel->GetObject(), {-150, -60}, 1.8f);
    place(
        B::Label(top, "LevelCaption", {{150, 12}, {60, 16}}, "LEVEL", {.size = 11, .color = UiSkin::kCaption})
            ->GetObject(),
        {130, -25}, 1.8f);
    level->levelValue =
        B::Label(top, "LevelName", {{150, -8}, {60, 22}}, "1", {.size = 18, .color = UiSkin::kGold});
    place(level->levelValue->GetObject(), {130, -60}, 1.8f);
    level->levelProcess = LevelBar(top, {238, -2}, {96, 10});
    // Track and fill get the same place and scale, which keeps the fill centred in its track.
    for (SceneObject* bar : {top->Find("LevelTrack"), top->Find("LevelBar")}) {
        place(bar, {240, -50}, 1.0f);
    }
    // Asks first: the prompt is built last, over everything, by the scene set-up.
    Button* quit = B::ColourButton(top, "Quit", {{378, 0}, {34, 34}}, UiSkin::kExit, "X", {.size = 16});
    // The prompt is looked up at the press and not captured, because it does not exist yet while
    // the bar is built. On a canvas without one the press quits at once.
    quit->AddListener([canvas] {
        if (QuitPrompt* prompt = QuitPrompt::Of(*canvas)) {
            prompt->Open();
        } else {
            Device::Quit();
        }
    });
    place(quit->GetObject(), {348, 45}, 2.8f);
}

// Returns the list's window, also when there are no games, so the caller can place it in portrait
// either way.
SceneObject* BuildGameList(SceneObject* canvas, LobbyManager* lobby) {
    SceneObject* games = B::Element(canvas, "Games", {{0, kListY}, {kListWidth, 262}});
    ScrollView* view = games->AddComponent<ScrollView>();
    // The list must be able to stand with its first or last card in the middle, which leaves empty
    // space on one side of the window; movement held to the content's edges would not allow that.
    view->movementType = ScrollView::MovementType::Unrestricted;
    SceneObject* list = B::Element(games, "List", {{0, 0}, {800, 262}});
    view->content = list;
    SceneObject* centre = B::Node(games, "Centre");

    SnapScroll* snap = games->AddComponent<SnapScroll>();
    snap->styleList = SnapScroll::StyleList::Horizontal;
    snap->spacing = kCardGap;
    snap->centerFrame = centre;

    // The content manager may be absent; that counts as no games. Returning early then also
    // protects the code below, which takes the first card without checking.
    AssetBundleController* content = AssetBundleController::Instance;
    const size_t count = content != nullptr ? content->bundleDatas.size() : 0;
    if (count == 0) {
        B::Label(games, "Empty", {{0, 0}, {600, 40}}, "NO GAMES TO SHOW",
                 {.size = 22, .color = UiSkin::kCaption});
        return games;
    }
    // The list's pictures come from the interface bundle: "lobby/game-" and the bundle's name.
    for (BundleData& entry : content->bundleDatas) {
        // The entries are taken by reference, so a picture found here is stored in the content
        // manager's own data. One that is already set is kept.
        if (!entry.Sprite) {
            entry.Sprite = B::UiPicture("lobby/game-" + entry.Name);
        }
    }
    std::vector<SceneObject*> items;
    for (size_t i = 0; i < count; ++i) {
        SceneObject* item = B::Node(list, "ItemGame" + std::to_string(i));
        BuildEntry(*item, lobby);
        items.push_back(item);
    }
    // The first card serves as the model for the snapping. The count is passed before the cards
    // are added, and the pitch is asked for after that rather than computed here, so cards and
    // snapping use the same distance.
    snap->itemSpawn = items.front();
    snap->SpawnData(static_cast<int>(count));
    const float pitch = static_cast<float>(snap->ItemPitch());
    for (size_t i = 0; i < count; ++i) {
        // With a pitch of 244, card 2 stands at 488. Shifting the whole list by -488 further down
        // then brings that card to the window's middle.
        items[i]->localPosition = {pitch * static_cast<float>(i), 0, 0};
        items[i]->localScale = {0.85f, 0.85f, 1};
        // Ties the card to its entry: card i shows entry i of the content manager's data, so the
        // cards must stay in the data's order.
        items[i]->GetComponent<ItemGame>()->dataIndex = static_cast<int>(i);
        snap->AddItem(items[i]);
    }
    // The selected game: the one the content manager has, in the middle from the start.
    const int selected = content->selectedAsset >= 0 && static_cast<size_t>(content->selectedAsset) < count
                             ? content->selectedAsset
                             : 0;
    list->localPosition.x = -pitch * static_cast<float>(selected);
    return games;
}

RadialLayout* BuildRooms(SceneObject* canvas, LobbyManager* lobby) {
    // The arc's centre lies 600 units below the canvas middle, so the point straight above it, at
    // radius 488, has y -112, between the cards and the missions. The angles 104 and 76 are 14
    // degrees either side of upright.
    SceneObject* rooms = B::Node(canvas, "Rooms", {0, -600, 0});
    RadialLayout* arc = rooms->AddComponent<RadialLayout>();
    arc->radius = 488;
    arc->minAngle = 104;
    arc->maxAngle = 76;
    // Looked at once, while the lobby is built: a game loaded afterwards does not enable these
    // buttons by itself.
    const AssetBundleController* content = AssetBundleController::Instance;
    // Every room plays the game loaded now; without one there is nothing to open.
    const bool loaded = content != nullptr && content->bundle;
    const Color blue = UiSkin::kBlue;
    // One method for each room, picked by the loop's index, so another room needs another entry
    // here as well as a higher loop limit.
    void (LobbyManager::*actions[])() = {&LobbyManager::LoadGame1, &LobbyManager::LoadGame2,
                                         &LobbyManager::LoadGame3};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Room" + std::to_string(i + 1);
        Button* room = B::ColourButton(rooms, name, {{0, 0}, {108, 30}}, blue,
                                       "ROOM " + std::to_string(i + 1), {.size = 14});
        room->AddListener(Bind(lobby, actions[i]));
        room->interactable = loaded;
    }
    // Arranges the children present now, so it has to come after the loop that adds the buttons.
    arc->Apply();
    return arc;
}

// The manager's missions must be filled in before this call: the rows and the page count are made
// from them here and are not added to later.
SceneObject* BuildMissions(SceneObject* canvas, MissionManager* manager) {
    const Vector2 size{780, 98};
    SceneObject* panel = B::Element(canvas, "Missions", {{0, -188}, size});
    B::AddImage(*panel, UiSkin::GamePanel(size, 14));
    SceneObject* caption = B::Label(panel, "Caption", {{-320, 36}, {120, 16}}, "<b>MISSIONS</b>",
                                    {.size = 13, .color = UiSkin::kGold})
                               ->GetObject();
    // Portrait: the panel drawn 1.8 times larger along the bottom edge, one mission a page, so
    // its buttons are as tall as the others.
    constexpr float kPortraitScale = 1.8f;
    constexpr float kPortraitPage = 340;
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    // 390 units at 1.8 are 702 wide, and 98 become 176.4 tall. Centred 95 above the bottom edge,
    // the panel keeps about 7 units clear below it.
    layout.Portrait(panel, Placement{.at = {0, 95},
                                     .from = Placement::From::Bottom,
                                     .scale = kPortraitScale,
                                     .size = Vector2{390, size.y}});
    layout.Portrait(caption, Placement{.at = {-130, 36}});

    SceneObject* pages = B::Element(panel, "Pages", {{0, -8}, {kMissionPage, 66}});
    ScrollView* view = pages->AddComponent<ScrollView>();
    view->vertical = false;
    view->movementType = ScrollView::MovementType::Unrestricted;
    const size_t count = manager->missions.size();
    // Rounds up, so an odd mission gets a page of its own: five missions give (5 + 1) / 2 = 3
    // pages, and none give 0.
    const int pageCount = static_cast<int>((count + kMissionsPerPage - 1) / kMissionsPerPage);
    SceneObject* rows = B::Element(pages, "Rows", {{0, 0}, {kMissionPage, 66}});
    view->content = rows;
    layout.Portrait(pages, Placement{.at = {0, -8}, .size = Vector2{kPortraitPage, 66}});

    MissionList* list = panel->AddComponent<MissionList>();
    list->missions = manager;
    for (size_t i = 0; i < count; ++i) {
        // Whole-number division gives the page and the remainder the place on it. Mission index 3
        // is page 1, slot 1, at x 680 - 170 + 340 = 850.
        const float page = static_cast<float>(i / kMissionsPerPage);
        const float slot = static_cast<float>(i % kMissionsPerPage);
        const std::string name = "Mission" + std::to_string(i + 1);
        SceneObject* row = B::Element(rows, name, {{page * kMissionPage - 170 + slot * 340, 0}, {326, 58}});
        // One mission a page in portrait, so the rows are simply 340 apart and index 3 moves from
        // 850 to 1020.
        layout.Portrait(row, Placement{.at = {static_cast<float>(i) * kPortraitPage, 0}});
        B::AddImage(*row,
                    UiSkin::Panel(326, 58, 10, UiSkin::kCardTop, UiSkin::kCardBottom, UiSkin::kCardEdge, 1));
        MissionList::Row r;
        r.name = B::Label(row, "Name", {{-52, 15}, {200, 20}}, "",
                          {.size = 14, .color = UiSkin::kWhite, .align = Text::Align::Left});
        r.progress = B::Label(row, "Progress", {{-52, -4}, {200, 16}}, "",
                              {.size = 11, .color = UiSkin::kCaption, .align = Text::Align::Left});
        SceneObject* track = B::Element(row, "Track", {{-52, -19}, {200, 8}});
        B::AddImage(*track, nullptr, UiSkin::kTrack);
        SceneObject* fill = B::Element(row, "Bar", {{-52, -19}, {200, 8}});
        r.bar = B::AddImage(*fill, nullptr, UiSkin::kFill);
        r.bar->fillMethod = Image::FillMethod::Horizontal;
        r.collect =
            B::ColourButton(row, "Collect", {{108, 0}, {92, 32}}, UiSkin::kGift, "COLLECT", {.size = 12});
        // Collect and DONE share one box, so at most one of them should be visible; both start
        // hidden until the list is refreshed.
        r.collect->Obj().SetActive(false);
        r.done =
            B::Label(row, "Done", {{108, 0}, {92, 32}}, "<b>DONE</b>", {.size = 14, .color = UiSkin::kGain});
        r.done->Obj().SetActive(false);
        // Narrows the left part of the row for portrait. Height and y are read back from the built
        // widgets, so those have to exist first, and a change to the landscape rows carries over.
        for (SceneObject* o : {r.name->GetObject(), r.progress->GetObject(), track, fill}) {
            const UiRect* box = o->GetComponent<UiRect>();
            layout.Portrait(o, Placement{.at = {-75, o->localPosition.y}, .size = Vector2{170, box->size.y}});
        }
        // The row is already enlarged by the panel's 1.8, so the scale divides that out: 93 / (32
        // x 1.8) is about 1.61, and 32 x 1.61 x 1.8 gives the 93 units wanted for a button. The
        // page buttons below do the same from a height of 44.
        for (SceneObject* o : {&r.collect->Obj(), &r.done->Obj()}) {
            layout.Portrait(o, Placement{.at = {88, 0}, .scale = 93 / (32 * kPortraitScale)});
        }
        // Rows are appended in the order of the manager's missions, so row i belongs to mission i.
        list->rows.push_back(r);
    }
    ScrollSnapRect* paging = pages->AddComponent<ScrollSnapRect>();
    paging->pageCount = pageCount;
    paging->prevButton =
        B::ColourButton(panel, "Previous", {{-368, -8}, {24, 44}}, UiSkin::kBlue, "<", {.size = 16});
    paging->nextButton =
        B::ColourButton(panel, "Next", {{368, -8}, {24, 44}}, UiSkin::kBlue, ">", {.size = 16});
    layout.Portrait(&paging->prevButton->Obj(),
                    Placement{.at = {-180, -8}, .scale = 93 / (44 * kPortraitScale)});
    layout.Portrait(&paging->nextButton->Obj(),
                    Placement{.at = {180, -8}, .scale = 93 / (44 * kPortraitScale)});
    // Runs when the canvas shape is reported, after this function has returned, so both counts are
    // captured by value. Five missions are 3 pages in landscape and 5 in portrait. The same page
    // number means other missions in the other shape, so the list goes back to the first page.
    layout.OnShape(Bind(paging, [pageCount, count](ScrollSnapRect& p, Vector2 shape) {
        p.pageCount = shape.y > shape.x ? static_cast<int>(count) : pageCount;
        p.SetPage(0);
    }));
    // Connected after the rows are complete, so a refresh finds each mission's widgets.
    manager->onChanged = Bind(list, &MissionList::Refresh);
    return panel;
}

SceneObject* BuildLoadingScreen(SceneObject* canvas) {
    SceneObject* load =
        B::FullScreen(B::Element(canvas, "Loading", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}}));
    // The backdrop has to stay the first child: that is what makes the progress text child 1, the
    // place where it is looked for.
    SceneObject* backdrop =
        B::FullScreen(B::Element(load, "Backdrop", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}}));
    SpritePtr art = B::UiPicture("lobby/loading");
    B::AddImage(*backdrop, art ? art
                               : UiSkin::Panel(200, 120, 0, UiSkin::kBackdropTop, UiSkin::kBackdropBottom,
                                               {0, 0, 0, 0}, 0));
    // Child 1: the progress text the content manager's protocol writes.
    B::Label(load, "Progress", {{0, -70}, {600, 30}}, "DATA LOADING 0%",
             {.size = 20, .color = {0.9f, 0.9f, 1.0f, 1}});
    // Closed until a game is loaded; the caller gives the object to the lobby manager.
    load->SetActive(false);
    return load;
}

// The console window, closed; the key toggles it.
void BuildConsole(SceneObject* canvas) {
    SceneObject* window = B::Element(canvas, "ConsoleWindow", {{-170, 60}, {440, 220}});
    B::AddImage(*window, nullptr, {0.0f, 0.0f, 0.0f, 0.82f});
    Text* text = B::Label(window, "Text", {{0, 0}, {424, 204}}, "",
                          {.size = 11, .color = UiSkin::Hex("#B8FFB8"), .align = Text::Align::Left});
    window->SetActive(false);
    // The component sits on the canvas and not on the window it toggles, so it stays active while
    // the window is closed and can open it again.
    LogWindow* console = canvas->AddComponent<LogWindow>();
    console->window = window;
    console->text = text;
}

// The coin effects over the whole lobby: every rise of its balance rains coins into it.
LobbyCoinShower* BuildCoinShower(Scene& scene, MenuManager* menu) {
    // Put under the scene's root and not under the canvas, so the effects are not part of the
    // canvas's own stacking or portrait placement.
    SceneObject* root = B::Node(scene.Root(), "CoinEffects");
    LobbyCoinShower* shower = root->AddComponent<LobbyCoinShower>();
    shower->effects = BuildCoinEffects(*root);
    // Reads the label that BuildTopBar stored in the menu, so the top bar must have been built by
    // now.
    shower->balance = menu->moneyLabel;
    menu->coinShower = Bind(shower, &LobbyCoinShower::Rain);
    return shower;
}

// The scene's camera, kept to the reference framing on the letterboxed screen.
void AddCamera(Scene& scene, Color background) {
    SceneObject* o = scene.CreateObject("Main Camera");
    o->SetSiblingIndex(0);
    o->localPosition = {0, 0, -10};
    Camera* camera = o->AddComponent<Camera>();
    camera->backgroundColor = background;
    ResetFraming* framing = o->AddComponent<ResetFraming>();
    framing->projection = ResetFraming::CameraProjection::Orthographic;
}

// The lobby's portrait layout, under the top bar: the game list as a carousel of one large
// card, the rooms in a row, two rows of gifts and the store (the missions place themselves
// along the bottom edge); every button at least 93 units (45 points on a phone 390 points
// wide) tall. The rows spread out as the canvas grows taller than the least.
void PlaceLobbyInPortrait(SceneObject* canvas, SceneObject* games, RadialLayout* rooms) {
    using From = Placement::From;
    // The helpers below hand functions to the layout that it calls later with the canvas shape.
    // Those functions capture their numbers by value, because this function will have returned by
    // then.
    ScreenLayout& layout = ScreenLayout::Of(*canvas);
    // The y of a row below the top edge on the shortest portrait canvas, and lower by a part of
    // the height a taller one has over it.
    auto row = [](float y, float parts) {
        return [y, parts](Vector2 shape) {
            // The height beyond the minimum is split into five parts, and max keeps a shorter
            // canvas from pulling the rows upwards. A canvas 100 units taller gives parts of 20,
            // so the gift row, with y -1000 and 3 parts, moves to -1060, while the list with 1
            // part moves by 20.
            const float spare = std::max(0.0f, shape.y - CanvasViewport::kPortraitMinHeight) / 5.0f;
            return y - spare * parts;
        };
    };
    auto fromTop = [&layout](SceneObject* o, Vector2 at, std::function<float(Vector2)> y, float scale,
                             std::optional<Vector2> size = std::nullopt) {
        // Widgets are found by name and may be missing, so a null object is passed over rather
        // than placed.
        if (o) {
            layout.Portrait(o, [at, y, scale, size](Vector2 shape) {
                return Placement{.at = {at.x, y(shape)}, .from = From::Top, .scale = scale, .size = size};
            });
        }
    };
    auto place = [&layout](SceneObject* o, Vector2 at, float scale,
                           std::optional<Vector2> size = std::nullopt) {
        if (o) {
            layout.Portrait(o, Placement{.at = at, .scale = scale, .size = size});
        }
    };

    // The chosen card 490 x 578 in the middle, the edges of its neighbours beside it.
    fromTop(games, {}, row(-500, 1), 2.45f, Vector2{326, 245});

    fromTop(&rooms->Obj(), {}, row(-860, 2), 1);
    // Columns 268 apart, at -268, 0 and 268. Each button is 80 by 30 at scale 3.1, so 248 by 93,
    // which leaves 20 units between neighbours.
    for (size_t i = 0; i < rooms->Obj().ChildCount(); ++i) {
        place(rooms->Obj().Child(i), {-268.0f + 268.0f * static_cast<float>(i), 0}, 3.1f, Vector2{80, 30});
    }
    // In portrait the arc is switched off, as it would otherwise put the buttons back on its
    // curve. A square canvas counts as landscape, as it does for the mission pages.
    layout.OnShape(Bind(rooms, [](RadialLayout& arc, Vector2 shape) { arc.SetEnabled(shape.y <= shape.x); }));

    // The timed gifts (their icon behind their button, the caption above, the time left below)
    // and the coin wheel in one row; the video's coins, the store and the top players in the next.
    SceneObject* gifts = canvas->Find("Gifts");
    fromTop(gifts, {}, row(-1000, 3), 1, Vector2{800, 160});
    // The helpers accept a missing widget, but searching inside a missing holder would not work,
    // so this needs its own check.
    if (gifts) {
        // Places relative to the gift holder's middle, in two of the three columns; the coin
        // wheel's button takes the third, at x 268. A 40 tall button at 2.33 comes to about 93
        // units.
        const struct {
            const char* name;
            Vector2 at;
            float scale;
        } parts[] = {{"CoinsIcon", {-268, 0}, 1.7f},   {"FreeCoins", {-268, 0}, 2.33f},
                     {"CoinsTime", {-268, -62}, 1.8f}, {"CoinsCaption", {-268, 62}, 1.8f},
                     {"ScratchIcon", {0, 0}, 1.7f},    {"Scratch", {0, 0}, 2.33f},
                     {"ScratchTime", {0, -62}, 1.8f},  {"ScratchCaption", {0, 62}, 1.8f}};
        for (const auto& part : parts) {
            place(gifts->Find(part.name), part.at, part.scale);
        }
    }
    fromTop(canvas->Find("OpenCoinWheel"), {268, 0}, row(-1000, 3), 1.86f);
    // The store's widgets are found by their path under the canvas, so the store has to be built
    // before this function runs.
    fromTop(canvas->Find("StoreBar/FreeCoin"), {-235, 0}, row(-1140, 4), 3.1f, Vector2{100, 30});
    fromTop(canvas->Find("StoreBar/Store"), {60, 0}, row(-1140, 4), 3.1f, Vector2{80, 30});
    fromTop(canvas->Find("TopPlayers"), {300, 0}, row(-1140, 4), 0.9f);
}

}  // namespace

// The order of the calls is the contract here: managers and their settings, then the widgets that
// read them, then the stacking and the portrait places, which look for finished widgets.
void BuildMenuScene(Scene& scene) {
    const MenuSettings& settings = MenuConfig();
    AddCamera(scene, UiSkin::Hex("#0B0620"));

    SceneObject* canvas = B::RootCanvas(scene);
    SceneObject* background = B::FullScreen(
        B::Element(canvas, "Background", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}}));
    SpritePtr art = B::UiPicture("lobby/background");
    B::AddImage(
        *background,
        art ? art : UiSkin::Panel(64, 64, 0, UiSkin::kBackdropTop, UiSkin::kBackdropBottom, {0, 0, 0, 0}, 0));

    MenuManager* menu = scene.CreateObject("MenuManager")->AddComponent<MenuManager>();
    // Set before the gifts are built, because their leaderboard requests copy the id at that
    // moment.
    menu->gameID = settings.gameID;
    Experience* level = scene.CreateObject("Experience")->AddComponent<Experience>();
    LobbyManager* lobby = scene.CreateObject("LobbyManager")->AddComponent<LobbyManager>();
    MissionManager* missions = scene.CreateObject("MissionManager")->AddComponent<MissionManager>();
    // Assigned before BuildMissions, which makes one row for each mission it finds.
    missions->missions = settings.missions;
    missions->payReward = Bind(menu, &MenuManager::PlusMoney);

    BuildTopBar(canvas, menu, level);
    SceneObject* games = BuildGameList(canvas, lobby);
    RadialLayout* rooms = BuildRooms(canvas, lobby);
    BuildMissions(canvas, missions);
    // After the top bar, whose money label it watches, and before the gifts, whose paying buttons
    // it tracks.
    LobbyCoinShower* shower = BuildCoinShower(scene, menu);
    TimedGifts* timedGifts = BuildLobbyGifts(scene, canvas, menu, shower);
    BuildConsole(canvas);
    // Takes the timed gifts returned above, so it cannot move ahead of them.
    AddLobbyStore(scene, canvas, menu, timedGifts);
    lobby->loadingScreen = BuildLoadingScreen(canvas);
    // The bar is dereferenced without a check, so BuildTopBar must have run and its object must
    // still be called "TopBar".
    SettingsPanel::Build(*canvas, *canvas->Find("TopBar"), {{322, 0}, {72, 30}});
    // In portrait: at the left of the top bar's first row.
    ScreenLayout::Of(*canvas).Portrait(canvas->Find("TopBar/ShowSettings"),
                                       Placement{.at = {-285, 45}, .scale = 3.1f});
    QuitPrompt::Build(*canvas);

    AudioSource* music = B::Sound(B::Node(canvas, "Sounds"), "Music", B::UiSound("lobby-music"), true);
    music->music = true;
    music->playOnEnable = true;
    // Reorders the popups once they have been built; a popup added after this line would not take
    // part in the stacking.
    DrawOrder::Stack(*canvas, DrawOrder::LobbyPopups());
    PlaceLobbyInPortrait(canvas, games, rooms);

    // Rewards paid while the lobby is open go into the lobby's balance.
    level->payReward = Bind(menu, &MenuManager::PlusMoney);
}

void RegisterMenuScene(Engine& engine) {
    // Stores the builder under a name and builds nothing yet. LobbyDoor opens the lobby by name
    // and refuses when that scene is not registered, so its lobbyScene has to match this name.
    engine.RegisterScene(kMenuSceneName, BuildMenuScene);
}

// Called with the parts of a game scene that has its machine, controls and canvas already. It
// should run once for a machine: a second call would wrap the spin callback again and count each
// spin twice.
void AddLobbyWay(const GameSceneParts& parts) {
    SlotMachine& machine = parts.machine;
    LobbyDoor* door = parts.scene.CreateObject("LobbyDoor")->AddComponent<LobbyDoor>();
    door->machine = &machine;
    // The way out of the game waits for a rolling spin as the way to the lobby does.
    parts.scene.CreateObject("QuitGuard")->AddComponent<QuitGuard>()->machine = &machine;
    // Every evaluated spin of any game counts towards the missions.
    std::function<void(const SpinRecord&)> previous = machine.onEvaluated;
    // The callback holds a single function, so the earlier one is copied and called first;
    // assigning without it would silence whoever was listening. It may be empty, and calling an
    // empty std::function throws, hence the test. CountSpin is static, so no mission manager is
    // looked up in the game scene.
    machine.onEvaluated = [previous](const SpinRecord& record) {
        if (previous) {
            previous(record);
        }
        MissionManager::CountSpin();
    };
    const Vector2 size{34, 34};
    Button* button = nullptr;
    // Either way the button is called "Lobby" and has the same box, so the listener and the
    // portrait place below serve both. A picture brings its own look and needs a bare Button,
    // while the coloured one is labelled with a three-bar sign.
    if (SpritePtr face = B::UiPicture("buttons/lobby")) {
        SceneObject* o = B::Element(&parts.controls, "Lobby", {{340, 216}, size});
        B::AddImage(*o, face);
        button = o->AddComponent<Button>();
    } else {
        button = B::ColourButton(&parts.controls, "Lobby", {{340, 216}, size}, UiSkin::kViolet, "\u2261",
                                 {.size = 20});
    }
    // A press only begins the leaving; the door waits until the machine is settled, and pressing
    // again meanwhile changes nothing.
    button->AddListener(Bind(door, &LobbyDoor::Open));
    // In portrait: at the left end of the top bar, across from the way out.
    ScreenLayout::Of(parts.canvas)
        .Portrait(button->GetObject(),
                  Placement{.at = {-348, -65}, .from = Placement::From::Top, .scale = 2.8f});
    BuildConsole(&parts.canvas);
}

}  // namespace nl
