// ninelines: the game program. Opens a window (or, headless, a surface in memory), starts at
// the loading screen, downloads the content and plays. Without a server given it runs the
// bundled server in-process on 127.0.0.1, serving the sample games.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef NINELINES_KILL_POINTS
#include "app/KillPoints.h"
#endif
#include "content/AssetBundleController.h"
#include "content/InterfaceFont.h"
#include "model/PlayerSettings.h"
#include "online/WalletClient.h"
#include "platform/assets/BundleCache.h"
#include "platform/assets/ContentBundle.h"
#include "platform/assets/Resources.h"
#include "platform/audio/Audio.h"
#include "platform/base/CommandLine.h"
#include "platform/base/Picture.h"
#include "platform/base/Random.h"
#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/purchase/SandboxStore.h"
#include "platform/render/HeadlessRenderer.h"
#include "platform/render/Screenshot.h"
#include "platform/render/SdlRenderer.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Input.h"
#include "scenes/BackKey.h"
#include "scenes/GameScene.h"
#include "scenes/MenuScene.h"
#include "scenes/StartUpScene.h"
#include "scenes/StorePanels.h"
#include "server/EmbeddedServer.h"
#include "store/Purchaser.h"

namespace fs = std::filesystem;

namespace {

// The program's name as the player sees it: the window's title, as the desktop entry has it.
constexpr const char* kTitle = "Nine Lines";
// The window's icon among the built-in resources.
constexpr const char* kIconFile = "icon/ninelines.png";
// The same face on the system, for a run whose interface bundle is not at hand before it loads.
constexpr const char* kStartFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// One --click, --hold or --key, filled in by ParseOptions and not changed while the game runs.
// Only a Hold uses holdFor and only a Key uses key. For "--hold Spin@5-8" the name is "Spin", at
// is 5 and holdFor is 3.
struct TimedAction {
    enum class Kind { Click, Hold, Key };
    Kind kind = Kind::Click;
    std::string name;
    double at = 0;
    double holdFor = 0;  // seconds a hold lasts
    std::string option;  // as given, for messages
    nl::Input::Key key = nl::Input::Key::Escape;
};

// Set by SIGTERM, SIGINT (Ctrl-C) and SIGHUP (the terminal gone): the frame loop ends at the
// next frame, as after a window close. Whatever a spin has committed stays committed, and the
// next start settles the spin.
volatile sig_atomic_t terminateRequested = 0;

// A signal can interrupt the program anywhere, even inside an allocation or a lock, so the handler
// does no more than store a flag. InputPhase reads it and does the actual quitting from the frame
// loop.
void OnTerminate(int) {
    terminateRequested = 1;
}

// The keys --key names, as the player knows them.
bool ParseKey(const std::string& name, nl::Input::Key* key) {
    using K = nl::Input::Key;
    // The match is exact and minds the case: "Space" is found, "space" is not. The message for a
    // bad --key lists the same names and has to follow a change here.
    static const std::pair<const char*, K> keys[] = {
        {"Space", K::Space},         {"Escape", K::Escape}, {"Enter", K::Enter},
        {"Backspace", K::Backspace}, {"Tab", K::Tab},       {"Left", K::Left},
        {"Right", K::Right},         {"Up", K::Up},         {"Down", K::Down}};
    for (const auto& [text, value] : keys) {
        if (name == text) {
            *key = value;
            return true;
        }
    }
    return false;
}

// How long a timed action waits for its control to take input before it is given up.
constexpr double kActionPatience = 10;

struct Options {
    std::string serverUrl;
    std::string contentUrl;
    std::string contentDir;
    std::string dataDir;
    std::string cacheDir;
    int game = 0;
    int width = 1280;
    int height = 768;
    bool headless = false;
    bool paced = false;
    double runFor = -1;
    std::vector<TimedAction> actions;
    std::string screenshot;
    nl::SandboxStore::Answer purchases = nl::SandboxStore::Answer::Dialog;
    std::string contentFolder;  // the sample content the bundled server serves, when it does
    std::optional<uint64_t> seed;
};

// Accepts what strtod reads as long as nothing follows the number: "2.5" passes, "5s" does not.
// The output is written only on success, so a failed parse leaves the caller's default in place.
bool ParseSeconds(const std::string& text, double* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and turns "1e400" into infinity. A NaN would slip past
    // the comparison with 0, so the finite check is needed besides it.
    if (!end || *end != '\0' || !std::isfinite(v) || v < 0) {
        return false;
    }
    *out = v;
    return true;
}

// Both bounds are inclusive and the output is written only on success. A number too long for
// strtol comes back as the largest or smallest long, which the range check then refuses as long as
// the bounds are narrower than a long, as they are for every caller here.
bool ParseInt(const std::string& text, int low, int high, int* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0' || v < low || v > high) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// A whole decimal number of 64 bits, without a sign.
bool ParseSeed(const std::string& text, uint64_t* out) {
    // The digits are checked first because strtoull accepts a minus sign and wraps the value: "-1"
    // would become 18446744073709551615. Leading spaces and a plus sign are refused by the same
    // test.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtoull reports an overflow through errno but does not clear it on success, so an older
    // ERANGE would make a good seed fail. 18446744073709551615 passes; one more returns the same
    // value with ERANGE set and is refused.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end != '\0') {
        return false;
    }
    *out = static_cast<uint64_t>(v);
    return true;
}

bool IsWebAddress(const std::string& url) {
    return (url.rfind("http://", 0) == 0 && url.size() > 7) ||
           (url.rfind("https://", 0) == 0 && url.size() > 8);
}

std::string WithSlash(std::string url) {
    if (!url.empty() && url.back() != '/') {
        url += '/';
    }
    return url;
}

// A value checked by `ok`; false refuses it with `reason` (which follows the option's name).
nl::CommandLine::Apply Checked(std::function<bool(const std::string&)> ok, std::string reason) {
    return [ok = std::move(ok), reason = std::move(reason)](const std::string& value, std::string* why) {
        if (!ok(value)) {
            *why = reason;
            return false;
        }
        return true;
    };
}

// A scripted click or hold: NAME@SECONDS, or NAME@FROM-TO for a hold.
bool ParseTimed(const std::string& option, const std::string& value, std::vector<TimedAction>* actions) {
    const size_t at = value.rfind('@');
    const std::string name = at == std::string::npos ? "" : value.substr(0, at);
    const std::string when = at == std::string::npos ? "" : value.substr(at + 1);
    TimedAction action;
    action.name = name;
    action.option = option + " " + value;
    bool ok = !name.empty();
    if (option == "--click") {
        ok = ok && ParseSeconds(when, &action.at);
    } else {
        const size_t dash = when.find('-');
        double to = 0;
        ok = ok && dash != std::string::npos && ParseSeconds(when.substr(0, dash), &action.at) &&
             ParseSeconds(when.substr(dash + 1), &to) && to > action.at;
        action.kind = TimedAction::Kind::Hold;
        action.holdFor = to - action.at;
    }
    if (ok) {
        actions->push_back(action);
    }
    return ok;
}

// The game's options, writing into *o.
nl::CommandLine Describe(Options* o) {
    nl::CommandLine cli("ninelines", "usage: ninelines [options]",
                        "Keys: Space spins, Escape closes the open panel, else goes back to the lobby (and,\n"
                        "in the lobby, asks whether to quit), Tab shows the log.\n"
                        "Exit status: 0 when the game ends, 1 when it cannot start (no display, a data\n"
                        "folder it cannot write) or cannot write the screenshot, 2 on a bad command line\n"
                        "or a --click or --hold naming a control the game does not have.\n");
    auto address = [](std::string* target) {
        return [target](const std::string& value, std::string* why) {
            if (!IsWebAddress(value)) {
                *why = "needs an http:// or https:// address, not \"" + value + "\"";
                return false;
            }
            *target = WithSlash(value);
            return true;
        };
    };
    cli.Add(
        {"server", "URL", "the game server (player records, leaderboard, jackpot)", address(&o->serverUrl)});
    cli.Add({"content", "URL",
             "the content server (version, content list, bundles)\n"
             "Without them the bundled server runs in-process on 127.0.0.1,\n"
             "serving the sample games and keeping its records in the data folder.",
             address(&o->contentUrl)});
    cli.Text("content-dir", "DIR",
             "the content folder the bundled server serves (default: content-out\n"
             "next to the program or in the folder above it, else the installed\n"
             "sample content)",
             &o->contentDir);
    cli.Text("data-dir", "DIR", "where the game keeps its store (default: $XDG_DATA_HOME/ninelines)",
             &o->dataDir);
    cli.Text("cache-dir", "DIR",
             "where downloaded bundles are cached\n(default: $XDG_CACHE_HOME/ninelines/bundles)",
             &o->cacheDir);
    cli.Add({"game", "N", "the game of the content list to open first (default 0)",
             Checked([o](const std::string& v) { return ParseInt(v, 0, 1000, &o->game); },
                     "needs the number of a game of the content list")});
    cli.Add({"size", "WxH", "the window or surface size in pixels (default 1280x768)",
             Checked(
                 [o](const std::string& v) {
                     const size_t x = v.find('x');
                     return x != std::string::npos && ParseInt(v.substr(0, x), 64, 8192, &o->width) &&
                            ParseInt(v.substr(x + 1), 64, 8192, &o->height);
                 },
                 "needs WIDTHxHEIGHT in pixels, each 64 to 8192")});
    cli.Flag("headless", "no window and no sound device; the frame loop runs on a virtual clock",
             &o->headless);
    cli.Flag("paced", "headless frames last as long as they stand for (a run to watch or stop)", &o->paced);
    cli.Add({"run-for", "SECONDS", "stop after this much game time (headless default: 10)",
             Checked([o](const std::string& v) { return ParseSeconds(v, &o->runFor); },
                     "needs a number of seconds")});
    cli.Add({"click", "NAME@SECONDS", "click the control NAME (or PATH/NAME) at that game time; repeatable",
             Checked([o](const std::string& v) { return ParseTimed("--click", v, &o->actions); },
                     "needs NAME@SECONDS, e.g. Spin@5"),
             true});
    cli.Add({"hold", "NAME@FROM-TO", "hold the button NAME down from one game time to another; repeatable",
             Checked([o](const std::string& v) { return ParseTimed("--hold", v, &o->actions); },
                     "needs NAME@FROM-TO with FROM < TO, e.g. Spin@5-8"),
             true});
    cli.Add(
        {"key", "NAME@SECONDS",
         "press the key NAME (Escape, Space, Enter, Tab, ...) at that game time;\n"
         "repeatable\n"
         "A control that does not take input yet at that time (the game still\n"
         "loading, a spin running) is tried again each frame for up to 10 s.",
         Checked(
             [o](const std::string& v) {
                 const size_t at = v.rfind('@');
                 TimedAction action;
                 action.kind = TimedAction::Kind::Key;
                 action.name = at == std::string::npos ? "" : v.substr(0, at);
                 action.option = "--key " + v;
                 if (at == std::string::npos || !ParseKey(action.name, &action.key) ||
                     !ParseSeconds(v.substr(at + 1), &action.at)) {
                     return false;
                 }
                 o->actions.push_back(action);
                 return true;
             },
             "needs NAME@SECONDS with a key Escape, Space, Enter, Backspace, Tab, Left, Right, Up or Down, "
             "e.g. Escape@5"),
         true});
    cli.Text("screenshot", "FILE", "write a PNG of the last frame", &o->screenshot);
    cli.Add({"seed", "N",
             "seed of the game's random draws (a whole number 0 to 2^64-1), so a\n"
             "run plays the same spins again (default: a fresh seed each run)",
             Checked(
                 [o](const std::string& v) {
                     uint64_t seed = 0;
                     if (!ParseSeed(v, &seed)) {
                         return false;
                     }
                     o->seed = seed;
                     return true;
                 },
                 "needs a whole number from 0 to 18446744073709551615")});
    cli.Add({"purchases", "ANSWER",
             "how the sandbox store answers a purchase: dialog (the default: the\n"
             "player confirms with Buy or Cancel), approve, decline or pending\n"
             "(no dialog; for tests and bots). Also NINELINES_PURCHASES.",
             Checked([o](const std::string& v) { return nl::SandboxStore::ParseAnswer(v, &o->purchases); },
                     "needs dialog, approve, decline or pending")});
    return cli;
}

// Linux keeps /proc/self/exe as a link to the running binary, so the result does not depend on the
// working directory or on how the program was called. It is empty when the link cannot be read.
std::string ExecutableDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

// The sample content the bundled server serves: the option, else "content-out" next to the
// program, else in the folder above it (the tests and benchmarks live one level down), else the
// installed sample content.
std::string FindContentDir(const Options& options) {
    // A folder given by the user is returned without a look at the disk, so a wrong path is not
    // silently replaced by the sample content.
    if (!options.contentDir.empty()) {
        return options.contentDir;
    }
    const std::string exe = ExecutableDir();
    if (exe.empty()) {
        return "";
    }
    std::error_code ec;
    // The first existing folder wins. For a program in /opt/game/bin the first two are
    // /opt/game/bin/content-out and /opt/game/content-out; the last is fixed when the program is
    // built. With the error code passed in, a candidate that cannot be examined counts as absent
    // instead of throwing.
    for (const fs::path& candidate :
         {fs::path(exe) / "content-out", fs::path(exe).parent_path() / "content-out",
          fs::path(exe) / NINELINES_DATA_DIR_FROM_BIN / "content",
          fs::path(NINELINES_DATA_DIR) / "content"}) {
        if (fs::is_directory(candidate, ec)) {
            return candidate.string();
        }
    }
    return "";
}

// Whether a file can be made in `dir` (made when missing); the reason when not.
bool CanWriteIn(const std::string& dir, std::string* why) {
    if (!nl::DataPaths::EnsureDir(dir)) {
        *why = "it cannot be made";
        return false;
    }
    const std::string probe = (fs::path(dir) / (".write-test-" + std::to_string(getpid()))).string();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, "x", 1) == 1;
    if (!written) {
        *why = std::strerror(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return written;
}

// The desktop entry's icon, from the built-in resources; false (the window keeps SDL's) when
// it is missing.
bool SetWindowIcon(nl::SdlRenderer& window) {
    std::ifstream in(fs::path(nl::Resources::Folder()) / kIconFile, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::optional<nl::Picture> icon = nl::Picture::DecodePng(bytes); icon && !icon->Empty()) {
        window.SetIcon(icon->width, icon->height, icon->rgba.data());
        return true;
    }
    return false;
}

// The running game: engine, scenes, renderer, input and the scripted actions of the command line.
class Game {
public:
    // Neither argument is copied or owned. main keeps both alive past the inner block in which the
    // Game lives.
    Game(const Options& options, const nl::SandboxStore* sandbox) : options_(options), sandbox_(sandbox) {}

    int Run(nl::Renderer& renderer, nl::SdlRenderer* window) {
        renderer_ = &renderer;
        window_ = window;
        std::unique_ptr<nl::Clock> clock;
        if (options_.headless) {
            clock = std::make_unique<nl::VirtualClock>(60.0);
        } else {
            clock = std::make_unique<nl::RealClock>(static_cast<double>(nl::Device::TargetFrameRate()));
        }
        nl::Engine engine(std::move(clock));
        engine_ = &engine;
        nl::StartUpScene::Register(engine);
        nl::RegisterGameScenes(engine, nl::GameSceneLook::Drawn);
        nl::RegisterMenuScene(engine);
        // The back key drives this engine only while both live: it is let go first.
        const nl::BackKey backKey(engine);

        nl::Input& input = nl::Input::Instance();
        input.BindKey(nl::Input::Key::Space, {"Spin", "AutoSpin"});

        // The loading screen starts in the face the interface bundle brings (its first font),
        // taken from the bundle the bundled server is about to serve, so no system font is
        // needed and the texts do not change when the bundle arrives.
        std::string fontError;
        const bool fromBundle = LoadStartFont(renderer);
        const bool bold = fromBundle || renderer.Fonts().LoadFile(kStartFontFile, &fontError);
        if (!bold && !renderer.Fonts().LoadFile(nl::FontCache::kDefaultFontFile, &fontError)) {
            std::fprintf(stderr,
                         "ninelines: %s; texts will not show until the interface bundle brings a font\n",
                         fontError.c_str());
        }

        for (const TimedAction& action : options_.actions) {
            pending_.push_back({&action, action.at});
        }
        engine.AddHook(nl::Engine::Hook::Input, [this] { InputPhase(); });
        engine.AddHook(nl::Engine::Hook::Render, [this] { RenderPhase(); });
        engine.LoadSceneNow(nl::StartUpScene::kSceneName);

        lastFrame_ = std::chrono::steady_clock::now();
        if (options_.headless) {
            engine.RunFor(options_.runFor >= 0 ? options_.runFor : 10.0);
            interfaceFont_.Use(*renderer_);
            renderer.Draw(engine);
            if (!options_.screenshot.empty()) {
                SaveScreenshot();
            }
        } else {
            engine.Run();
        }
        const uint64_t frames = engine.FrameCount();
        const double seconds = engine.Now();
        const std::string scene = engine.ActiveScene() ? engine.ActiveScene()->Name() : "";
        engine_ = nullptr;
        if (options_.headless) {
            std::printf("ninelines: %llu frames, %.2f s of game time, scene \"%s\"\n",
                        static_cast<unsigned long long>(frames), seconds, scene.c_str());
        }
        return status_;
    }

private:
    // The first font of the interface bundle: the one of the served content folder, else the
    // newest one of the bundle cache (a remote content server's, from an earlier run).
    bool LoadStartFont(nl::Renderer& renderer) const {
        std::vector<fs::path> candidates;
        if (!options_.contentFolder.empty()) {
            candidates.push_back(fs::path(options_.contentFolder) / "Android" / "ui");
        }
        // Cache entries start with a hash of the bundle's name and a dash.
        const std::string prefix =
            nl::BundleCache::FileName({"ui", 0, ""}, std::string(64, '0')).substr(0, 17);
        std::error_code ec;
        fs::path newest;
        fs::file_time_type newestTime{};
        for (fs::directory_iterator it(nl::BundleCache::Instance().Folder(), ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code timeError;
            const fs::file_time_type time = fs::last_write_time(it->path(), timeError);
            if (name.rfind(prefix, 0) == 0 && !timeError && (newest.empty() || time > newestTime)) {
                newest = it->path();
                newestTime = time;
            }
        }
        if (!newest.empty()) {
            candidates.push_back(newest);
        }
        for (const fs::path& file : candidates) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            std::shared_ptr<nl::ContentBundle> ui =
                bytes.empty() ? nullptr : nl::ContentBundle::Open(std::move(bytes));
            if (ui && renderer.Fonts().LoadFromBundle(*ui)) {
                return true;
            }
        }
        return false;
    }

    void InputPhase() {
#ifdef NINELINES_KILL_POINTS
        nl::KillPoints::Frame();
#endif
        if (terminateRequested) {
            engine_->Quit();
        }
        nl::Input& input = nl::Input::Instance();
        input.BeginFrame();
        if (window_) {
            int ww = 0;
            int wh = 0;
            SDL_GetWindowSize(window_->Window(), &ww, &wh);
            input.SetScreen(renderer_->Width(), renderer_->Height(), ww, wh);
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) {
                    // The window closed: the game ends once a rolling spin has settled.
                    nl::Device::Quit();
                } else if (e.type == SDL_WINDOWEVENT) {
                    HandleWindowEvent(e);
                } else {
                    input.HandleEvent(e);
                }
            }
        } else {
            input.SetScreen(renderer_->Width(), renderer_->Height(), renderer_->Width(), renderer_->Height());
            // Downloads take real time: while one runs, a headless frame lasts as long as the
            // frame it stands for, so waits on the network mean what they say.
            // So does a purchase on its way through the store.
            if (options_.paced || nl::WebClient::Instance().Pending() > 0 || (sandbox_ && sandbox_->Busy())) {
                std::this_thread::sleep_until(lastFrame_ + std::chrono::microseconds(16667));
            }
            lastFrame_ = std::chrono::steady_clock::now();
        }
        RunActions();
    }

