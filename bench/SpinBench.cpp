// Auto-play spins of a game scene on the virtual clock in fast-forward, as the simulator plays
// them: spins per second with the cells gliding and with them jumping to their slots.
#include <benchmark/benchmark.h>

#include "content/PayTable.h"
#include "engine/SlotMachine.h"
#include "model/PayData.h"
#include "platform/core/Engine.h"
#include "scenes/GameScene.h"

namespace {

// Six normal symbols paying by table rows 1..6, then the wild, scatter, bonus and booster.
std::vector<nl::SettingPay> Symbols() {
    std::vector<nl::SettingPay> pays;
    for (int row = 1; row <= 6; ++row) {
        nl::SettingPay p;
        p.Name = "a" + std::to_string(row);
        p.tylePay = nl::PayData::table[static_cast<size_t>(row)];
        pays.push_back(p);
    }
    for (nl::SymbolKind kind :
         {nl::SymbolKind::Wild, nl::SymbolKind::Scatter, nl::SymbolKind::Bonus, nl::SymbolKind::Other}) {
        nl::SettingPay p;
        p.tyleStyle = kind;
        if (kind == nl::SymbolKind::Wild) {
            p.tylePay = nl::PayData::table[0];
        }
        pays.push_back(p);
    }
    return pays;
}

void BM_AutoPlaySpins(benchmark::State& state) {
    nl::Engine engine;
    nl::RegisterGameScenes(engine);
    engine.LoadSceneNow("Game");
    nl::PayTable::Instance->settingPays = Symbols();  // no bundle: the symbols come straight in
    engine.Step(1);
    nl::SlotMachine* m = nl::SlotMachine::Instance;
    m->animateCells = state.range(0) != 0;
    m->SetMoney(nl::Coins::Whole(1'000'000'000'000'000));
    engine.Virtual()->SetFastForward(true);
    m->Cycle().ToggleAuto();
    int64_t spins = 0;
    for (auto _ : state) {
        const int before = m->totalSpin;
        while (m->totalSpin == before) {
            engine.Frame();
        }
        ++spins;
    }
    state.counters["spins/s"] = benchmark::Counter(static_cast<double>(spins), benchmark::Counter::kIsRate);
    state.counters["routines"] = static_cast<double>(engine.Routines().Count());
    state.counters["tweens"] = static_cast<double>(engine.Tweens().Count());
}
BENCHMARK(BM_AutoPlaySpins)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
