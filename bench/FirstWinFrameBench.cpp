// The frames around each symbol's first win on the game screen: the engine's update and the
// software renderer at 1280 x 768, in auto-play, until every symbol has been lit once (or ten
// minutes of play). A symbol's highlight shows its animation frames for the first time there,
// so whatever is made on first use shows up as a long frame. Prints the longest frame of each
// first win and of the whole run (target: none over 16.7 ms).
//
// It plays the sample games of the build tree's content-out folder (or the folder given as the
// first argument) through the real start-up path: an in-process server on 127.0.0.1, the
// loading screen, the download. The second argument picks the game of the content list.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "platform/assets/BundleCache.h"
#include "platform/audio/Audio.h"
#include "platform/core/Engine.h"
#include "platform/render/HeadlessRenderer.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "scenes/GameScene.h"
#include "scenes/StartUpScene.h"
#include "server/ContentService.h"
#include "server/HttpServer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 768;
constexpr int kMaxFrames = 600 * 60;  // ten minutes of play at 60 frames a second
constexpr int kWindowFrames = 30;     // the frames of a first win counted after its first lit frame

std::string ExecutableDir() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t i =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[i];
}

// The symbols whose cells are lit now.
std::vector<int> LitSymbols(const nl::SlotMachine& m) {
    std::vector<int> lit;
    for (const nl::Ref<nl::ReelColumn>& column : m.columns) {
        const nl::ReelColumn* line = column.Get();
        for (const nl::Ref<nl::Tile>& cell : line ? line->items : std::vector<nl::Ref<nl::Tile>>{}) {
            if (const nl::Tile* t = cell.Get(); t && t->IsHighlighted()) {
                lit.push_back(t->GetTileType());
            }
        }
    }
    return lit;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path content = argc > 1 ? fs::path(argv[1]) : fs::path(ExecutableDir()).parent_path() / "content-out";
    const int game = argc > 2 ? std::atoi(argv[2]) : 0;
    if (!fs::is_directory(content)) {
        std::fprintf(stderr, "FirstWinFrameBench: no content folder %s (build the content target)\n",
                     content.c_str());
        return 1;
    }
    char pattern[] = "/tmp/ninelines-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "FirstWinFrameBench: no temporary folder\n");
        return 1;
    }
    const fs::path scratch = pattern;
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
        std::fprintf(stderr, "FirstWinFrameBench: %s\n", error.c_str());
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
        nl::StartUpConfig().selectedAsset = game;
        engine.LoadSceneNow(nl::StartUpScene::kSceneName);

        using clock = std::chrono::steady_clock;
        auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        const auto deadline = clock::now() + std::chrono::seconds(60);
        auto inGame = [&] {
            const nl::SlotMachine* m = nl::SlotMachine::Instance;
            return engine.ActiveScene()->Name() == "Game" && m && m->columns.size() == 5 && m->columns[0];
        };
        // The loading frames are timed too: the frame that builds the game scene is where
        // anything made ahead of play is paid for.
        double longestLoadingFrame = 0;
        while (!inGame() && clock::now() < deadline) {
            const auto t0 = clock::now();
            engine.Frame();
            renderer.Draw(engine);
            longestLoadingFrame = std::max(longestLoadingFrame, ms(clock::now() - t0));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (!inGame()) {
            const nl::AssetBundleController* c = nl::AssetBundleController::Instance;
            std::fprintf(stderr, "FirstWinFrameBench: the game did not open (%s)\n",
                         c ? c->lastError.c_str() : "");
            status = 1;
        } else {
            nl::SlotMachine* m = nl::SlotMachine::Instance;
            const int symbols = m->Symbols().Count();
            m->Cycle().ToggleAuto();
            std::vector<double> all;
            std::map<int, int> firstLit;         // symbol -> frame it was first lit
            std::map<int, double> worstOfFirst;  // symbol -> longest frame of its first win
            for (int i = 0; i < kMaxFrames; ++i) {
                const auto t0 = clock::now();
                engine.Frame();
                renderer.Draw(engine);
                const double frame = ms(clock::now() - t0);
                all.push_back(frame);
                for (int symbol : LitSymbols(*m)) {
                    firstLit.try_emplace(symbol, i);
                }
                for (const auto& [symbol, at] : firstLit) {
                    if (i - at <= kWindowFrames) {
                        worstOfFirst[symbol] = std::max(worstOfFirst[symbol], frame);
                    }
                }
                const bool allSeen = static_cast<int>(firstLit.size()) >= symbols;
                if (allSeen && i - std::max_element(
                                       firstLit.begin(), firstLit.end(),
                                       [](auto& a, auto& b) {
                                           return a.second < b.second;
                                       })->second >
                                   kWindowFrames) {
                    break;
                }
            }
            const nl::PayTable* pays = nl::PayTable::Instance;
            std::printf(
                "FirstWinFrameBench: %zu frames of auto-play at %dx%d on the software renderer (%s)\n",
                all.size(), kWidth, kHeight, content.c_str());
            std::printf("  longest loading frame (the game scene is built in one)  %.3f ms\n",
                        longestLoadingFrame);
            double worst = 0;
            for (const auto& [symbol, longest] : worstOfFirst) {
                const std::string name =
                    pays && symbol >= 0 && symbol < static_cast<int>(pays->settingPays.size())
                        ? pays->settingPays[static_cast<size_t>(symbol)].Name
                        : std::to_string(symbol);
                std::printf("  first win of %-8s longest frame %.3f ms\n", name.c_str(), longest);
                worst = std::max(worst, longest);
            }
            std::printf("  symbols lit: %zu of %d\n", firstLit.size(), symbols);
            std::printf("  first wins       longest frame %.3f ms  (target < 16.7 ms)\n", worst);
            std::vector<size_t> order(all.size());
            for (size_t k = 0; k < order.size(); ++k) {
                order[k] = k;
            }
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return all[a] > all[b]; });
            for (size_t k = 0; k < std::min<size_t>(5, order.size()); ++k) {
                std::printf("  long frame %zu at %.2f s: %.3f ms\n", order[k],
                            static_cast<double>(order[k]) / 60.0, all[order[k]]);
            }
            std::printf("  whole run        median %.3f ms  p99 %.3f ms  longest %.3f ms\n",
                        Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0));
        }
    }
    server.Stop();
    nl::Prefs::Close();
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return status;
}