    void HandleWindowEvent(const SDL_Event& e) {
        switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                engine_->NotifyFocus(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                engine_->NotifyFocus(false);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                engine_->NotifyPause(true);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                engine_->NotifyPause(false);
                break;
            default:
                break;
        }
    }

    // The command line's clicks and holds that are due. One whose control does not take input
    // yet is tried again each frame; a hold's release keeps its distance from its press.
    void RunActions() {
        nl::Input& input = nl::Input::Instance();
        const double now = engine_->Now();
        for (Pending& p : pending_) {
            if (p.done || p.due > now) {
                continue;
            }
            std::string error;
            bool ok = false;
            if (p.action->kind == TimedAction::Kind::Key) {
                // Down in one frame, up in the next, as a tap of the key.
                if (p.pressed) {
                    input.KeyUp(p.action->key);
                    p.done = true;
                } else {
                    input.KeyDown(p.action->key);
                    p.pressed = true;
                }
                continue;
            }
            if (p.pressed) {
                ok = input.Release(p.action->name, false, &error);
                p.done = true;
            } else if (p.action->kind == TimedAction::Kind::Click) {
                ok = input.Click(p.action->name, &error);
                p.done = ok;
            } else if ((ok = input.Press(p.action->name, &error))) {
                p.pressed = true;
                p.due = now + p.action->holdFor;
            }
            if (!ok && (p.pressed || now - p.action->at > kActionPatience)) {
                p.done = true;
                std::fprintf(stderr, "ninelines: %s at %.2f s: %s\n", p.action->option.c_str(), now,
                             error.c_str());
                // A script naming a control the scene does not have at all (not one that is only
                // hidden or busy, like a chest of a bonus that did not come) is a bad script.
                const std::string& name = p.action->name;
                if (engine_->FindObject(name.substr(name.rfind('/') + 1), true) == nullptr) {
                    status_ = nl::CommandLine::kBadUsage;
                }
            }
        }
    }

