#include "scenes/MenuScene.h"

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
#include "scenes/SettingsPanel.h"
#include "scenes/StorePanels.h"
#include "scenes/UiSkin.h"

namespace nl {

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
constexpr float kMissionPage = 680;

using B = SceneBuilder;

// A level bar: its track and the fill over it.
Image* LevelBar(SceneObject* parent, Vector2 position, Vector2 size) {
    SceneObject* track = B::Element(parent, "LevelTrack", {position, {size.x + 4, size.y + 4}});
    B::AddImage(*track, UiSkin::Panel(static_cast<int>(size.x + 4), static_cast<int>(size.y + 4), 7,
                                      UiSkin::kTrack, UiSkin::kTrackBottom, UiSkin::kCardEdge, 1));
    SceneObject* fill = B::Element(parent, "LevelBar", {position, size});
    Image* bar = B::AddImage(*fill, UiSkin::Panel(static_cast<int>(size.x), static_cast<int>(size.y), 5,
                                                  UiSkin::kBarLight, UiSkin::kBarDeep, {0, 0, 0, 0}, 0));
    bar->fillMethod = Image::FillMethod::Horizontal;
    return bar;
}

// One game of the list: card, picture, loading overlay, wild preview, name, play button and
// level badge.
void BuildEntry(SceneObject& card, LobbyManager* lobby) {
    B::Box(card, kCardSize);
    B::AddImage(card, UiSkin::GamePanel(kCardSize, 18));
    const Vector2 pictureSize{kCardSize.x - 16, 138};
    SceneObject* picture = B::Element(&card, "Picture", {{0, 38}, pictureSize});
    Image* avatar = B::AddImage(*picture, UiSkin::Panel(92, 69, 10, UiSkin::Hex("#3A2A78"),
                                                        UiSkin::kCardBottom, UiSkin::kCardEdge, 2));
    SceneObject* overlay = B::Element(&card, "Overlay", {{0, 38}, pictureSize});
    Image* load = B::AddImage(*overlay, nullptr, {0.05f, 0.02f, 0.14f, 0.82f});
    load->fillMethod = Image::FillMethod::Vertical;

    SceneObject* preview = B::Element(&card, "Preview", {{58, 62}, {150, 150}});
    preview->localScale = {0.42f, 0.42f, 1};
    Image* previewImage = B::AddImage(*preview, nullptr);
    GifImage* gif = preview->AddComponent<GifImage>();
    gif->gifPath.clear();
    gif->loadResource = false;
    gif->timeWait = 0.12f;
    preview->SetActive(false);

    Text* title = B::Label(&card, "Title", {{0, -48}, {kCardSize.x - 20, 24}}, "",
                           {.size = 17, .color = UiSkin::kGold});
    Button* play = B::ColourButton(&card, "Play", {{0, -88}, {136, 38}}, UiSkin::kGo, "PLAY", {.size = 19});
    SceneObject* badge = B::Element(&card, "Unlock", {{0, -88}, {136, 38}});
    B::AddImage(*badge, UiSkin::ButtonFace(272, 76, UiSkin::kExit));
    B::Label(badge, "Text", {{0, 0}, {136, 38}}, "", {.size = 14, .color = UiSkin::kWhite});
    badge->SetActive(false);

    ItemGame* item = card.AddComponent<ItemGame>();
    item->gameAvatar = avatar;
    item->loadState = load;
    item->image = previewImage;
    item->play = play;
    item->unlock = badge;
    item->title = title;
    item->lobby = lobby;
}

void BuildTopBar(SceneObject* canvas, MenuManager* menu, Experience* level) {
    SceneObject* top = B::Element(canvas, "TopBar", {{0, 216}, {800, 48}});
    B::AddImage(*top, UiSkin::Panel(800, 48, 0, UiSkin::kBarTop, UiSkin::kBarBottom, UiSkin::kBorder, 2));
    if (SpritePtr logo = B::UiPicture("lobby/logo")) {
        SceneObject* o = B::Element(top, "Logo", {{-290, 0}, {150, 46}});
        B::AddImage(*o, logo)->preserveAspect = true;
    } else {
        B::Label(top, "Logo", {{-290, 0}, {190, 40}}, "<b>NINE LINES</b>",
                 {.size = 26, .color = UiSkin::kGold});
    }
    B::Label(top, "MoneyCaption", {{-40, 12}, {200, 14}}, "BALANCE", {.size = 11, .color = UiSkin::kCaption});
    menu->moneyLabel =
        B::Label(top, "Money", {{-40, -8}, {220, 26}}, "", {.size = 20, .color = UiSkin::kGold});
    B::Label(top, "LevelCaption", {{150, 12}, {60, 16}}, "LEVEL", {.size = 11, .color = UiSkin::kCaption});
    level->levelValue =
        B::Label(top, "LevelName", {{150, -8}, {60, 22}}, "1", {.size = 18, .color = UiSkin::kGold});
    level->levelProcess = LevelBar(top, {238, -2}, {96, 10});
    // Asks first: the prompt is built last, over everything, by the scene set-up.
    B::ColourButton(top, "Quit", {{378, 0}, {34, 34}}, UiSkin::kExit, "X", {.size = 16})
        ->AddListener([canvas] {
            if (QuitPrompt* prompt = QuitPrompt::Of(*canvas)) {
                prompt->Open();
            } else {
                Device::Quit();
            }
        });
}

void BuildGameList(SceneObject* canvas, LobbyManager* lobby) {
    SceneObject* games = B::Element(canvas, "Games", {{0, kListY}, {kListWidth, 262}});
    ScrollView* view = games->AddComponent<ScrollView>();
    view->movementType = ScrollView::MovementType::Unrestricted;
    SceneObject* list = B::Element(games, "List", {{0, 0}, {800, 262}});
    view->content = list;
    SceneObject* centre = B::Node(games, "Centre");

    SnapScroll* snap = games->AddComponent<SnapScroll>();
    snap->styleList = SnapScroll::StyleList::Horizontal;
    snap->spacing = kCardGap;
    snap->centerFrame = centre;

    AssetBundleController* content = AssetBundleController::Instance;
    const size_t count = content != nullptr ? content->bundleDatas.size() : 0;
    if (count == 0) {
        B::Label(games, "Empty", {{0, 0}, {600, 40}}, "NO GAMES TO SHOW",
                 {.size = 22, .color = UiSkin::kCaption});
        return;
    }
    // The list's pictures come from the interface bundle: "lobby/game-" and the bundle's name.
    for (BundleData& entry : content->bundleDatas) {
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
    snap->itemSpawn = items.front();
    snap->SpawnData(static_cast<int>(count));
    const float pitch = static_cast<float>(snap->ItemPitch());
    for (size_t i = 0; i < count; ++i) {
        items[i]->localPosition = {pitch * static_cast<float>(i), 0, 0};
        items[i]->localScale = {0.85f, 0.85f, 1};
        items[i]->GetComponent<ItemGame>()->dataIndex = static_cast<int>(i);
        snap->AddItem(items[i]);
    }
    // The selected game: the one the content manager has, in the middle from the start.
    const int selected = content->selectedAsset >= 0 && static_cast<size_t>(content->selectedAsset) < count
                             ? content->selectedAsset
                             : 0;
    list->localPosition.x = -pitch * static_cast<float>(selected);
}

void BuildRooms(SceneObject* canvas, LobbyManager* lobby) {
    SceneObject* rooms = B::Node(canvas, "Rooms", {0, -600, 0});
    RadialLayout* arc = rooms->AddComponent<RadialLayout>();
    arc->radius = 488;
    arc->minAngle = 104;
    arc->maxAngle = 76;
    const AssetBundleController* content = AssetBundleController::Instance;
    // Every room plays the game loaded now; without one there is nothing to open.
    const bool loaded = content != nullptr && content->bundle;
    const Color blue = UiSkin::kBlue;
    void (LobbyManager::*actions[])() = {&LobbyManager::LoadGame1, &LobbyManager::LoadGame2,
                                         &LobbyManager::LoadGame3};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Room" + std::to_string(i + 1);
        Button* room = B::ColourButton(rooms, name, {{0, 0}, {108, 30}}, blue,
                                       "ROOM " + std::to_string(i + 1), {.size = 14});
        room->AddListener(Bind(lobby, actions[i]));
        room->interactable = loaded;
    }
    arc->Apply();
}

void BuildMissions(SceneObject* canvas, MissionManager* manager) {
    const Vector2 size{780, 98};
    SceneObject* panel = B::Element(canvas, "Missions", {{0, -188}, size});
    B::AddImage(*panel, UiSkin::GamePanel(size, 14));
    B::Label(panel, "Caption", {{-320, 36}, {120, 16}}, "<b>MISSIONS</b>",
             {.size = 13, .color = UiSkin::kGold});

    SceneObject* pages = B::Element(panel, "Pages", {{0, -8}, {kMissionPage, 66}});
    ScrollView* view = pages->AddComponent<ScrollView>();
    view->vertical = false;
    view->movementType = ScrollView::MovementType::Unrestricted;
    const size_t count = manager->missions.size();
    const int pageCount = static_cast<int>((count + kMissionsPerPage - 1) / kMissionsPerPage);
    SceneObject* rows = B::Element(pages, "Rows", {{0, 0}, {kMissionPage, 66}});
    view->content = rows;

    MissionList* list = panel->AddComponent<MissionList>();
    list->missions = manager;
    for (size_t i = 0; i < count; ++i) {
        const float page = static_cast<float>(i / kMissionsPerPage);
        const float slot = static_cast<float>(i % kMissionsPerPage);
        const std::string name = "Mission" + std::to_string(i + 1);
        SceneObject* row = B::Element(rows, name, {{page * kMissionPage - 170 + slot * 340, 0}, {326, 58}});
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
        r.collect->Obj().SetActive(false);
        r.done =
            B::Label(row, "Done", {{108, 0}, {92, 32}}, "<b>DONE</b>", {.size = 14, .color = UiSkin::kGain});
        r.done->Obj().SetActive(false);
        list->rows.push_back(r);
    }
    ScrollSnapRect* paging = pages->AddComponent<ScrollSnapRect>();
    paging->pageCount = pageCount;
    paging->prevButton =
        B::ColourButton(panel, "Previous", {{-368, -8}, {24, 44}}, UiSkin::kBlue, "<", {.size = 16});
    paging->nextButton =
        B::ColourButton(panel, "Next", {{368, -8}, {24, 44}}, UiSkin::kBlue, ">", {.size = 16});
    manager->onChanged = Bind(list, &MissionList::Refresh);
}

SceneObject* BuildLoadingScreen(SceneObject* canvas) {
    SceneObject* load =
        B::Element(canvas, "Loading", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}});
    SceneObject* backdrop =
        B::Element(load, "Backdrop", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}});
    SpritePtr art = B::UiPicture("lobby/loading");
    B::AddImage(*backdrop, art ? art
                               : UiSkin::Panel(200, 120, 0, UiSkin::kBackdropTop, UiSkin::kBackdropBottom,
                                               {0, 0, 0, 0}, 0));
    // Child 1: the progress text the content manager's protocol writes.
    B::Label(load, "Progress", {{0, -70}, {600, 30}}, "DATA LOADING 0%",
             {.size = 20, .color = {0.9f, 0.9f, 1.0f, 1}});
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
    LogWindow* console = canvas->AddComponent<LogWindow>();
    console->window = window;
    console->text = text;
}

