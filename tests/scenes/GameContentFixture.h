#pragma once

// A running game for screenshot tests: a content folder with one small game (pictures drawn by
// UiSkin, so symbols are tellable apart), the real server on 127.0.0.1 serving it with a
// game server on a temporary SQLite file, the start-up scene and the laid-out game scenes on
// the virtual clock, and a software renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/BundleFixture.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "platform/assets/BundleCache.h"
#include "platform/audio/Audio.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/render/Camera.h"
#include "platform/render/FontCache.h"
#include "platform/render/HeadlessRenderer.h"
#include "platform/render/ScreenFixture.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiRect.h"
#include "scenes/BackKey.h"
#include "scenes/GameScene.h"
#include "scenes/StartUpScene.h"
#include "scenes/UiSkin.h"
#include "server/AvatarStore.h"
#include "server/ContentService.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/SqliteGameStore.h"

namespace nl::test {

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> Png(const SpritePtr& sprite) {
    return sprite->picture->EncodePng();
}

// The test game: six normal symbols, a wild with three frames, a scatter and a bonus; with
// `withOther`, also the booster's "other" symbol.
inline std::vector<uint8_t> SampleGame(const std::string& folder, bool withOther = false) {
    GameBundleBuilder game(folder + "/");
    const char* colours[] = {"#E8413C", "#F2A93B", "#F4E04D", "#4CC46A", "#3FA7F5", "#9B5DE5"};
    std::string data;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "a" + std::to_string(i + 1);
        game.Raw(folder + "/avatar/" + name + ".png",
                 Png(UiSkin::ButtonFace(128, 128, UiSkin::Hex(colours[i]))));
        data += name + "\n";
    }
    // The special symbols lie outside "avatar/", so none of them is tall.
    game.Raw(folder + "/wild.png", Png(UiSkin::Panel(128, 128, 30, UiSkin::Hex("#FFF3B0"),
                                                     UiSkin::Hex("#D4A017"), UiSkin::Hex("#7A4E00"), 8)));
    for (int i = 1; i <= 3; ++i) {
        game.Raw(folder + "/wild-" + std::to_string(i) + ".png",
                 Png(UiSkin::Glow(128, 128, i == 2 ? UiSkin::kWhite : UiSkin::kGold)));
    }
    game.Raw(folder + "/scatter.png", Png(UiSkin::Glow(128, 128, UiSkin::Hex("#E040FB"))));
    game.Raw(folder + "/bonus.png", Png(UiSkin::Glow(128, 128, UiSkin::Hex("#00E5FF"))));
    game.Raw(
        folder + "/background/background-1.png",
        Png(UiSkin::Panel(400, 240, 0, UiSkin::Hex("#3A1D7A"), UiSkin::Hex("#120630"), {0, 0, 0, 0}, 0)));
    game.Sound("sounds/a1.wav");
    data += "WILD-3\nSCATTER\nBONUS\n";
    if (withOther) {
        game.Raw(folder + "/other.png", Png(UiSkin::Glow(128, 128, UiSkin::Hex("#7CFF6B"))));
        data += "OTHER\n";
    }
    game.Data(data);
    return game.Build();
}

// A content server's folder: version, content list, the interface bundle (with a font) and
// the game "fruits".
inline void WriteSampleContent(const std::string& folder) {
    WriteFile(folder + "/version.txt", "1\n");
    WriteFile(folder + "/data4.txt", R"({"Items":[{"Name":"fruits","LevelRequire":0}]})");
    std::ifstream font(FontCache::kDefaultFontFile, std::ios::binary);
    const std::vector<uint8_t> fontBytes((std::istreambuf_iterator<char>(font)),
                                         std::istreambuf_iterator<char>());
    WriteFile(folder + "/Android/ui",
              ZipBuilder().Add("ui/coin-1.png", TinyPng()).Add("ui/fonts/dejavusans.ttf", fontBytes).Build());
    WriteFile(folder + "/Android/fruits", SampleGame("fruits"));
}

class GameContentFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir_ / "prefs.sqlite3"));
        Prefs::DeleteAll();
        DataPaths::SetDataDir(dir_ / "data");
        BundleCache::Instance().SetFolder(dir_ / "cache");
        Device::SetHeadless(true);
        Audio::Init(true);
        Input::Instance().Reset();
        Random::SetSource(&random_);
        Random::Seed(1);  // the seeds of the spins' own streams
        WriteContent();

        HttpServer::Settings settings;
        settings.quiet = true;
        settings.keepAliveMaxCount = 1;  // an idle connection in the client would hold up Stop()
        server_ = std::make_unique<HttpServer>(settings);
        std::string error;
        store_ = SqliteGameStore::Open(dir_ / "server.sqlite3", &error);
        ASSERT_NE(store_, nullptr) << error;
        avatars_ = std::make_unique<AvatarStore>(dir_ / "avatars");
        ASSERT_TRUE(avatars_->Init(&error)) << error;
        game_ = std::make_unique<GameService>(*store_, *avatars_);
        server_->Add(content_);
        server_->Add(*game_);
        AddServices(*server_);
        ASSERT_TRUE(server_->Start(&error)) << error;

        renderer = std::make_unique<HeadlessRenderer>(1280, 768);
        ASSERT_TRUE(renderer->Fonts().LoadFile(FontCache::kDefaultFontFile, &error)) << error;
    }

    // More services of the game server, added before it starts.
    virtual void AddServices(HttpServer& /*server*/) {}

    void TearDown() override {
        engine.reset();
        WebClient::Instance().PollUntilIdle(10);
        server_->Stop();
        Prefs::Close();
        BundleCache::Instance().SetFolder("");
        DataPaths::SetDataDir("");
        Random::SetSource(nullptr);
        Input::Instance().Reset();
        StartUpConfig() = {};
        GameSceneConfig() = {};
    }

    // The content server's files; a test may remove or rewrite some before StartGame().
    void WriteContent() { WriteSampleContent(content_.Folder()); }

    std::string ContentUrl() const { return server_->Url(); }

    // A new run of the game at the loading screen.
    void StartGame(const std::string& contentUrl = "") {
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->AddHook(Engine::Hook::Input, [] { Input::Instance().BeginFrame(); });
        StartUpScene::Register(*engine);
        RegisterGameScenes(*engine, GameSceneLook::Drawn);
        StartUpConfig().contentUrl = contentUrl.empty() ? ContentUrl() : contentUrl;
        GameSceneConfig().serverBaseUrl = ContentUrl();
        Input::Instance().SetScreen(renderer->Width(), renderer->Height(), renderer->Width(),
                                    renderer->Height());
        Input::Instance().onBack = [this] { BackKey::GoBack(*engine); };
        ASSERT_TRUE(engine->LoadSceneNow(StartUpScene::kSceneName));
    }

    // Frames until `done`, each followed by a short real pause so the server thread keeps up;
    // false after 30 real seconds.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            engine->Frame();
            if (WebClient::Instance().Pending() > 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        return true;
    }
    void RunSeconds(double seconds) {
        const double end = engine->Now() + seconds;
        RunUntil([&] { return engine->Now() >= end; });
    }

    bool InGame() const {
        const Scene* s = engine->ActiveScene();
        return s && s->Name() == "Game" && SlotMachine::Instance &&
               SlotMachine::Instance->columns.size() == 5 && SlotMachine::Instance->columns[0];
    }

    // Loads the game and lets its first steps run (labels filled, background shown).
    void OpenGame() {
        StartGame();
        ASSERT_TRUE(RunUntil([this] { return InGame(); }))
            << (AssetBundleController::Instance ? AssetBundleController::Instance->lastError : "");
        RunSeconds(0.5);
    }

    Picture Shot(const std::string& artifact) {
        if (AssetBundleController* content = AssetBundleController::Instance; content && content->bundleUI) {
            if (fontBundle_ != content->bundleUI.get()) {
                fontBundle_ = content->bundleUI.get();
                std::string error;
                EXPECT_TRUE(renderer->Fonts().LoadFromBundle(*content->bundleUI, &error)) << error;
            }
        }
        // Twice: pictures drawn at a new size get their resampled copies from the second frame
        // on, which is what a player sees.
        renderer->Draw(*engine);
        renderer->Draw(*engine);
        std::optional<Picture> picture = renderer->ReadPixels();
        EXPECT_TRUE(picture.has_value());
        if (!picture) {
            return Picture(1, 1);
        }
        KeepArtifact(*picture, artifact);
        return *picture;
    }

    // The active scene's first component of type T, in scene order; none when it has none.
    template <class T>
    T* SceneComponent() const {
        const std::vector<T*> all = engine->ActiveScene()->Root()->GetComponentsInChildren<T>(true);
        return all.empty() ? nullptr : all.front();
    }

    // A button of the active scene's canvas that a player can see and press: where it is, and
    // how many of the 7 x 7 points spread over its box the pointer reaches it at (a button
    // partly under another is reached at fewer).
    struct ReachedControl {
        std::string path;  // below the canvas
        const SceneObject* object = nullptr;
        Vector2 min, max;
        int reachedAt = 0;
    };
    static constexpr int kReachPoints = 49;
    // Every button of the canvas the pointer reaches somewhere, found by walking every button the
    // scene built; one wholly under another is not there to press.
    std::vector<ReachedControl> ReachedControls() const {
        std::vector<ReachedControl> reached;
        SceneObject* canvas = engine->ActiveScene()->Find("Canvas");
        for (Button* button : canvas->GetComponentsInChildren<Button>()) {
            const SceneObject& o = button->Obj();
            const UiRect* r = o.GetComponent<UiRect>();
            if (!button->IsActiveAndEnabled() || !r || r->CanvasSize().x <= 0 || r->CanvasSize().y <= 0) {
                continue;
            }
            int at = 0;
            for (int i = 0; i < 7; ++i) {
                for (int k = 0; k < 7; ++k) {
                    const Vector2 p =
                        r->CanvasMin() + Vector2{r->CanvasSize().x * (0.5f + static_cast<float>(i)) / 7,
                                                 r->CanvasSize().y * (0.5f + static_cast<float>(k)) / 7};
                    const SceneObject* h = Input::Instance().HitTest(p);
                    while (h && h != &o) {
                        h = h->Parent();
                    }
                    at += h ? 1 : 0;
                }
            }
            if (at == 0) {
                continue;
            }
            std::string path = o.name;
            for (const SceneObject* p = o.Parent(); p && p != canvas; p = p->Parent()) {
                path = p->name + "/" + path;
            }
            reached.push_back({path, &o, r->CanvasMin(), r->CanvasMin() + r->CanvasSize(), at});
        }
        return reached;
    }

    // The pairs of reached buttons (see ReachedControls) that overlap, as "A lies over B";
    // fewer than `atLeast` buttons found fails the test, so a broken walk cannot pass.
    std::vector<std::string> OverlappingControls(size_t atLeast = 4) const {
        const std::vector<ReachedControl> boxes = ReachedControls();
        std::vector<std::string> overlaps;
        EXPECT_GE(boxes.size(), atLeast) << "hardly a control found";
        for (size_t i = 0; i < boxes.size(); ++i) {
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const ReachedControl& a = boxes[i];
                const ReachedControl& b = boxes[j];
                if (a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y) {
                    overlaps.push_back(a.path + " lies over " + b.path);
                }
            }
        }
        return overlaps;
    }

    // Whether a press can reach the button somewhere in its box (it is not clipped away or
    // wholly under something else).
    bool Reachable(const Button& button) const {
        const SceneObject& o = button.Obj();
        const UiRect* r = o.GetComponent<UiRect>();
        if (!button.IsActiveAndEnabled() || !r || r->CanvasSize().x <= 0 || r->CanvasSize().y <= 0) {
            return false;
        }
        for (int i = 0; i < 7; ++i) {
            for (int k = 0; k < 7; ++k) {
                const Vector2 at =
                    r->CanvasMin() + Vector2{r->CanvasSize().x * (0.5f + static_cast<float>(i)) / 7,
                                             r->CanvasSize().y * (0.5f + static_cast<float>(k)) / 7};
                for (const SceneObject* h = Input::Instance().HitTest(at); h; h = h->Parent()) {
                    if (h == &o) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // The contrast ratio (1 to 21, as the web's accessibility rules count it) of a label's text
    // against what is drawn behind it: the pixels its text changes, the strongest third of
    // them (the glyphs' cores, not their blended edges), drawn with and without the text.
    double TextContrast(const std::string& path, const std::string& artifact) {
        Text* text = engine->ActiveScene()->Find(path)->GetComponent<Text>();
        const Picture with = Shot(artifact);
        const std::string kept = text->text;
        text->text.clear();
        const Picture without = Shot(artifact + "_without");
        text->text = kept;
        auto luminance = [](Rgb c) {
            auto channel = [](int v) {
                const double s = v / 255.0;
                return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
        };
        struct Px {
            double change, front, back;
        };
        std::vector<Px> changed;
        for (int y = 0; y < with.height; ++y) {
            for (int x = 0; x < with.width; ++x) {
                const double front = luminance(At(with, x, y));
                const double back = luminance(At(without, x, y));
                if (front != back) {
                    changed.push_back({std::abs(front - back), front, back});
                }
            }
        }
        EXPECT_FALSE(changed.empty()) << path << " draws nothing";
        if (changed.empty()) {
            return 1;
        }
        std::sort(changed.begin(), changed.end(),
                  [](const Px& a, const Px& b) { return a.change > b.change; });
        changed.resize(std::max<size_t>(1, changed.size() / 3));
        double front = 0;
        double back = 0;
        for (const Px& p : changed) {
            front += p.front;
            back += p.back;
        }
        front /= static_cast<double>(changed.size());
        back /= static_cast<double>(changed.size());
        return (std::max(front, back) + 0.05) / (std::min(front, back) + 0.05);
    }

    // Draws at another output size from now on, the window as large as the output.
    void UseScreen(int width, int height) {
        renderer = std::make_unique<HeadlessRenderer>(width, height);
        std::string error;
        ASSERT_TRUE(renderer->Fonts().LoadFile(FontCache::kDefaultFontFile, &error)) << error;
        fontBundle_ = nullptr;
        Input::Instance().SetScreen(width, height, width, height);
    }

    // Every box shown in the active scene and the world camera's view: where the layout has
    // put them; none of `moving` and what it holds (content that glides by itself, as a
    // scrolled list does).
    std::vector<std::pair<std::string, Vector2>> LayoutNow(const SceneObject* moving = nullptr) const {
        std::vector<std::pair<std::string, Vector2>> all;
        for (const UiRect* r : engine->ActiveScene()->Root()->GetComponentsInChildren<UiRect>()) {
            bool inside = false;
            for (const SceneObject* o = &r->Obj(); o && !inside; o = o->Parent()) {
                inside = o == moving;
            }
            if (inside) {
                continue;
            }
            all.emplace_back(r->Obj().name + " at", r->CanvasMin());
            all.emplace_back(r->Obj().name + " size", r->CanvasSize());
        }
        const CameraView camera = renderer->LastCamera();
        all.emplace_back("camera", camera.center);
        all.emplace_back("camera size", Vector2{camera.size, 0});
        return all;
    }

    // The buttons a player can press under `root` that leave the window or are less than
    // `minHeight` pixels tall, with what is wrong.
    std::vector<std::string> OutOfReachControls(const std::string& root, int minHeight) const {
        std::vector<std::string> wrong;
        for (Button* button : engine->ActiveScene()->Find(root)->GetComponentsInChildren<Button>()) {
            if (!Reachable(*button)) {
                continue;
            }
            const UiRect* r = button->Obj().GetComponent<UiRect>();
            const Vector2 min = r->CanvasMin();
            const Vector2 size = r->CanvasSize();
            const PixelBox b =
                CanvasBox(renderer->Viewport(), min.x + size.x * 0.5f, min.y + size.y * 0.5f, size.x, size.y);
            if (b.x < 0 || b.y < 0 || b.x + b.w > renderer->Width() || b.y + b.h > renderer->Height()) {
                wrong.push_back(button->Obj().name + " leaves the window");
            }
            if (b.h < minHeight) {
                wrong.push_back(button->Obj().name + " is " + std::to_string(b.h) + " pixels tall");
            }
        }
        return wrong;
    }

    // The screen pixels of an object's canvas box.
    PixelBox BoxOf(const std::string& path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        EXPECT_NE(o, nullptr) << path;
        UiRect* rect = o ? o->GetComponent<UiRect>() : nullptr;
        if (!rect) {
            return {};
        }
        const Vector2 min = rect->CanvasMin();
        const Vector2 size = rect->CanvasSize();
        return CanvasBox(renderer->Viewport(), min.x + size.x * 0.5f, min.y + size.y * 0.5f, size.x, size.y);
    }

    TempDir dir_;
    ContentService content_{dir_ / "content"};
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<SqliteGameStore> store_;
    std::unique_ptr<AvatarStore> avatars_;
    std::unique_ptr<GameService> game_;
    SeededRandom random_{20240607};
    const ContentBundle* fontBundle_ = nullptr;

    std::unique_ptr<Engine> engine;
    std::unique_ptr<HeadlessRenderer> renderer;
};

}  // namespace nl::test
