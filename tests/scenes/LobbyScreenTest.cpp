// The lobby as a player sees it: its games loading and ready, the selected one enlarged, the
// framing on three window shapes, and the way from a game to the lobby and into another game
// with one balance throughout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "content/PayTable.h"
#include "lobby/ItemGame.h"
#include "lobby/LobbyManager.h"
#include "lobby/SnapScroll.h"
#include "model/BalanceStore.h"
#include "platform/base/Format.h"
#include "platform/ui/Text.h"
#include "progress/DailyReward.h"
#include "progress/MenuManager.h"
#include "progress/MissionManager.h"
#include "scenes/MenuScene.h"
#include "scenes/QuitPrompt.h"
#include "scenes/StorePrompt.h"

namespace nl {
namespace {

// A game whose normal symbols are drawn in `colours`, so a screenshot tells the games apart.
// Its wild pictures are square, or with `wildHeight` other than 128 that high and a third as
// wide, lit to their edges.
std::vector<uint8_t> ColouredGame(const std::string& folder, const std::vector<const char*>& colours,
                                  int wildHeight = 128) {
    test::GameBundleBuilder game(folder + "/");
    std::string data;
    for (size_t i = 0; i < colours.size(); ++i) {
        const std::string name = "a" + std::to_string(i + 1);
        game.Raw(folder + "/avatar/" + name + ".png",
                 test::Png(UiSkin::ButtonFace(128, 128, UiSkin::Hex(colours[i]))));
        data += name + "\n";
    }
    const bool square = wildHeight == 128;
    const int wildWidth = square ? 128 : wildHeight / 3;
    game.Raw(folder + "/wild.png",
             test::Png(UiSkin::Panel(wildWidth, wildHeight, 30, UiSkin::Hex("#FFFFFF"),
                                     UiSkin::Hex(colours[0]), UiSkin::Hex("#000000"), 8)));
    for (int i = 1; i <= 3; ++i) {
        const Color lit = UiSkin::Hex(i == 2 ? "#FFFFFF" : colours[0]);
        game.Raw(folder + "/wild-" + std::to_string(i) + ".png",
                 test::Png(square ? UiSkin::Glow(128, 128, lit)
                                  : UiSkin::Panel(wildWidth, wildHeight, 0, lit, lit, {0, 0, 0, 0}, 0)));
    }
    game.Raw(folder + "/scatter.png", test::Png(UiSkin::Glow(128, 128, UiSkin::Hex("#E040FB"))));
    game.Raw(folder + "/bonus.png", test::Png(UiSkin::Glow(128, 128, UiSkin::Hex("#00E5FF"))));
    game.Raw(folder + "/background/background-1.png",
             test::Png(UiSkin::Panel(400, 240, 0, UiSkin::Hex(colours[1]), UiSkin::Hex("#101010"),
                                     {0, 0, 0, 0}, 0)));
    game.Sound("sounds/a1.wav");
    game.Data(data + "WILD-3\nSCATTER\nBONUS\n");
    return game.Build();
}

// The blues of the second game; the first game's symbols include this red.
const std::vector<const char*> kGemColours = {"#1E3AFF", "#2F5BFF", "#3F7BFF",
                                              "#1A2FD0", "#4A4BFF", "#2A60E0"};
const std::vector<const char*> kSpaceColours = {"#20C040", "#30D060", "#40B030",
                                                "#18A050", "#50E070", "#28C028"};
const test::Rgb kFruitRed{0xE8, 0x41, 0x3C};

class LobbyScreenTest : public test::GameContentFixture {
protected:
    void SetUp() override {
        GameContentFixture::SetUp();
        const std::string folder = dir_ / "content";
        test::WriteFile(folder + "/data4.txt",
                        R"({"Items":[{"Name":"fruits","LevelRequire":0},{"Name":"gems","LevelRequire":3},)"
                        R"({"Name":"space","LevelRequire":6}]})");
        test::WriteFile(folder + "/Android/gems", ColouredGame("gems", kGemColours));
        // The interface bundle with a bright lobby picture per game.
        std::ifstream font(FontCache::kDefaultFontFile, std::ios::binary);
        const std::vector<uint8_t> fontBytes((std::istreambuf_iterator<char>(font)),
                                             std::istreambuf_iterator<char>());
        test::ZipBuilder ui;
        ui.Add("ui/coin-1.png", test::TinyPng()).Add("ui/fonts/dejavusans.ttf", fontBytes);
        const char* pictures[][2] = {{"fruits", "#FFB13B"}, {"gems", "#4DE3FF"}, {"space", "#7CFF6B"}};
        for (const auto& [name, colour] : pictures) {
            ui.Add(std::string("ui/lobby/game-") + name + ".png",
                   test::Png(UiSkin::Panel(320, 240, 12, UiSkin::Hex(colour), UiSkin::Hex("#FFFFFF"),
                                           UiSkin::Hex("#000000"), 4)));
        }
        test::WriteFile(folder + "/Android/ui", ui.Build());
        test::WriteFile(folder + "/Android/space", ColouredGame("space", kSpaceColours));
    }
    void TearDown() override {
        MenuConfig() = {};
        GameContentFixture::TearDown();
    }

