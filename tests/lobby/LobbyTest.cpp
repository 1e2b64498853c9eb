// The lobby's components on the virtual clock: the fixed buttons, an entry's ready signal and
// preview rule, the snapping list, the screen fitting arithmetic and the small components.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/BadBundles.h"
#include "content/BundleFixture.h"
#include "content/GameBundleCheck.h"
#include "lobby/ItemGame.h"
#include "lobby/LobbyManager.h"
#include "lobby/RadialLayout.h"
#include "lobby/ResetFraming.h"
#include "lobby/ScrollSnapRect.h"
#include "lobby/SnapScroll.h"
#include "platform/assets/BundleCache.h"
#include "platform/base/Picture.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/net/TestHttpServer.h"
#include "platform/net/WebClient.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

// Each test builds the objects it needs in an empty scene called Menu, drives one component by
// direct calls or engine steps, and checks its public state. Input, the bundle cache and the
// content manager are reached through process-wide instances, so the fixture sets them up before a
// test and resets them after it. Entry tests call MakeContent, then MakeEntry, then UpdateData,
// which ties the entry to a game by its index; only then do progress values or clicks mean
// anything. List tests get a wired list from MakeList and let engine steps select, scale and move
// its items.
class LobbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Instance().Reset();
        Input::Instance().SetScreen(800, 480, 800, 480);
        // The cache lives in the test's own folder, so a bundle cached by one test cannot answer a
        // download in another.
        BundleCache::Instance().SetFolder(dir / "cache");
        // The game scenes hold one object each; they exist so that a load by name has somewhere to
        // arrive.
        for (const char* name : {"Game", "Game2", "Game3"}) {
            engine.RegisterScene(name, [](Scene& s) { s.CreateObject("Machine"); });
        }
        engine.RegisterScene("Menu", [](Scene&) {});
        // Object() and several tests dereference the active scene without a check, so a scene has
        // to be loaded before the test body runs.
        ASSERT_TRUE(engine.LoadSceneNow("Menu"));
    }
    void TearDown() override {
        Input::Instance().Reset();
        // The instance is a static pointer to a component in this fixture's engine. The engine
        // goes away with the fixture, so the pointer is cleared here and the next test starts
        // without a manager.
        AssetBundleController::Instance = nullptr;
        BundleCache::Instance().SetFolder("");
    }

    // A content manager that never runs its start-up check (created, never active), with the
    // games "fruits" and "gems" and, as its loaded game bundle, one wild picture `wildHeight` high.
    AssetBundleController* MakeContent(int wildHeight = 64) {
        SceneObject* holder = Object("Content");
        // The holder is switched off before the component is added; in the other order the manager
        // would be created on an active object and its start-up check could run.
        holder->SetActive(false);
        engine.BeginBuild();
        AssetBundleController* content = holder->AddComponent<AssetBundleController>();
        engine.EndBuild();
        // Even on an inactive object the manager is registered by the end of the build. Callers
        // that ignore the returned pointer depend on this, since they never hand a manager to the
        // entry.
        EXPECT_EQ(AssetBundleController::Instance, content);
        content->bundleDatas.resize(2);
        content->bundleDatas[0].Name = "fruits";
        content->bundleDatas[1].Name = "gems";
        content->bundleDatas[1].LevelRequire = 7;
        // The bundle is zipped in memory, so no download is involved. The picture stands under the
        // folder of game 0, "fruits", and its height is what decides the preview's shape.
        content->bundle = ContentBundle::Open(
            test::ZipBuilder().Add("fruits/wild-1.png", Picture(40, wildHeight).EncodePng()).Build());
        EXPECT_NE(content->bundle, nullptr);
        return content;
    }

    std::string SceneName() const { return engine.ActiveScene() ? engine.ActiveScene()->Name() : ""; }

    SceneObject* Object(const std::string& name, Vector2 position = {}, Vector2 size = {100, 100}) {
        SceneObject* o = engine.ActiveScene()->CreateObject(name);
        o->localPosition = {position.x, position.y, 0};
        o->AddComponent<UiRect>()->size = size;
        return o;
    }

    // Members are destroyed in reverse order, so the engine goes first, while the folder it may
    // still be using exists. Keep dir declared above engine.
    test::TempDir dir;
    Engine engine;
};