// The coin effects over the whole lobby: every rise of its balance rains coins into it.
LobbyCoinShower* BuildCoinShower(Scene& scene, MenuManager* menu) {
    SceneObject* root = B::Node(scene.Root(), "CoinEffects");
    LobbyCoinShower* shower = root->AddComponent<LobbyCoinShower>();
    shower->effects = BuildCoinEffects(*root);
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

}  // namespace

void BuildMenuScene(Scene& scene) {
    const MenuSettings& settings = MenuConfig();
    AddCamera(scene, UiSkin::Hex("#0B0620"));

    SceneObject* canvas = B::RootCanvas(scene);
    SceneObject* background =
        B::Element(canvas, "Background", {{0, 0}, {UiRect::kCanvasWidth, UiRect::kCanvasHeight}});
    SpritePtr art = B::UiPicture("lobby/background");
    B::AddImage(
        *background,
        art ? art : UiSkin::Panel(64, 64, 0, UiSkin::kBackdropTop, UiSkin::kBackdropBottom, {0, 0, 0, 0}, 0));

    MenuManager* menu = scene.CreateObject("MenuManager")->AddComponent<MenuManager>();
    menu->gameID = settings.gameID;
    Experience* level = scene.CreateObject("Experience")->AddComponent<Experience>();
    LobbyManager* lobby = scene.CreateObject("LobbyManager")->AddComponent<LobbyManager>();
    MissionManager* missions = scene.CreateObject("MissionManager")->AddComponent<MissionManager>();
    missions->missions = settings.missions;
    missions->payReward = Bind(menu, &MenuManager::PlusMoney);

    BuildTopBar(canvas, menu, level);
    BuildGameList(canvas, lobby);
    BuildRooms(canvas, lobby);
    BuildMissions(canvas, missions);
    LobbyCoinShower* shower = BuildCoinShower(scene, menu);
    TimedGifts* timedGifts = BuildLobbyGifts(scene, canvas, menu, shower);
    BuildConsole(canvas);
    AddLobbyStore(scene, canvas, menu, timedGifts);
    lobby->loadingScreen = BuildLoadingScreen(canvas);
    SettingsPanel::Build(*canvas, *canvas->Find("TopBar"), {{322, 0}, {72, 30}});
    QuitPrompt::Build(*canvas);

    AudioSource* music = B::Sound(B::Node(canvas, "Sounds"), "Music", B::UiSound("lobby-music"), true);
    music->music = true;
    music->playOnEnable = true;
    DrawOrder::Stack(*canvas, DrawOrder::LobbyPopups());

    // Rewards paid while the lobby is open go into the lobby's balance.
    level->payReward = Bind(menu, &MenuManager::PlusMoney);
}