    // The first game, with the lobby registered as the program registers it. Today's daily
    // reward is collected already, so the lobby opens on its game list.
    void OpenGameWithLobby() {
        const int64_t today = DailyReward::DayNumber(Device::NowUtc());
        Prefs::SetInt(DailyReward::kDayKey, 1);
        Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(today));
        OpenGame();
        RegisterMenuScene(*engine);
    }

    std::string SceneName() const { return engine->ActiveScene() ? engine->ActiveScene()->Name() : ""; }

    // The back key, as a player presses it.
    void PressEscape() {
        Input::Instance().KeyDown(Input::Key::Escape);
        Input::Instance().KeyUp(Input::Key::Escape);
    }

    // In the lobby, its entries filled.
    bool InLobby() const {
        const Scene* s = engine->ActiveScene();
        if (!s || s->Name() != "Menu" || !MenuManager::Instance) {
            return false;
        }
        const std::vector<ItemGame*> entries = Entries();
        return !entries.empty() && !entries.back()->NameAsset().empty();
    }

    std::vector<ItemGame*> Entries() const {
        return engine->ActiveScene()->Find("Canvas")->GetComponentsInChildren<ItemGame>(true);
    }

    bool AllReady() const {
        for (ItemGame* item : Entries()) {
            if (!item->Bundle() || !item->play->interactable) {
                return false;
            }
        }
        return true;
    }

    // The balance the lobby shows, and the one stored.
    std::string ShownBalance() const { return MenuManager::Instance->moneyLabel->PlainText(); }
    static std::string StoredBalance() { return Format::Grouped(BalanceStore::Stored()); }

    void Spin() {
        ASSERT_TRUE(
            RunUntil([] { return SlotMachine::Instance && SlotMachine::Instance->hud.butSpin->Accepts(); }));
        ASSERT_TRUE(Input::Instance().Click("Spin"));
        ASSERT_TRUE(RunUntil([] { return SlotMachine::Instance && !SlotMachine::Instance->IsSpinning(); }));
    }

    // The mean brightness of a box of a picture.
    static double Brightness(const Picture& p, test::PixelBox box) {
        double sum = 0;
        int n = 0;
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) {
                const test::Rgb c = test::At(p, x, y);
                sum += c.r + c.g + c.b;
                ++n;
            }
        }
        return n > 0 ? sum / n : 0;
    }
};