TEST_F(LobbyTest, TheThreeButtonsOpenGame2Game3AndGameInThatOrder) {
    struct Case {
        void (LobbyManager::*button)();
        const char* opens;
    };
    const Case cases[] = {{&LobbyManager::LoadGame1, "Game2"},
                          {&LobbyManager::LoadGame2, "Game3"},
                          {&LobbyManager::LoadGame3, "Game"}};
    for (const Case& c : cases) {
        // The previous case ended in a game scene. Going back to Menu and making a new
        // LobbyManager gives each case a manager that is not already leaving.
        ASSERT_TRUE(engine.LoadSceneNow("Menu"));
        LobbyManager* lobby = engine.ActiveScene()->CreateObject("Lobby")->AddComponent<LobbyManager>();
        (lobby->*c.button)();
        (lobby->*c.button)();  // a second press while leaving changes nothing
        // The scene changes during a step and not inside the button call, so the name is read only
        // after one.
        engine.Step(1);
        EXPECT_EQ(SceneName(), c.opens);
    }
}

// An entry with every part, as the lobby builds it (the preview without frames).
struct Entry {
    // These are borrowed pointers to components in the card's object tree; an Entry owns nothing.
    ItemGame* item;
    Button* play;
    Image* overlay;
    Image* preview;
};

Entry MakeEntry(SceneObject* card) {
    Entry e{};
    e.item = card->AddComponent<ItemGame>();
    SceneObject* play = card->CreateChild("Play");
    play->AddComponent<UiRect>();
    e.play = play->AddComponent<Button>();
    // Play starts disabled, and the preview below starts hidden, so a test that finds them on
    // knows that the item itself switched them.
    e.play->interactable = false;
    SceneObject* overlay = card->CreateChild("Overlay");
    overlay->AddComponent<UiRect>();
    e.overlay = overlay->AddComponent<Image>();
    e.overlay->fillMethod = Image::FillMethod::Vertical;
    SceneObject* preview = card->CreateChild("Preview");
    preview->AddComponent<UiRect>();
    e.preview = preview->AddComponent<Image>();
    preview->SetActive(false);
    // The item finds its parts through these fields alone, so they must be set before the first
    // UpdateData or OnProgress.
    e.item->play = e.play;
    e.item->loadState = e.overlay;
    e.item->image = e.preview;
    return e;
}

TEST_F(LobbyTest, OnlyTheReadySignalEnablesPlayAndTheOverlayShowsWhatIsLeft) {
    struct Case {
        float progress;
        float fill;
        bool playable;
    };
    // The overlay shows 1 - progress, held at 0: 0.25 leaves 0.75, and 1.1 leaves 0, not -0.1. A
    // progress of 1.0 is a finished transfer that is still not playable; 1.1 is the separate ready
    // signal. The rows run on one entry, so the ready row has to stay last.
    const Case cases[] = {
        {0.0f, 1.0f, false}, {0.25f, 0.75f, false}, {1.0f, 0.0f, false}, {1.1f, 0.0f, true}};
    MakeContent();
    Entry e = MakeEntry(Object("Card"));
    e.item->UpdateData(0);
    for (const Case& c : cases) {
        e.item->OnProgress(c.progress);
        EXPECT_FLOAT_EQ(e.overlay->fillAmount, c.fill) << c.progress;
        EXPECT_EQ(e.play->interactable, c.playable) << c.progress;
        EXPECT_EQ(e.preview->Obj().ActiveSelf(), c.playable) << c.progress;
    }
}

