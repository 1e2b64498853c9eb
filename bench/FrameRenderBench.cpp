// The cost of one frame of the game screen during auto-play: the engine's update and the
// software renderer drawing it at 1280 x 768. Prints the median and the 99th percentile of
// three runs: plain auto-play (its wins rain coins into the balance), auto-play with a coin
// shower every three seconds and the jackpot's burst of 400 coins over 16 seconds, and the
// worst case of all 400 burst coins in flight at once; then the showers and the burst, and the
// background changes, in the portrait layout at 720 x 1280.
//
// It plays the sample games of the build tree's content-out folder when there is one (or the
// folder given as the first argument), else a small game it makes itself, through the real
// start-up path: an in-process server on 127.0.0.1, the loading screen, the download.
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetBundleController.h"
#include "effects/BurstEmitter.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "platform/assets/BundleCache.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/render/HeadlessRenderer.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Input.h"
#include "scenes/DrawOrder.h"
#include "scenes/GameBackdrop.h"
#include "scenes/GameScene.h"
#include "scenes/StartUpScene.h"
#include "scenes/UiSkin.h"
#include "server/ContentService.h"
#include "server/HttpServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 768;
constexpr int kPortraitWidth = 720;
constexpr int kPortraitHeight = 1280;
// Four seconds at 60 frames a second, played and drawn but not timed, which keeps the work of the
// first frames out of the figures.
constexpr int kWarmUpFrames = 240;
constexpr int kMeasuredFrames = 1800;  // 30 s of auto-play at 60 frames a second

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Opening a file does not create its folders, and MakeContent writes to Android/ui before an
    // Android folder exists.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Write(const fs::path& path, const std::string& text) {
    Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A zip archive of (name, bytes) entries, in order.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!target) {
        // An empty vector stands for failure; a failed close, open or read further down gives the
        // same.
        return {};
    }
    // One reference passes to the archive, which zip_close or zip_discard gives up. The one added
    // here keeps the buffer readable afterwards, until the last zip_source_free.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    std::vector<uint8_t> out;
    if (archive) {
        for (const auto& [name, bytes] : entries) {
            // libzip borrows the bytes without copying or freeing them, and reads them in
            // zip_close, so entries must outlive that call.
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
                // A source belongs to the archive only once it has been added, so after a failure
                // it is freed here; freeing null does nothing. That entry is left out and the rest
                // still go in.
                zip_source_free(source);
            }
        }
        if (zip_close(archive) != 0) {
            // A failed zip_close leaves the archive open, so it has to be discarded to release its
            // memory and its reference to target.
            zip_discard(archive);
        } else if (zip_source_open(target) == 0) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_source_stat(target, &st) == 0) {
                out.resize(st.size);
                const zip_int64_t got = zip_source_read(target, out.data(), out.size());
                out.resize(got < 0 ? 0 : static_cast<size_t>(got));
            }
            zip_source_close(target);
        }
    }
    zip_source_free(target);
    return out;
}

// A small game with 256-pixel symbols and a full-screen background.
void MakeContent(const fs::path& dir) {
    const char* colours[] = {"#E8413C", "#F2A93B", "#F4E04D", "#4CC46A", "#3FA7F5", "#9B5DE5"};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> game;
    std::string data;
    for (int i = 0; i < 6; ++i) {
        // The name goes into both the picture's path and the data file, which keeps the two in
        // step: i = 0 gives avatar/a1.png and the line a1. The loop's bound must match the number
        // of colours.
        const std::string name = "a" + std::to_string(i + 1);
        game.emplace_back(
            "bench/avatar/" + name + ".png",
            nl::UiSkin::ButtonFace(256, 256, nl::UiSkin::Hex(colours[i]))->picture->EncodePng());
        data += name + "\n";
    }
    game.emplace_back("bench/wild.png",
                      nl::UiSkin::Glow(256, 256, nl::UiSkin::Hex("#FFD34D"))->picture->EncodePng());
    for (int i = 1; i <= 3; ++i) {
        game.emplace_back("bench/wild-" + std::to_string(i) + ".png",
                          nl::UiSkin::Glow(256, 256, nl::UiSkin::Hex("#FFE9A0"))->picture->EncodePng());
    }
    game.emplace_back("bench/scatter.png",
                      nl::UiSkin::Glow(256, 256, nl::UiSkin::Hex("#E040FB"))->picture->EncodePng());
    game.emplace_back("bench/background/background-1.png",
                      nl::UiSkin::Panel(1024, 640, 0, nl::UiSkin::Hex("#3A1D7A"), nl::UiSkin::Hex("#120630"),
                                        {0, 0, 0, 0}, 0)
                          ->picture->EncodePng());
    data += "WILD-3\nSCATTER\n";
    game.emplace_back("bench/DATA.txt", std::vector<uint8_t>(data.begin(), data.end()));
    Write(dir / "version.txt", "1\n");
    // The name "bench" has to agree in three places: the item listed in data4.txt, the archive
    // Android/bench and the folder that prefixes the archive's entries.
    Write(dir / "data4.txt", R"({"Items":[{"Name":"bench","LevelRequire":0}]})");
    Write(dir / "Android/ui", Zip({{"ui/readme.txt", {'u', 'i'}}}));
    Write(dir / "Android/bench", Zip(game));
}

