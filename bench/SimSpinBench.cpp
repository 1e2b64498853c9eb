// Spins per second of one core through the simulator's player: a sample game's bundle in the
// real game scene and slot machine, the jackpot exchange in-process, as `ninelines-sim` plays
// it, beside the bare rules of RulesBench in the same run. The target is 200,000 later-table
// spins/s per core, within 10x of the bare rules; the run ends with the ratio of each table to
// the bare rules, which a busy machine slows alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "BareRules.h"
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
using nl::bench::BM_BareRules;

// The bare rules beside each table, so that both see the same load.
BENCHMARK(BM_BareRules)->Arg(101);
BENCHMARK_CAPTURE(BM_SimulatedSpins, fruits_later, "fruits", 101)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRules)->Arg(-1);
BENCHMARK_CAPTURE(BM_SimulatedSpins, fruits_buyer, "fruits", -1)->Unit(benchmark::kMicrosecond);

// The console's report, keeping each run's spins/s for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (const auto it = run.counters.find("spins/s"); it != run.counters.end()) {
                rates_[run.benchmark_name()] = it->second.value;
            }
        }
    }

    // "later: 210000 spins/s, bare rules 2000000 spins/s, 9.5x" for each table measured.
    void PrintRatios() const {
        const std::pair<const char*, const char*> tables[] = {
            {"BM_SimulatedSpins/fruits_later", "BM_BareRules/101"},
            {"BM_SimulatedSpins/fruits_buyer", "BM_BareRules/-1"}};
        for (const auto& [sim, bare] : tables) {
            const auto s = rates_.find(sim);
            const auto b = rates_.find(bare);
            if (s != rates_.end() && b != rates_.end() && s->second > 0) {
                std::printf("%s: %.0f spins/s, bare rules %.0f spins/s, %.1fx slower\n", sim, s->second,
                            b->second, b->second / s->second);
            }
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
