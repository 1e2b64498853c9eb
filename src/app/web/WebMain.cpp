// ninelines in a browser: the game program of the browser build. The page's address chooses
// what the desktop's command line does (?server=URL plays against a real game server, which
// must allow this page's origin; ?content=URL takes the content from one; ?seed=N seeds the
// draws; ?game=N picks the first game); without a server the game and content services run
// inside the page. The frame loop is driven by the browser's animation frames; the store lives
// in IndexedDB (BrowserStorage); the canvas fills the page at the device's pixel ratio and the
// game is letterboxed into it as on the desktop.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/web/InPageServer.h"
#include "content/AssetBundleController.h"
#include "content/InterfaceFont.h"
#include "engine/SlotMachine.h"
#include "platform/assets/Resources.h"
#include "platform/audio/Audio.h"
#include "platform/base/Random.h"
#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/net/emscripten/InPageRoutes.h"
#include "platform/purchase/SandboxStore.h"
#include "platform/render/SdlRenderer.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/system/emscripten/BrowserStorage.h"
#include "platform/ui/Button.h"
#include "platform/ui/Input.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "scenes/BackKey.h"
#include "scenes/GameScene.h"
#include "scenes/MenuScene.h"
#include "scenes/StartUpScene.h"
#include "scenes/StorePanels.h"
#include "store/Purchaser.h"

namespace {

// The module's files: the sample content and pictures preloaded with the page, the fonts, the
// lasting store (IndexedDB) and a cache that lasts for the page only.
constexpr const char* kContentDir = "/content";
constexpr const char* kResourcesDir = "/resources";
constexpr const char* kStartFontFile = "/fonts/DejaVuSans-Bold.ttf";
constexpr const char* kFallbackFontFile = "/fonts/DejaVuSans.ttf";
constexpr const char* kStoreDir = "/store";

struct PageOptions {
    std::string serverUrl;
    std::string contentUrl;
    std::optional<uint64_t> seed;
    int game = 0;
};

// One parameter of the page's address ("" when absent).
std::string Query(const char* name) {
    const std::string script = std::string("(new URLSearchParams(location.search).get('") + name + "')||'')";
    const char* value = emscripten_run_script_string(script.c_str());
    return value != nullptr ? value : "";
}

bool IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

std::string WithSlash(std::string url) {
    if (!url.empty() && url.back() != '/') {
        url += '/';
    }
    return url;
}

PageOptions ReadOptions() {
    PageOptions o;
    for (auto [name, field] : {std::pair{"server", &o.serverUrl}, std::pair{"content", &o.contentUrl}}) {
        const std::string url = Query(name);
        if (url.empty()) {
            continue;
        }
        if (IsWebAddress(url)) {
            *field = WithSlash(url);
        } else {
            std::fprintf(stderr, "ninelines: ?%s= needs an http:// or https:// address, not \"%s\"\n", name,
                         url.c_str());
        }
    }
    const std::string seed = Query("seed");
    if (!seed.empty()) {
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(seed.c_str(), &end, 10);
        if (seed.find_first_not_of("0123456789") == std::string::npos && errno == 0 && end && *end == '\0') {
            o.seed = static_cast<uint64_t>(v);
        } else {
            std::fprintf(stderr, "ninelines: ?seed= needs a whole number from 0 to 18446744073709551615\n");
        }
    }
    const std::string game = Query("game");
    if (!game.empty() && game.find_first_not_of("0123456789") == std::string::npos && game.size() < 5) {
        o.game = std::atoi(game.c_str());
    }
    return o;
}

// Whether a control takes a press now: shown, enabled and not under anything else.
bool Takes(nl::SceneObject& control) {
    const auto* button = control.GetComponent<nl::Button>();
    return button != nullptr && button->Accepts() && nl::Input::Instance().Reachable(control);
}

// The running page: engine, scenes, window and input, one frame per animation frame.
class Page {
public:
    explicit Page(PageOptions options) : options_(std::move(options)) {}

    bool OpenWindow() {
        double cssW = 0;
        double cssH = 0;
        emscripten_get_element_css_size("#canvas", &cssW, &cssH);
        const int w = std::max(64, static_cast<int>(std::lround(cssW)));
        const int h = std::max(64, static_cast<int>(std::lround(cssH)));
        std::string error;
        // The page's canvas is the one display (the renderer otherwise asks for a desktop's).
        setenv("SDL_VIDEODRIVER", "emscripten", 1);
        window_ = nl::SdlRenderer::Open("ninelines", w, h, &error);
        if (!window_) {
            std::fprintf(stderr, "ninelines: no canvas to draw on (%s)\n", error.c_str());
            return false;
        }
        std::printf("ninelines: a %dx%d canvas (%dx%d pixels), drawn by SDL's %s renderer\n", w, h,
                    window_->Width(), window_->Height(), window_->RendererName().c_str());
        return true;
    }