TEST_F(LobbyTest, AnEntryWhoseGameCannotBePlayedSaysWhyAndNeverBecomesPlayable) {
    AssetBundleController* content = MakeContent();
    // The entry loads from Url followed by "Android/" and the game's name, which is why the loop
    // below writes its bytes to Android/fruits in this folder.
    content->Url = "file://" + dir.Path() + "/";
    Entry e = MakeEntry(Object("Card"));
    SceneObject* badge = e.item->GetObject()->CreateChild("Badge");
    Text* badgeText = badge->CreateChild("Label")->AddComponent<Text>();
    e.item->unlock = badge;
    std::vector<test::BadBundle> cases = test::BadBundles();
    // The playable game comes last on purpose: the same entry has just been refused, so it must
    // also drop its problem, hide the badge and bring Play back.
    cases.push_back(
        {"a playable game", test::GameBundleBuilder::Standard().Build(), GameBundleCheck::Reason::None, ""});
    for (const test::BadBundle& bad : cases) {
        SCOPED_TRACE(bad.what);
        // The cases share one file name, so without this a bundle cached by an earlier case could
        // be used in place of the new bytes.
        BundleCache::Instance().Clear();
        std::filesystem::create_directories(dir / "Android");
        // The stream is a temporary, closed at the end of the statement, so the bytes are on file
        // before UpdateData asks for them.
        std::ofstream(dir / "Android/fruits", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.bytes.data()),
                   static_cast<std::streamsize>(bad.bytes.size()));
        testing::internal::CaptureStderr();
        e.item->UpdateData(0);
        // Waits for either answer, a problem or an enabled Play, for at most 600 steps. An answer
        // left over from the previous case would end the loop before its first step, so this also
        // relies on UpdateData having cleared it.
        for (int i = 0; i < 600 && e.item->Problem().empty() && !e.play->interactable; ++i) {
            engine.Step(1);
        }
        testing::internal::GetCapturedStderr();
        const std::string expected = GameBundleCheck::ReasonText(bad.reason);
        EXPECT_EQ(e.item->Problem(), expected);
        // One value drives these checks: an empty reason text means playable, with Play shown and
        // the badge hidden, and a text means the reverse.
        EXPECT_EQ(e.play->interactable, expected.empty());
        EXPECT_EQ(e.play->Obj().ActiveSelf(), expected.empty());
        EXPECT_EQ(badge->ActiveSelf(), !expected.empty());
        if (!expected.empty()) {
            EXPECT_EQ(badgeText->text, expected);
        }
    }
}