TEST_F(LobbyScreenTest, TheGamesLoadShowTheirPreviewsWhenReadyAndTheSelectedOneIsEnlarged) {
    OpenGameWithLobby();
    PressEscape();
    ASSERT_TRUE(RunUntil([this] { return InLobby(); }));
    std::vector<ItemGame*> entries = Entries();
    ASSERT_EQ(entries.size(), 3u);  // one entry per game of the list, in list order
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i]->NameAsset(), std::vector<std::string>({"fruits", "gems", "space"})[i]);
    }

    // Loading: the overlays cover the part still to load (held there for the picture).
    const float progress[] = {0.25f, 0.5f, 0.75f};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i]->StopAllRoutines();
        entries[i]->OnProgress(progress[i]);
        EXPECT_FALSE(entries[i]->play->interactable);
    }
    RunSeconds(0.1);
    const Picture loading = Shot("lobby_loading");
    const test::PixelBox picture = BoxOf("Canvas/Games/List/ItemGame0/Picture");

    for (ItemGame* item : entries) {
        item->LoadBundle();
    }
    ASSERT_TRUE(RunUntil([this] { return AllReady(); }));
    RunSeconds(1.0);
    const Picture ready = Shot("lobby_ready");
    // The first game's picture (left half, clear of the preview): its lower three quarters
    // were darkened by the overlay, its top fifth was not.
    const test::PixelBox now = BoxOf("Canvas/Games/List/ItemGame0/Picture");
    auto top = [](test::PixelBox b) { return test::PixelBox{b.x + 4, b.y + 4, b.w / 2, b.h / 5}; };
    auto bottom = [](test::PixelBox b) {
        return test::PixelBox{b.x + 4, b.y + b.h / 2, b.w / 2, b.h / 2 - 4};
    };
    EXPECT_NEAR(Brightness(loading, top(picture)), Brightness(ready, top(now)), 30);
    EXPECT_LT(Brightness(loading, bottom(picture)), Brightness(ready, bottom(now)) * 0.6);
    for (ItemGame* item : entries) {
        SCOPED_TRACE(item->NameAsset());
        EXPECT_TRUE(item->play->Accepts());
        EXPECT_TRUE(item->image->Obj().ActiveSelf());  // the wild preview plays
        EXPECT_EQ(item->image->Obj().GetComponent<UiRect>()->size, (Vector2{150, 150}));
        // Each entry shows its own game: its first wild is in its colour.
        EXPECT_EQ(item->Bundle()->AssetNames().front().rfind(item->NameAsset() + "/", 0), 0u);
    }
    const test::PixelBox preview = BoxOf("Canvas/Games/List/ItemGame0/Preview");
    EXPECT_TRUE(
        test::AnyPixel(ready, preview, test::DifferentFrom(test::At(loading, preview.x, preview.y), 40)));

    // The selected entry, in the middle, is larger than its neighbours; after a swipe the
    // list settles on the next one and enlarges that.
    SnapScroll* snap = engine->ActiveScene()->Find("Canvas/Games")->GetComponent<SnapScroll>();
    EXPECT_EQ(snap->Selected, 0);
    EXPECT_GT(BoxOf("Canvas/Games/List/ItemGame0").w, BoxOf("Canvas/Games/List/ItemGame1").w * 1.1);
    engine->ActiveScene()->Find("Canvas/Games/List")->localPosition.x -= 200;
    RunSeconds(3);
    EXPECT_EQ(snap->Selected, 1);
    const Picture selected = Shot("lobby_selected");
    const test::PixelBox middle = BoxOf("Canvas/Games/List/ItemGame1");
    EXPECT_NEAR(middle.x + middle.w / 2, renderer->Width() / 2, 4);
    EXPECT_GT(middle.w, BoxOf("Canvas/Games/List/ItemGame0").w * 1.1);
    EXPECT_GT(middle.w, BoxOf("Canvas/Games/List/ItemGame2").w * 1.1);
    (void)selected;
}