    void RenderPhase() {
        nl::Audio::FollowClock(engine_->Now());
        const bool ending =
            engine_->QuitRequested() || (options_.runFor >= 0 && engine_->Now() >= options_.runFor);
        if (!window_) {
            if (ending) {
                engine_->Quit();
            }
            return;  // headless: only the final frame is drawn
        }
        interfaceFont_.Use(*renderer_);
        renderer_->Draw(*engine_);
        if (ending) {
            if (!options_.screenshot.empty()) {
                SaveScreenshot();
            }
            engine_->Quit();
        }
        renderer_->Present();
    }

    // A failure is printed and kept in status_, which Run returns and main hands on as the exit
    // status, so a script can tell that the picture is missing.
    void SaveScreenshot() {
        std::string error;
        if (nl::Screenshot::Save(*renderer_, options_.screenshot, &error)) {
            std::printf("ninelines: wrote %s\n", options_.screenshot.c_str());
        } else {
            std::fprintf(stderr, "ninelines: no screenshot: %s\n", error.c_str());
            status_ = 1;
        }
    }

    const Options& options_;
    const nl::SandboxStore* sandbox_ = nullptr;
    nl::Engine* engine_ = nullptr;
    nl::Renderer* renderer_ = nullptr;
    nl::SdlRenderer* window_ = nullptr;
    nl::InterfaceFont interfaceFont_;
    // How far one scripted action has come. due starts as the time asked for and becomes the
    // release time once a hold is pressed; the action's own time stays unchanged for measuring the
    // patience.
    struct Pending {
        const TimedAction* action;
        double due;
        bool pressed = false;
        bool done = false;
    };
    std::vector<Pending> pending_;
    int status_ = 0;
    std::chrono::steady_clock::time_point lastFrame_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    Options options;
    if (const char* answer = std::getenv("NINELINES_PURCHASES"); answer && *answer) {
        if (!nl::SandboxStore::ParseAnswer(answer, &options.purchases)) {
            std::fprintf(stderr,
                         "ninelines: NINELINES_PURCHASES needs dialog, approve, decline or pending\n");
            return nl::CommandLine::kBadUsage;
        }
    }
    nl::CommandLine cli = Describe(&options);
    if (const std::optional<int> exit = cli.ParseOrExit(argc, argv)) {
        return *exit;
    }
    // Before anything draws: with a seed, every draw of the run comes from it.
    if (options.seed) {
        nl::Random::Seed(*options.seed);
    }
    // A server connection that goes away mid-reply must not end the game.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTERM, OnTerminate);
    signal(SIGINT, OnTerminate);
    signal(SIGHUP, OnTerminate);
#ifdef NINELINES_KILL_POINTS
    nl::KillPoints::ArmFromEnvironment();
    nl::KillPoints::PinClockFromEnvironment();
#endif