void RegisterMenuScene(Engine& engine) {
    engine.RegisterScene(kMenuSceneName, BuildMenuScene);
}

void AddLobbyWay(const GameSceneParts& parts) {
    SlotMachine& machine = parts.machine;
    LobbyDoor* door = parts.scene.CreateObject("LobbyDoor")->AddComponent<LobbyDoor>();
    door->machine = &machine;
    // The way out of the game waits for a rolling spin as the way to the lobby does.
    parts.scene.CreateObject("QuitGuard")->AddComponent<QuitGuard>()->machine = &machine;
    // Every evaluated spin of any game counts towards the missions.
    std::function<void(const SpinRecord&)> previous = machine.onEvaluated;
    machine.onEvaluated = [previous](const SpinRecord& record) {
        if (previous) {
            previous(record);
        }
        MissionManager::CountSpin();
    };
    const Vector2 size{34, 34};
    Button* button = nullptr;
    if (SpritePtr face = B::UiPicture("buttons/lobby")) {
        SceneObject* o = B::Element(&parts.controls, "Lobby", {{340, 216}, size});
        B::AddImage(*o, face);
        button = o->AddComponent<Button>();
    } else {
        button = B::ColourButton(&parts.controls, "Lobby", {{340, 216}, size}, UiSkin::kViolet, "\u2261",
                                 {.size = 20});
    }
    button->AddListener(Bind(door, &LobbyDoor::Open));
    BuildConsole(&parts.canvas);
}

}  // namespace nl