TEST_F(LobbyTest, AStalledDownloadSaysSoOnItsEntryAndRetryLoadsIt) {
    const std::vector<uint8_t> game = test::GameBundleBuilder::Standard().Build();
    // Written by the test and read by the handler on a server thread, hence atomic. It and the
    // game bytes are captured by reference, so both are declared before the server.
    std::atomic<bool> released{false};
    test::TestHttpServer server;
    server.server().Get("/Android/fruits", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            game.size(), "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
                // The full length is announced but the first call sends just 16 bytes. The
                // provider is then called again with the offset reached, 16, and waits there, so
                // the client sees a transfer that began and went quiet.
                if (offset == 0) {
                    sink.write(reinterpret_cast<const char*>(game.data()), 16);
                    return true;
                }
                // Bounded, so a failing test cannot hold the server for good.
                for (int i = 0; i < 20000 && !released; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // After roughly 20 seconds without release the transfer is cancelled, which frees
                // the server thread.
                if (!released) {
                    return false;
                }
                sink.write(reinterpret_cast<const char*>(game.data()) + offset, game.size() - offset);
                return true;
            });
    });
    ASSERT_TRUE(server.Start());
    WebClient::Settings saved = WebClient::Instance().settings;
    // Sixteen bytes are far below 1000 a second, so the stall is noticed after about one second.
    // The settings are shared by the whole process, hence the saved copy.
    WebClient::Instance().settings.lowSpeedBytesPerSec = 1000;
    WebClient::Instance().settings.lowSpeedSeconds = 1;

    AssetBundleController* content = MakeContent();
    content->Url = server.Url();
    Entry e = MakeEntry(Object("Card"));
    Text* caption = e.play->GetObject()->CreateChild("Caption")->AddComponent<Text>();
    caption->text = "PLAY";
    Text* title = Object("Title")->AddComponent<Text>();
    e.item->title = title;
    testing::internal::CaptureStderr();
    e.item->UpdateData(0);
    // The server works in real time, so the limit is 20 seconds of wall clock and not a number of
    // steps. The short sleep lets the transfer proceed between steps, and the final done() counts
    // a condition met by the very last step.
    auto runUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            engine.Step(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return !e.item->Failure().empty(); }));
    testing::internal::GetCapturedStderr();
    // The usual limits return before the retry, so the second download is not judged by the
    // one-second rule.
    WebClient::Instance().settings = saved;
    EXPECT_EQ(e.item->Failure(), "DOWNLOAD STALLED");
    EXPECT_NE(title->text.find("DOWNLOAD STALLED"), std::string::npos) << title->text;
    EXPECT_EQ(caption->text, "<b>RETRY</b>");
    // A failed download can be tried again, so Play stays enabled as the retry button, unlike a
    // game with a Problem, whose Play is hidden.
    EXPECT_TRUE(e.play->interactable);
    EXPECT_EQ(content->selectedAsset, 0);

    // Must come before the click, or the retry would wait in the handler just as the first
    // download did.
    released = true;
    e.play->Click();
    // Both conditions are needed: a cleared failure alone could just mean that the retry has
    // begun.
    ASSERT_TRUE(runUntil([&] { return e.item->Bundle() != nullptr && e.item->Failure().empty(); }));
    EXPECT_EQ(caption->text, "PLAY");
    EXPECT_EQ(title->text, "FRUITS");
    EXPECT_TRUE(e.play->interactable);
    EXPECT_EQ(e.item->Problem(), "");
    server.Stop();
}

TEST_F(LobbyTest, APreviewIsTallOnlyAboveFiveHundredPixels) {
    struct Case {
        int height;
        Vector2 size;
    };
    // 500 and 501 pin the limit itself: 500 is still square. 1500 shows that beyond it the size no
    // longer depends on the height.
    const Case cases[] = {{64, {150, 150}}, {500, {150, 150}}, {501, {150, 450}}, {1500, {150, 450}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ItemGame::PreviewSize(c.height), c.size) << c.height;
    }
    // On an entry: the first wild picture of the game bundle sets the preview's size.
    for (int height : {500, 501}) {
        SCOPED_TRACE(height);
        // The first pass left its manager registered; clearing it lets MakeContent's check find
        // the second one.
        AssetBundleController::Instance = nullptr;
        MakeContent(height);
        Entry e = MakeEntry(Object("Card"));
        e.item->UpdateData(0);
        e.item->OnProgress(1.1f);
        EXPECT_EQ(e.preview->Obj().GetComponent<UiRect>()->size, ItemGame::PreviewSize(height));
        EXPECT_TRUE(e.preview->Obj().ActiveSelf());
    }
}

TEST_F(LobbyTest, APreviewIsScaledDownToFitInsideItsCard) {
    struct Case {
        const char* name;
        Vector2 centre;
        Vector2 size;
        float scale;
        float fit;
    };
    // The centre is measured from the middle of the card, whose half size is 100 by 118. A centre
    // at (58, 62) has 42 beside it and 56 above it, so the scaled picture may be at most 84 wide
    // and 112 high. A height of 450 then allows 112/450, about 0.249, which is below the wanted
    // 0.42 and wins. A picture of 150 by 150 needs only 63 each way and keeps 0.42. A centre at y
    // = 130 lies past 118, leaving no room and a scale of 0.
    const Vector2 card{200, 236};
    const Case cases[] = {
        {"fits already", {58, 62}, {150, 150}, 0.42f, 0.42f},
        {"tall, near the top: down to the room above its centre", {58, 62}, {150, 450}, 0.42f, 112.0f / 450},
        {"wide, near the right: down to the room beside it", {58, 0}, {450, 150}, 0.42f, 84.0f / 450},
        {"centred and too large for the height", {0, 0}, {150, 450}, 1.0f, 236.0f / 450},
        {"exactly the card", {0, 0}, {200, 236}, 1.0f, 1.0f},
        {"centre outside the card", {0, 130}, {150, 150}, 0.42f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ItemGame::FitScale(card, c.centre, c.size, c.scale), c.fit) << c.name;
    }
}