    // Everything after the store has been read from IndexedDB.
    void Start(bool storeLasting) {
        if (!storeLasting) {
            std::fprintf(stderr,
                         "ninelines: IndexedDB is not available; nothing will be kept after this page\n");
        }
        nl::DataPaths::SetDataDir(std::string(kStoreDir) + "/data");
        nl::DataPaths::SetCacheDir("/cache/bundles");
        nl::DataPaths::EnsureDir(nl::DataPaths::DataDir());
        if (!nl::Prefs::Open(nl::DataPaths::PrefsFile())) {
            std::fprintf(stderr,
                         "ninelines: the store cannot be opened; nothing will be kept after this page\n");
        }
        nl::SandboxStore::Settings sandboxSettings;
        sandboxSettings.prices = nl::SandboxPrices();
        sandbox_ = std::make_shared<nl::SandboxStore>(sandboxSettings);
        sandbox_->confirm = nl::ShowSandboxDialog;
        nl::PurchaseService::Install(sandbox_);
        nl::Purchaser::RecoverGrants();

        std::string contentUrl = options_.contentUrl;
        std::string serverUrl = options_.serverUrl;
        if (contentUrl.empty() || serverUrl.empty()) {
            std::string error;
            nl::Resources::SetFolder(kResourcesDir);
            if (!server_.Open(contentUrl.empty() ? kContentDir : "",
                              serverUrl.empty() ? nl::DataPaths::DataDir() : "", &error)) {
                std::fprintf(stderr, "ninelines: the in-page server did not start: %s\n", error.c_str());
            }
            nl::InPageRoutes::Set([this](const nl::InPageRoutes::Request& r) { return server_.Answer(r); });
            if (contentUrl.empty()) {
                contentUrl = nl::InPageRoutes::kOrigin;
            }
            if (serverUrl.empty()) {
                serverUrl = nl::InPageRoutes::kOrigin;
            }
        }
        nl::StartUpConfig().contentUrl = contentUrl;
        nl::StartUpConfig().selectedAsset = options_.game;
        nl::GameSceneConfig().serverBaseUrl = serverUrl;

        engine_ = std::make_unique<nl::Engine>(
            std::make_unique<nl::RealClock>(static_cast<double>(nl::Device::TargetFrameRate())));
        nl::StartUpScene::Register(*engine_);
        nl::RegisterGameScenes(*engine_, nl::GameSceneLook::Drawn);
        nl::RegisterMenuScene(*engine_);
        backKey_ = std::make_unique<nl::BackKey>(*engine_);
        nl::Input::Instance().BindKey(nl::Input::Key::Space, {"Spin", "AutoSpin"});

        std::string fontError;
        if (!window_->Fonts().LoadFile(kStartFontFile, &fontError) &&
            !window_->Fonts().LoadFile(kFallbackFontFile, &fontError)) {
            std::fprintf(stderr,
                         "ninelines: %s; texts will not show until the interface bundle brings a font\n",
                         fontError.c_str());
        }
        engine_->AddHook(nl::Engine::Hook::Input, [this] { InputPhase(); });
        engine_->AddHook(nl::Engine::Hook::Render, [this] { RenderPhase(); });
        engine_->LoadSceneNow(nl::StartUpScene::kSceneName);
        // No frame rate given: the browser calls once per animation frame.
        emscripten_set_main_loop_arg([](void* self) { static_cast<Page*>(self)->Frame(); }, this, 0, 0);
    }