TEST_F(LobbyScreenTest, TheLobbyAndTheGameKeepTheirFramingOnEveryWindowShape) {
    struct Size {
        int w;
        int h;
    };
    for (const Size size : {Size{1280, 768}, Size{1920, 1080}, Size{720, 1280}}) {
        const std::string tag = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(tag);
        renderer = std::make_unique<HeadlessRenderer>(size.w, size.h);
        std::string error;
        ASSERT_TRUE(renderer->Fonts().LoadFile(FontCache::kDefaultFontFile, &error)) << error;
        fontBundle_ = nullptr;
        OpenGameWithLobby();
        // A window wider than 5:3 or taller than 9:16 frames its canvas with bars; a window
        // taller than wide shows the portrait canvas.
        const CanvasViewport viewport = renderer->Viewport();
        EXPECT_EQ(viewport.Portrait(), size.h > size.w);
        EXPECT_NEAR(static_cast<float>(viewport.width) / static_cast<float>(viewport.height),
                    viewport.canvas.x / viewport.canvas.y, 0.01f);
        const Picture game = Shot("framing_game_" + tag);
        PressEscape();
        ASSERT_TRUE(RunUntil([this] { return InLobby(); }));
        RunSeconds(0.5);
        const Picture lobby = Shot("framing_lobby_" + tag);

        // Letterboxed: bars outside the reference area, the screen's edges drawn inside it.
        const test::Rgb bar{0, 0, 0};
        if (viewport.y > 0) {
            EXPECT_TRUE(test::AllPixels(lobby, {0, 0, size.w, viewport.y},
                                        [&](test::Rgb c) { return test::Near(c, bar, 2); }));
        }
        if (viewport.x > 0) {
            EXPECT_TRUE(test::AllPixels(lobby, {0, 0, viewport.x, size.h},
                                        [&](test::Rgb c) { return test::Near(c, bar, 2); }));
        }
        for (const Picture* shot : {&game, &lobby}) {
            EXPECT_FALSE(test::Near(test::At(*shot, viewport.x + 4, viewport.y + 4), bar, 8));
            EXPECT_FALSE(test::Near(
                test::At(*shot, viewport.x + viewport.width - 5, viewport.y + viewport.height - 5), bar, 8));
        }
        // Nothing cut off: every part a player uses lies inside the window.
        for (const char* path : {"Canvas/TopBar", "Canvas/TopBar/Quit", "Canvas/Games", "Canvas/Missions",
                                 "Canvas/Rooms/Room1", "Canvas/Rooms/Room3", "Canvas/Missions/Next"}) {
            const test::PixelBox b = BoxOf(path);
            EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= size.w && b.y + b.h <= size.h) << path;
        }
    }
}

// On a phone held upright the lobby shows its portrait layout: the canvas fills the window,
// every control is whole, in the window, at least 44 pixels tall and clear of the others; the
// middle card is the largest. Turned back to landscape, every box is where it was.
TEST_F(LobbyScreenTest, APortraitWindowShowsThePortraitLobbyAndTurnsBack) {
    OpenGameWithLobby();
    PressEscape();
    ASSERT_TRUE(RunUntil([this] { return InLobby(); }));
    RunSeconds(0.5);
    Shot("portrait_lobby_before_1280x768");
    // The cards glide and grow on their own; the list holding them is placed by the layout.
    const SceneObject* cards = engine->ActiveScene()->Find("Canvas/Games/List");
    const auto landscape = LayoutNow(cards);
    for (const auto& [width, height] : {std::pair{390, 844}, std::pair{720, 1280}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        UseScreen(width, height);
        RunSeconds(0.5);
        const CanvasViewport v = renderer->Viewport();
        ASSERT_TRUE(v.Portrait());
        EXPECT_GE(v.width * v.height, width * height * 97 / 100);
        Shot("portrait_lobby_" + size);
        const std::vector<std::string> wrong = OutOfReachControls("Canvas", 44);
        EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
        const std::vector<std::string> found = OverlappingControls();
        EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
        for (const char* path : {"Canvas/TopBar", "Canvas/Games", "Canvas/Missions", "Canvas/TopPlayers"}) {
            const test::PixelBox b = BoxOf(path);
            EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= width && b.y + b.h <= height) << path;
        }
        const test::PixelBox middle = BoxOf("Canvas/Games/List/ItemGame0");
        EXPECT_GE(middle.w, width / 2);
        // A mission's COLLECT, shown once it is done, as tall as the other buttons.
        EXPECT_GE(BoxOf("Canvas/Missions/Pages/Rows/Mission1/Collect").h, 44);
    }
    UseScreen(1280, 768);
    RunSeconds(0.5);
    EXPECT_EQ(LayoutNow(cards), landscape);
}