    if (!options.dataDir.empty()) {
        nl::DataPaths::SetDataDir(options.dataDir);
    }
    if (!options.cacheDir.empty()) {
        nl::DataPaths::SetCacheDir(options.cacheDir);
    }

    // The store next: a game that cannot keep the player's coins must not start.
    const std::string dataDir = nl::DataPaths::DataDir();
    std::string why;
    if (!CanWriteIn(dataDir, &why) || !nl::Prefs::Open(nl::DataPaths::PrefsFile())) {
        std::fprintf(stderr,
                     "ninelines: cannot write the data folder %s%s%s%s, where the game keeps the player's "
                     "coins and progress; make it writable or give another with --data-dir DIR\n",
                     dataDir.c_str(), why.empty() ? "" : " (", why.c_str(), why.empty() ? "" : ")");
        nl::Prefs::Close();
        return 1;
    }

    // The window: without a display there is nothing else to set up.
    std::unique_ptr<nl::SdlRenderer> window;
    std::unique_ptr<nl::HeadlessRenderer> surface;
    bool iconSet = false;
    if (options.headless) {
        surface = std::make_unique<nl::HeadlessRenderer>(options.width, options.height);
        if (!surface->IsReady()) {
            std::fprintf(stderr, "ninelines: cannot draw without a display\n");
            return 1;
        }
    } else {
        window = nl::SdlRenderer::Open(kTitle, options.width, options.height, &error);
        if (!window) {
            std::fprintf(stderr,
                         "ninelines: no display to open a window on (%s); to play without one: "
                         "ninelines --headless --run-for 30 --screenshot shot.png\n",
                         error.c_str());
            return 1;
        }
        std::printf("ninelines: a %dx%d window, drawn by SDL's %s renderer\n", window->Width(),
                    window->Height(), window->RendererName().c_str());
        iconSet = SetWindowIcon(*window);
    }