    // What the page (its loading bar) and its tests read: the scene, the balance on screen,
    // the spin count, the last spin, where Spin is (page pixels), whether the portrait layout
    // shows and the frame times.
    std::string State() const {
        nlohmann::json s;
        nl::Engine* engine = engine_.get();
        s["scene"] = engine && engine->ActiveScene() ? engine->ActiveScene()->Name() : "";
        s["frames"] = engine ? engine->FrameCount() : 0;
        s["frameMs"] = frameMs_;
        s["frameMsMax"] = frameMsMax_;
        s["lasting"] = nl::BrowserStorage::IsOpen();
        s["stored"] = nl::BrowserStorage::Synced();
        s["storing"] = nl::BrowserStorage::SyncPending();
        s["balance"] = "";
        s["portrait"] = nl::Input::Instance().Viewport().Portrait();
        if (engine) {
            if (nl::SceneObject* spin = nl::Input::FindControl("Spin")) {
                if (auto* rect = spin->GetComponent<nl::UiRect>()) {
                    const nl::Vector2 mid = rect->CanvasMin() + rect->CanvasSize() * 0.5f;
                    const nl::Vector2 px = nl::Input::Instance().Viewport().CanvasToScreen(mid);
                    int ww = 0;
                    int wh = 0;
                    SDL_GetWindowSize(window_->Window(), &ww, &wh);
                    const double toCss =
                        window_->Width() > 0 ? static_cast<double>(ww) / window_->Width() : 1;
                    s["spin"] = {{"x", px.x * toCss}, {"y", px.y * toCss}, {"ready", Takes(*spin)}};
                }
            }
        }
        if (const nl::SlotMachine* machine = nl::SlotMachine::Instance) {
            s["totalSpin"] = machine->totalSpin;
            s["auto"] = machine->isAuto;
            if (const nl::Text* money = machine->hud.moneyLabel.Get()) {
                s["balance"] = money->PlainText();
            }
            s["last"] = nlohmann::json::parse(machine->Ledger().Last().ToJson());
        }
        if (const nl::AssetBundleController* content = nl::AssetBundleController::Instance) {
            s["contentError"] = content->lastError;
            // The loading screen's progress text ("... 42%"): the page's bar follows it.
            const nl::SceneObject* screen = content->gameObjectLoad.Get();
            const nl::SceneObject* label = screen != nullptr ? screen->Child(1) : nullptr;
            if (const auto* t = label != nullptr ? label->GetComponent<nl::Text>() : nullptr) {
                s["loading"] = t->PlainText();
            }
        }
        return s.dump();
    }

private:
    void Frame() {
        const double begin = emscripten_get_now();
        engine_->Frame();
        // A running average of the frame's own work (not the wait for the next animation frame).
        const double ms = emscripten_get_now() - begin;
        frameMs_ = frameMs_ == 0 ? ms : frameMs_ * 0.95 + ms * 0.05;
        frameMsMax_ = std::max(frameMsMax_ * 0.999, ms);
    }

    void InputPhase() {
        nl::Input& input = nl::Input::Instance();
        input.BeginFrame();
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(window_->Window(), &ww, &wh);
        input.SetScreen(window_->Width(), window_->Height(), ww, wh);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    engine_->NotifyFocus(true);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    engine_->NotifyFocus(false);
                } else if (e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                    engine_->NotifyPause(true);
                } else if (e.window.event == SDL_WINDOWEVENT_SHOWN) {
                    engine_->NotifyPause(false);
                }
            } else if (e.type != SDL_QUIT) {
                // Touches arrive as finger events, which the input maps as on a phone: a tap is
                // a click, a drag moves the pointer held down (the lobby scrolls), a long press
                // holds the button (Spin's auto-play).
                input.HandleEvent(e);
            }
        }
    }

    void RenderPhase() {
        interfaceFont_.Use(*window_);
        window_->Draw(*engine_);
        window_->Present();
    }

    PageOptions options_;
    std::unique_ptr<nl::SdlRenderer> window_;
    std::shared_ptr<nl::SandboxStore> sandbox_;
    nl::InPageServer server_;
    std::unique_ptr<nl::Engine> engine_;
    std::unique_ptr<nl::BackKey> backKey_;
    nl::InterfaceFont interfaceFont_;
    double frameMs_ = 0;
    double frameMsMax_ = 0;
};

Page* page = nullptr;

}  // namespace

extern "C" {

// The page's state as one line of JSON (see Page::State); the text lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* nl_page_state() {
    static std::string text;
    text = page ? page->State() : "{}";
    return text.c_str();
}

}  // extern "C"

int main() {
    PageOptions options = ReadOptions();
    if (options.seed) {
        nl::Random::Seed(*options.seed);
    }
    static Page thePage(options);
    page = &thePage;
    if (!page->OpenWindow()) {
        return 1;
    }
    // The sound starts on the player's first touch or click, as browsers require.
    nl::Audio::Init(false);
    nl::BrowserStorage::Open(
        kStoreDir,
        [](bool ok, void*) {
            try {
                page->Start(ok);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "ninelines: the game could not start: %s\n", e.what());
            }
        },
        nullptr);
    // main returns; the page lives on in the browser's event loop.
    return 0;
}