TEST_F(LobbyScreenTest, FromAGameToTheLobbyIntoTheSecondGameAndBackTheBalanceIsTheStoredOne) {
    OpenGameWithLobby();
    EXPECT_EQ(PayTable::Instance->curPath, "fruits/");
    Spin();
    // A spin still rolling when the player leaves is settled first: the lobby opens after it.
    ASSERT_TRUE(RunUntil([] { return SlotMachine::Instance->hud.butSpin->Accepts(); }));
    ASSERT_TRUE(Input::Instance().Click("Spin"));
    ASSERT_TRUE(Input::Instance().Click("Lobby"));
    RunSeconds(0.3);
    EXPECT_EQ(SceneName(), "Game");
    ASSERT_TRUE(RunUntil([this] { return InLobby(); }));
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 2);
    EXPECT_EQ(MissionManager::Spins(), 2);
    EXPECT_EQ(ShownBalance(), StoredBalance());

    // The second game of the list: loaded by its entry into the cache, entered from there.
    ASSERT_TRUE(RunUntil([this] { return AllReady(); }));
    EXPECT_TRUE(BundleCache::Instance().Contains({"gems", AssetBundleController::ContentVersion(), ""}));
    ASSERT_TRUE(Input::Instance().Click("ItemGame1/Play"));
    ASSERT_TRUE(Input::Instance().Click("ItemGame1/Play") || SceneComponent<LobbyManager>()->IsEntering());
    ASSERT_TRUE(RunUntil([this] { return InGame(); }));
    RunSeconds(0.5);
    EXPECT_EQ(PayTable::Instance->curPath, "gems/");
    EXPECT_EQ(Format::Grouped(SlotMachine::Instance->Money()), StoredBalance());
    for (int i = 0; i < 3; ++i) {
        Spin();
    }
    // Free spins won meanwhile play out on their own first (how the draws fall depends on when
    // the downloads finished).
    ASSERT_TRUE(RunUntil([] {
        const SlotMachine* m = SlotMachine::Instance;
        return m->totalFreeSpins <= 0 && !m->IsSpinning() && m->hud.butSpin->Accepts();
    }));
    const Coins afterSpins = SlotMachine::Instance->Money();
    const int spins = MissionManager::Spins();
    EXPECT_GE(spins, 5);
    const Picture shot = Shot("lobby_second_game");
    const test::PixelBox reels = BoxOf("Canvas/ReelBack");
    EXPECT_TRUE(test::AnyPixel(shot, reels, [](test::Rgb c) { return c.b > 180 && c.r < 110 && c.g < 150; }));
    EXPECT_FALSE(test::AnyPixel(shot, reels, [](test::Rgb c) { return test::Near(c, kFruitRed, 12); }));

    PressEscape();
    ASSERT_TRUE(RunUntil([this] { return InLobby(); }));
    EXPECT_EQ(MenuManager::Instance->Money(), afterSpins);
    EXPECT_EQ(ShownBalance(), StoredBalance());
    EXPECT_EQ(MissionManager::Spins(), spins);
    // The lobby's payment reaches the game: back into the game it is the same amount.
    MenuManager::Instance->PlusMoney(1000_coins);
    EXPECT_EQ(ShownBalance(), StoredBalance());
    ASSERT_TRUE(RunUntil([this] { return AllReady(); }));
    ASSERT_TRUE(Input::Instance().Click("ItemGame1/Play"));
    ASSERT_TRUE(RunUntil([this] { return InGame(); }));
    EXPECT_EQ(SlotMachine::Instance->Money(), afterSpins + 1000_coins);
}

// Every button the lobby built that a player can see and press: no two overlap, on the game
// list and with the store open.
TEST_F(LobbyScreenTest, NoTwoVisibleControlsOverlap) {
    OpenGameWithLobby();
    PressEscape();
    ASSERT_TRUE(RunUntil([this] { return InLobby() && AllReady(); }));
    RunSeconds(1);
    std::vector<std::string> found = OverlappingControls();
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
    ASSERT_TRUE(Input::Instance().Click("StoreBar/Store"));
    RunSeconds(1);
    found = OverlappingControls(3);
    EXPECT_TRUE(found.empty()) << "with the store open: " << ::testing::PrintToString(found);
}