    nl::Device::SetHeadless(options.headless);
    // Headless runs make no sound, unless SDL is told to write the sound to a file (its disk
    // driver): then the mix follows the virtual clock, so the file holds what the game played.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const bool recording = options.headless && driver && std::string(driver) == "disk";
    nl::Audio::Init(options.headless && !recording, recording);
    if (window) {
        nl::SdlRenderer* w = window.get();
        nl::Device::SetFullScreenHandler(
            [w](bool on) { SDL_SetWindowFullscreen(w->Window(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); });
    }
    // The player's volumes, mute and full screen, as they left them.
    nl::PlayerSettings::ApplyStored();
    // The store of a desktop build; a grant a kill interrupted is finished before any scene
    // reads the balance.
    nl::SandboxStore::Settings sandboxSettings;
    sandboxSettings.answer = options.purchases;
    sandboxSettings.prices = nl::SandboxPrices();
    auto sandbox = std::make_shared<nl::SandboxStore>(sandboxSettings);
    sandbox->confirm = nl::ShowSandboxDialog;
    nl::PurchaseService::Install(sandbox);
    nl::Purchaser::RecoverGrants();

    std::string contentUrl = options.contentUrl;
    std::string serverUrl = options.serverUrl;
    nl::EmbeddedServer embedded;
    if (contentUrl.empty() || serverUrl.empty()) {
        nl::EmbeddedServer::Settings local;
        std::string contentDir;
        if (contentUrl.empty()) {
            contentDir = FindContentDir(options);
            if (contentDir.empty()) {
                std::fprintf(stderr,
                             "ninelines: no sample content found (build it, or give --content-dir DIR or "
                             "--content URL)\n");
            } else {
                // The built-in pictures ship with the content unless the program has its own.
                options.contentFolder = contentDir;
                const fs::path resources = fs::path(contentDir) / "resources";
                std::error_code ec;
                if (!fs::is_directory(fs::path(ExecutableDir()) / "resources", ec) &&
                    fs::is_directory(resources, ec)) {
                    nl::Resources::SetFolder(resources.string());
                }
            }
        }
        local.contentDir = contentDir;
        if (serverUrl.empty()) {
            local.recordsDir = nl::DataPaths::DataDir();
            nl::DataPaths::EnsureDir(local.recordsDir);
        }
        if (!embedded.Start(local, &error)) {
            std::fprintf(stderr, "ninelines: the bundled server did not start: %s\n", error.c_str());
        } else {
            if (contentUrl.empty() && !contentDir.empty()) {
                contentUrl = embedded.Url();
            }
            if (serverUrl.empty()) {
                serverUrl = embedded.Url();
            }
        }
    }
    if (window && !iconSet) {
        iconSet = SetWindowIcon(*window);  // the content's resources, where the program has none
    }
    nl::StartUpConfig().contentUrl = contentUrl;
    nl::StartUpConfig().selectedAsset = options.game;
    nl::GameSceneConfig().serverBaseUrl = serverUrl;
    // The game server (the embedded one too) keeps the wallet: every coin is reported to it, and
    // spins play the server's seeds. A run given --seed plays the seeds that seed makes instead
    // (tests and bots replaying a run), with no wallet.
    if (!serverUrl.empty() && !options.seed) {
        nl::WalletClient::Install();
    }

    int status = 0;
    {
        Game game(options, sandbox.get());
        status = game.Run(window ? static_cast<nl::Renderer&>(*window) : static_cast<nl::Renderer&>(*surface),
                          window.get());
    }
    nl::PurchaseService::Install(nullptr);
    sandbox.reset();
    nl::Prefs::Save();
    nl::Prefs::Close();
    embedded.Stop();
    nl::Audio::Shutdown();
    nl::Device::SetFullScreenHandler(nullptr);
    window.reset();
    surface.reset();
    SDL_Quit();
    return status;
}
