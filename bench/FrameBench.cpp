// One frame of the engine under load: 1,000 running tweens, 1,000 routines waiting on a
// timer and 1,000 components with per-frame updates.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"

namespace {

// Times Engine::Frame() on a scene whose load stays constant: each object carries a Spinner, one
// sleeping routine and one tween, with the benchmark's argument setting the number of objects. The
// waits and tweens last 1e6, so that none ends during the timed frames.
class Spinner : public nl::Component {
public:
    void OnUpdate() override { angle += 1.0f; }
    nl::Routine Sleep() {
        while (true) {
            co_await nl::Wait(1e6);
        }
    }
    float angle = 0;
};

void BM_LoadedFrame(benchmark::State& state) {
    nl::Engine engine;
    nl::Scene* scene = engine.ActiveScene();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        nl::SceneObject* o = scene->CreateObject("o");
        auto* s = o->AddComponent<Spinner>();
        s->StartRoutine(s->Sleep());
        nl::Tween::MoveLocal(o, {100, 50, 0}, 1e6).SetEase(nl::Ease::Linear);
    }
    engine.Step(2);  // everything started
    for (auto _ : state) {
        engine.Frame();
    }
    // Read after the timed loop, so work that ended early would show as a count below the
    // argument.
    state.counters["tweens"] = static_cast<double>(engine.Tweens().Count());
    state.counters["routines"] = static_cast<double>(engine.Routines().Count());
}
BENCHMARK(BM_LoadedFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