TEST_F(LobbyTest, FillingAnEntryTwiceKeepsOneClickActionAndEnteringTwiceLoadsOnce) {
    AssetBundleController* content = MakeContent();

    Entry e = MakeEntry(Object("Card"));
    e.item->UpdateData(1);
    e.item->UpdateData(1);
    // A second listener would make one click act twice, so refilling an entry must not add
    // another.
    EXPECT_EQ(e.play->ListenerCount(), 1u);
    EXPECT_EQ(e.item->NameAsset(), "gems");
    // MakeContent gives "gems" a LevelRequire of 7, yet the entry counts as unlocked without the
    // test setting a player level.
    EXPECT_TRUE(e.item->Unlocked());
    EXPECT_FALSE(e.play->interactable);  // until its bundle is ready
    EXPECT_FLOAT_EQ(e.overlay->fillAmount, 1.0f);

    LobbyManager* lobby = Object("Lobby")->AddComponent<LobbyManager>();
    e.item->lobby = lobby;
    e.item->OnProgress(1.1f);
    e.play->Click();
    e.play->Click();
    EXPECT_TRUE(lobby->IsEntering());
    EXPECT_EQ(content->selectedAsset, 1);
    // The other game's bundle made way for the one entered.
    EXPECT_EQ(content->bundle, nullptr);
    // While a game is being entered, a request for another is refused and leaves the selection as
    // it was.
    EXPECT_FALSE(lobby->EnterGame(0));
    EXPECT_EQ(content->selectedAsset, 1);
}

// A horizontal list of items at these x positions, centred on x = 0.
struct List {
    SnapScroll* snap;
    SceneObject* content;
    // Kept in the order given to AddItem, so an index here matches Selected and Distances().
    std::vector<SceneObject*> items;
};

List MakeList(LobbyTest& test, Scene& scene, const std::vector<float>& xs) {
    (void)test;
    List l{};
    SceneObject* view = scene.CreateObject("View");
    view->AddComponent<UiRect>()->size = {800, 200};
    ScrollView* scroll = view->AddComponent<ScrollView>();
    // With unrestricted movement the scroll view does not pull the content back to its bounds, so
    // the movement seen in these tests comes from the snapping.
    scroll->movementType = ScrollView::MovementType::Unrestricted;
    l.content = view->CreateChild("Content");
    l.content->AddComponent<UiRect>()->size = {800, 200};
    scroll->content = l.content;
    SceneObject* centre = view->CreateChild("Centre");
    l.snap = view->AddComponent<SnapScroll>();
    l.snap->styleList = SnapScroll::StyleList::Horizontal;
    l.snap->centerFrame = centre;
    for (size_t i = 0; i < xs.size(); ++i) {
        SceneObject* item = l.content->CreateChild("Item" + std::to_string(i));
        item->AddComponent<UiRect>()->size = {200, 150};
        item->localPosition = {xs[i], 0, 0};
        // Starting at 0.9 leaves room both ways: a selected item can be seen to grow past 1.0 and
        // the others to shrink below 0.85.
        item->localScale = {0.9f, 0.9f, 0.9f};
        l.items.push_back(item);
    }
    if (!l.items.empty()) {
        l.snap->itemSpawn = l.items.front();
    } else {
        // An empty list still needs a template object with a size, so one is made outside the
        // content, where it does not count as an item.
        SceneObject* spawn = scene.CreateObject("Spawn");
        spawn->AddComponent<UiRect>()->size = {200, 150};
        l.snap->itemSpawn = spawn;
    }
    // The list is told the count first and is handed the items afterwards, one call for each.
    l.snap->SpawnData(static_cast<int>(xs.size()));
    for (SceneObject* item : l.items) {
        l.snap->AddItem(item);
    }
    return l;
}

