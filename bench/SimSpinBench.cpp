// Spins per second of one core through the simulator's player: a sample game's bundle in the
// real game scene and slot machine, the jackpot exchange in-process, as `ninelines-sim` plays
// it. The target is 50,000 spins/s per core; RulesBench gives the ceiling of the same rules.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "app/sim/SimulatedGame.h"
#include "engine/SlotMachine.h"
#include "platform/base/Random.h"

#ifndef NINELINES_BINARY_DIR
#define NINELINES_BINARY_DIR "."
#endif

namespace {

nl::ContentBundlePtr SampleBundle(const char* game) {
    const std::string path = std::string(NINELINES_BINARY_DIR) + "/content-out/Android/" + game;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    return nl::ContentBundle::Open(std::move(bytes), &error);
}

void BM_SimulatedSpins(benchmark::State& state, const char* game, int totalSpin) {
    nl::ContentBundlePtr bundle = SampleBundle(game);
    if (!bundle) {
        state.SkipWithError("build the sample content first (cmake --build build/normal --target content)");
        return;
    }
    nl::Random::Seed(1);
    nl::SimulatedGame player;
    nl::SimulatedGame::Settings settings;
    settings.totalSpin = totalSpin;
    settings.poolName = game;
    std::string error;
    bool unplayable = false;
    if (!player.Start(bundle, settings, &error, &unplayable)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t spins = 0;
    player.onEvaluated = [&](const nl::SpinRecord&) { ++spins; };
    for (auto _ : state) {
        const int64_t want = spins + 1;
        player.Play([&] { return spins >= want; });
    }
    state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
    player.onEvaluated = nullptr;
}
BENCHMARK_CAPTURE(BM_SimulatedSpins, fruits_later, "fruits", 101)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SimulatedSpins, fruits_buyer, "fruits", -1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