// The back key in the lobby closes the open store and nothing else; with nothing open it asks
// whether to quit, as the lobby's X does.
// The key arrives as the program's event pump delivers it: inside a frame's input phase, so
// every component that reads the frame's keys sees it too.
TEST_F(LobbyScreenTest, EscapeInTheLobbyClosesTheOpenStoreAndAsksBeforeQuittingWithNothingOpen) {
    OpenGameWithLobby();
    PressEscape();
    ASSERT_TRUE(RunUntil([this] { return InLobby(); }));
    bool press = false;
    engine->AddHook(Engine::Hook::Input, [&press] {
        if (press) {
            press = false;
            Input::Instance().KeyDown(Input::Key::Escape);
            Input::Instance().KeyUp(Input::Key::Escape);
        }
    });
    ASSERT_TRUE(Input::Instance().Click("StoreBar/Store"));
    const auto* store = engine->ActiveScene()->Find("Canvas/StorePanel")->GetComponent<StorePrompt>();
    ASSERT_TRUE(RunUntil([store] { return store->IsShown(); }));
    RunSeconds(1);

    press = true;
    RunSeconds(1);
    EXPECT_FALSE(engine->QuitRequested());
    EXPECT_FALSE(store->IsShown());
    EXPECT_FALSE(store->Obj().ActiveSelf());
    EXPECT_EQ(SceneName(), "Menu");

    // With nothing open it asks first; the key again (or STAY) keeps the game, and so does the
    // lobby's X until QUIT is pressed.
    QuitPrompt* prompt = QuitPrompt::Of(*engine->ActiveScene()->Root());
    ASSERT_NE(prompt, nullptr);
    press = true;
    RunSeconds(0.2);
    EXPECT_TRUE(prompt->IsOpen());
    press = true;
    RunSeconds(0.2);
    EXPECT_FALSE(prompt->IsOpen());
    ASSERT_TRUE(Input::Instance().Click("TopBar/Quit"));
    RunSeconds(0.2);
    EXPECT_TRUE(prompt->IsOpen());
    ASSERT_TRUE(Input::Instance().Click("Stay"));
    RunSeconds(0.2);
    EXPECT_FALSE(prompt->IsOpen());
    EXPECT_FALSE(engine->QuitRequested());
    ASSERT_TRUE(Input::Instance().Click("TopBar/Quit"));
    RunSeconds(0.2);
    ASSERT_TRUE(Input::Instance().Click("ConfirmQuit"));
    RunSeconds(0.2);
    EXPECT_TRUE(engine->QuitRequested());
}

// A game whose wild picture is tall has the tall preview, drawn inside its card: nothing of it
// shows above the card.
TEST_F(LobbyScreenTest, ATallPreviewIsDrawnInsideItsCard) {
    test::WriteFile(dir_ / "content/Android/space", ColouredGame("space", kSpaceColours, 510));
    OpenGameWithLobby();
    AssetBundleController::Instance->selectedAsset = 2;  // the lobby opens on the space game
    PressEscape();
    ASSERT_TRUE(RunUntil([this] { return InLobby() && AllReady(); }));
    RunSeconds(1.5);
    ItemGame* space = Entries()[2];
    ASSERT_EQ(space->NameAsset(), "space");
    ASSERT_TRUE(space->image->Obj().ActiveInHierarchy());
    EXPECT_EQ(space->image->Obj().GetComponent<UiRect>()->size, ItemGame::PreviewSize(510));

    const Picture shot = Shot("lobby_tall_preview");
    const test::PixelBox card = BoxOf("Canvas/Games/List/ItemGame2");
    const test::PixelBox preview = BoxOf("Canvas/Games/List/ItemGame2/Preview");
    EXPECT_GE(preview.y, card.y);
    EXPECT_LE(preview.y + preview.h, card.y + card.h);
    EXPECT_GE(preview.x, card.x);
    EXPECT_LE(preview.x + preview.w, card.x + card.w);
    EXPECT_GT(preview.h, preview.w * 2) << "still the tall shape";
    // The space game's wilds are green; the lobby around its cards is dark purple.
    auto green = [](test::Rgb c) { return c.g > c.r + 60 && c.g > c.b + 60; };
    EXPECT_TRUE(test::AnyPixel(shot, preview, green)) << "the preview is drawn";
    // Above the card, under the top bar, only the lobby's background.
    EXPECT_FALSE(test::AnyPixel(shot, {preview.x, card.y - 18, preview.w, 14}, green));
}

}  // namespace
}  // namespace nl