TEST_F(LobbyTest, TiedItemsAreBothEnlargedAndTheLaterOneIsSelected) {
    // The first two items lie 100 to either side of the centre, an exact tie, while the third is
    // 400 away.
    List l = MakeList(*this, *engine.ActiveScene(), {-100, 100, 400});
    EXPECT_EQ(l.snap->ItemPitch(), 250);  // spacing 50 + width 200
    EXPECT_EQ(l.snap->Distances().size(), 3u);
    engine.Step(1);
    EXPECT_EQ(l.snap->Selected, 1);
    EXPECT_FLOAT_EQ(l.snap->Distances()[0], 100.0f);
    EXPECT_FLOAT_EQ(l.snap->Distances()[1], 100.0f);
    // Each tied item grew once and shrank once for the other; the far one only shrank.
    EXPECT_NEAR(l.items[0]->localScale.x, l.items[1]->localScale.x, 1e-4f);
    EXPECT_LT(l.items[2]->localScale.x, l.items[1]->localScale.x - 0.01f);
}

TEST_F(LobbyTest, TheListSnapsToTheNearestItemAndEnlargesIt) {
    List l = MakeList(*this, *engine.ActiveScene(), {0, 250, 500});
    // The items now stand at -230, 20 and 270 from the centre. Item 1 is only 20 off, so the
    // content has to travel on to -250 to centre it.
    l.content->localPosition.x = -230;  // item 1 is nearest the centre
    engine.RunFor(3);
    EXPECT_EQ(l.snap->Selected, 1);
    EXPECT_NEAR(l.content->localPosition.x, -250.0f, 0.5f);
    EXPECT_GT(l.items[1]->localScale.x, 1.0f);
    EXPECT_LT(l.items[0]->localScale.x, 0.85f);
    EXPECT_LT(l.items[2]->localScale.x, 0.85f);
}

TEST_F(LobbyTest, AnEmptyListPullsItsContentBackOnlyWhenThePointerIsUp) {
    List l = MakeList(*this, *engine.ActiveScene(), {});
    // This is the one test here that feeds pointer events, so it hooks Input's frame step into the
    // engine.
    engine.AddHook(Engine::Hook::Input, [] { Input::Instance().BeginFrame(); });
    l.content->localPosition.x = 300;
    Input::Instance().PointerDown({700, 470});  // held somewhere outside the list
    engine.RunFor(1);
    // A whole second with the pointer held must not move the content at all, hence a comparison
    // without the half-unit tolerance used after release.
    EXPECT_FLOAT_EQ(l.content->localPosition.x, 300.0f);
    Input::Instance().PointerUp({700, 470});
    engine.RunFor(3);
    EXPECT_NEAR(l.content->localPosition.x, 0.0f, 0.5f);
}