// On Linux /proc/self/exe links to the running program. If it cannot be read the result is empty,
// and main then looks for content-out relative to the current folder.
std::string ExecutableDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

// Takes the nearest rank of a sorted copy, so the caller's frame order is kept. With 1800 values,
// p = 0.99 gives 0.99 * 1799 + 0.5 = 1781.51, so index 1781, with 18 values above it; p = 1 gives
// the maximum. It needs at least one value, as size() - 1 wraps on an empty list.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t i =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[i];
}

// As a player would, presses the first button that takes a press in an open popup that waits for
// the player (the level-up popup, the pick bonus's chests, the lucky wheel): auto-play waits
// under it. True when it pressed one.
bool AnswerPopup(nl::Engine& engine) {
    nl::SceneObject* canvas = engine.ActiveScene() ? engine.ActiveScene()->Find("Canvas") : nullptr;
    if (!canvas || !nl::DrawOrder::PlayerPopupOpen(*canvas)) {
        return false;
    }
    for (const nl::DrawOrder::Popup& popup : nl::DrawOrder::GamePopups()) {
        nl::SceneObject* o = canvas->Find(popup.name);
        if (!popup.needsPlayer || !o || !o->ActiveInHierarchy()) {
            continue;
        }
        for (nl::Button* b : o->GetComponentsInChildren<nl::Button>()) {
            if (b->Accepts() && b->Click()) {
                return true;
            }
        }
    }
    return false;
}