TEST_F(LobbyTest, ResetFramingFigures) {
    struct Case {
        ResetFraming::CameraProjection projection;
        bool sameWidth;
        Vector2 screen;
        float size;
    };
    using P = ResetFraming::CameraProjection;
    // The reference is 800 by 480 with a camera size of 5, an aspect of 5/3. Keeping the width
    // means 5 * (5/3) / (16/9) = 4.6875 on a 1920 by 1080 screen. With sameWidth off the ratio is
    // turned over, 5 * 0.6 * 16/9, about 5.33. A screen of 1800 by 1080 has the reference aspect
    // and stays at 5.
    const Case cases[] = {
        {P::Orthographic, true, {1920, 1080}, 4.6875f},
        {P::Orthographic, false, {1920, 1080}, 5.0f * 0.6f * (1920.0f / 1080.0f)},
        {P::Orthographic, true, {800, 480}, 5.0f},    // the reference screen keeps its framing
        {P::Orthographic, true, {1800, 1080}, 5.0f},  // so does the letterboxed area of any window
        {P::Orthographic, true, {0, 0}, 5.0f},        // a zero-sized window changes nothing
        {P::Perspective, true, {1920, 1080}, 5.0f},   // the engine's cameras have no field of view
    };
    for (const Case& c : cases) {
        SceneObject* o = engine.ActiveScene()->CreateObject("Camera");
        // The fields are set inside the build bracket, and the size is checked right after
        // EndBuild with no step between, so the framing must have read them and acted by then.
        engine.BeginBuild();
        Camera* camera = o->AddComponent<Camera>();
        ResetFraming* framing = o->AddComponent<ResetFraming>();
        framing->projection = c.projection;
        framing->sameWidth = c.sameWidth;
        framing->screenSize = [&c] { return c.screen; };
        engine.EndBuild();
        EXPECT_NEAR(camera->orthographicSize, c.size, 1e-4f) << c.screen.x << "x" << c.screen.y;
    }
    EXPECT_FLOAT_EQ(ResetFraming::PerspectiveFov(60, 1.4f), 60.0f);  // aspect 1.4 keeps the field
    EXPECT_LT(ResetFraming::PerspectiveFov(60, 16.0f / 9.0f), 60.0f);
    // An aspect of 0 gives the field of view back unchanged.
    EXPECT_FLOAT_EQ(ResetFraming::PerspectiveFov(60, 0), 60.0f);
}

TEST_F(LobbyTest, RadialLayoutPlacesChildrenOnTheArc) {
    SceneObject* holder = Object("Arc");
    RadialLayout* arc = holder->AddComponent<RadialLayout>();
    arc->radius = 100;
    arc->minAngle = 0;
    arc->maxAngle = 180;
    for (int i = 0; i < 3; ++i) {
        holder->CreateChild("C" + std::to_string(i));
    }
    arc->Apply();
    // An open arc puts children on both ends, so three of them over 180 degrees stand 180 / 2 = 90
    // apart, at 0, 90 and 180.
    const Vector2 expected[] = {{100, 0}, {0, 100}, {-100, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(holder->Child(i)->localPosition.x, expected[i].x, 1e-3f);
        EXPECT_NEAR(holder->Child(i)->localPosition.y, expected[i].y, 1e-3f);
    }
    // A full circle spreads them without putting the last on the first; hidden ones are skipped.
    arc->maxAngle = 360;
    holder->CreateChild("C3")->SetActive(false);
    arc->Apply();
    // The angle is 120 degrees in radians, 360 / 3, so x is -50. Counting the hidden fourth child
    // would give 90 degrees and x = 0; placing children on both ends would give 180 degrees and x
    // = -100.
    EXPECT_NEAR(holder->Child(1)->localPosition.x, std::cos(2.0943951f) * 100, 1e-3f);
}

TEST_F(LobbyTest, ScrollSnapRectTurnsPagesWithinItsCount) {
    SceneObject* view = Object("Pages", {}, {400, 100});
    ScrollView* scroll = view->AddComponent<ScrollView>();
    SceneObject* content = view->CreateChild("Rows");
    scroll->content = content;
    SceneObject* prev = Object("Prev");
    SceneObject* next = Object("Next");
    ScrollSnapRect* pages = view->AddComponent<ScrollSnapRect>();
    pages->pageCount = 3;
    pages->prevButton = prev->AddComponent<Button>();
    pages->nextButton = next->AddComponent<Button>();
    // The buttons' first state is checked after one step; on page 0 there is nothing to go back
    // to.
    engine.Step(1);
    EXPECT_FALSE(pages->prevButton->interactable);
    // Four presses on three pages: the index stops at 2, the last page, and does not run past it
    // or wrap round.
    for (int i = 0; i < 4; ++i) {
        pages->nextButton->Click();
    }
    EXPECT_EQ(pages->CurrentPage(), 2);
    EXPECT_FALSE(pages->nextButton->interactable);
    engine.RunFor(2);
    // A page is as wide as the view, 400, so page 2 rests at -2 * 400.
    EXPECT_NEAR(content->localPosition.x, -800.0f, 0.5f);
}

}  // namespace
}  // namespace nl