// Frames of the running game, `beforeFrame(i)` called ahead of each; prints the figures.
template <class F>
void Measure(nl::Engine& engine, nl::HeadlessRenderer& renderer, const char* what, int frames,
             F beforeFrame) {
    std::vector<double> update;
    std::vector<double> render;
    std::vector<double> total;
    using clock = std::chrono::steady_clock;
    double nextPress = 0;
    for (int i = 0; i < frames; ++i) {
        if (engine.Now() > nextPress) {
            nextPress = engine.Now() + (AnswerPopup(engine) ? 0.5 : 0);
        }
        beforeFrame(i);
        const auto t0 = clock::now();
        engine.Frame();
        const auto t1 = clock::now();
        renderer.Draw(engine);
        const auto t2 = clock::now();
        update.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        render.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        total.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    std::printf("%s (%d frames)\n", what, frames);
    std::printf(
        "  update + render  median %.3f ms  p99 %.3f ms  max %.3f ms  (targets: p99 <= 3 ms, "
        "max <= 16.7 ms)\n",
        Percentile(total, 0.5), Percentile(total, 0.99), Percentile(total, 1.0));
    std::printf("  update           median %.3f ms  p99 %.3f ms\n", Percentile(update, 0.5),
                Percentile(update, 0.99));
    std::printf("  render           median %.3f ms  p99 %.3f ms\n", Percentile(render, 0.5),
                Percentile(render, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/ninelines-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "FrameRenderBench: no temporary folder\n");
        return 1;
    }
    const fs::path scratch = pattern;
    fs::path content;
    if (argc > 1) {
        content = argv[1];
    } else if (fs::is_directory(fs::path(ExecutableDir()).parent_path() / "content-out")) {
        content = fs::path(ExecutableDir()).parent_path() / "content-out";
    } else {
        content = scratch / "content";
        MakeContent(content);
    }

    nl::DataPaths::SetDataDir((scratch / "data").string());
    nl::BundleCache::Instance().SetFolder((scratch / "cache").string());
    nl::Prefs::Open((scratch / "prefs.sqlite3").string(), nl::Prefs::Mode::Fast);
    nl::Device::SetHeadless(true);
    nl::Audio::Init(true);

    nl::ContentService service(content.string());
    nl::HttpServer::Settings settings;
    settings.quiet = true;
    settings.keepAliveMaxCount = 1;
    nl::HttpServer server(settings);
    server.Add(service);
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "FrameRenderBench: %s\n", error.c_str());
        return 1;
    }

    int status = 0;
    {
        nl::HeadlessRenderer renderer(kWidth, kHeight);
        renderer.Fonts().LoadFile(nl::FontCache::kDefaultFontFile);
        nl::Engine engine;
        nl::StartUpScene::Register(engine);
        nl::RegisterGameScenes(engine, nl::GameSceneLook::Drawn);
        nl::StartUpConfig().contentUrl = server.Url();
        engine.LoadSceneNow(nl::StartUpScene::kSceneName);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto inGame = [&] {
            const nl::SlotMachine* m = nl::SlotMachine::Instance;
            return engine.ActiveScene()->Name() == "Game" && m && m->columns.size() == 5 && m->columns[0];
        };
        while (!inGame() && std::chrono::steady_clock::now() < deadline) {
            engine.Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (!inGame()) {
            const nl::AssetBundleController* c = nl::AssetBundleController::Instance;
            std::fprintf(stderr, "FrameRenderBench: the game did not open (%s)\n",
                         c ? c->lastError.c_str() : "");
            status = 1;
        } else {
            nl::SlotMachine* machine = nl::SlotMachine::Instance;
            machine->Cycle().ToggleAuto();
            for (int i = 0; i < kWarmUpFrames; ++i) {
                engine.Frame();
                renderer.Draw(engine);
            }
            std::printf("FrameRenderBench: auto-play at %dx%d on the software renderer (%s)\n", kWidth,
                        kHeight, content.c_str());
            Measure(engine, renderer, "auto-play", kMeasuredFrames, [](int) {});

            // The machine's own hooks, as its balance rises and its jackpot is claimed.
            nl::SceneObject* effect =
                machine->hud.effectWin.empty() ? nullptr : machine->hud.effectWin[0].Get();
            nl::BurstEmitter* burst = effect ? effect->GetComponent<nl::BurstEmitter>() : nullptr;
            int peak = 0;
            Measure(engine, renderer,
                    "auto-play, a coin shower every 3 s and the 400-coin jackpot burst over 16 s",
                    kMeasuredFrames, [&](int i) {
                        if (i % 180 == 0 && machine->coinShower) {
                            machine->coinShower(3);
                        }
                        if (i % 960 == 0 && effect && machine->jackpotBurst) {
                            machine->jackpotBurst(*effect, 16, 400);
                        }
                        if (burst) {
                            peak = std::max(peak, static_cast<int>(burst->Obj().ChildCount()));
                        }
                    });
            std::printf("  burst coins in flight at most: %d\n", peak);

            // Every burst coin in the air together: all 400 at once, living past the measure.
            if (burst) {
                const float life = burst->LifeTime;
                burst->LifeTime = 30;
                burst->Count = 400;
                burst->Duration = 0;
                burst->Run();
                Measure(engine, renderer, "auto-play with all 400 burst coins in flight (their first 2.5 s)",
                        150, [](int) {});
                std::printf("  burst coins in flight: %zu\n", burst->Obj().ChildCount());
                burst->LifeTime = life;
            }
            // A new background every 10 s, as every 180 s in play: the pictures shown before have
            // left the cache (their resampled copies go after 5 s undrawn) and come back.
            if (nl::GameBackdrop* backdrop = machine->GetObject()->GetComponent<nl::GameBackdrop>()) {
                Measure(engine, renderer, "auto-play with a new background every 10 s", 3600, [&](int i) {
                    if (i % 600 == 599) {
                        backdrop->UpdateBackground();
                    }
                });
            }
            // The same screen on a phone held upright: the portrait layout at 720 x 1280.
            if (renderer.Resize(kPortraitWidth, kPortraitHeight)) {
                nl::Input::Instance().SetScreen(kPortraitWidth, kPortraitHeight, kPortraitWidth,
                                                kPortraitHeight);
                for (int i = 0; i < kWarmUpFrames; ++i) {
                    engine.Frame();
                    renderer.Draw(engine);
                }
                Measure(
                    engine, renderer,
                    "portrait 720x1280: auto-play, a coin shower every 3 s and the 400-coin jackpot burst",
                    kMeasuredFrames, [&](int i) {
                        if (i % 180 == 0 && machine->coinShower) {
                            machine->coinShower(3);
                        }
                        if (i % 960 == 0 && effect && machine->jackpotBurst) {
                            machine->jackpotBurst(*effect, 16, 400);
                        }
                    });
                if (nl::GameBackdrop* backdrop = machine->GetObject()->GetComponent<nl::GameBackdrop>()) {
                    Measure(engine, renderer, "portrait 720x1280: a new background every 10 s", 3600,
                            [&](int i) {
                                if (i % 600 == 599) {
                                    backdrop->UpdateBackground();
                                }
                            });
                }
            }
            std::printf("  spins played: %d\n", nl::SlotMachine::Instance->totalSpin);
        }
    }
    server.Stop();
    nl::Prefs::Close();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
