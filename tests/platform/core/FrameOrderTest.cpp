#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"

namespace nl {
namespace {

using Log = std::vector<std::string>;

// Logs its destruction, to place the destroy phase.
class Victim : public Component {
public:
    Log* log = nullptr;
    void OnDestroy() override { log->push_back("destroy"); }
};

// One of every kind of per-frame work, each logging when it runs. Its first routine, first
// tween and first delayed call each start more work of every kind from inside them, which must
// wait for the next frame even where its phase is still to come in the current one.
class Phases : public Component {
public:
    Log* log = nullptr;
    Ref<SceneObject> victim;

    void OnFirstActive() override {
        log->push_back("first");
        StartRoutine(FirstRoutine());
        // Shorter than a frame: its first step ends it and runs its completion.
        Tween::Value(this, 0, 1, 0.001, [this](double) { log->push_back("tween"); }).OnComplete([this] {
            log->push_back("tween-done");
            StartWork("from-tween");
        });
        Invoke("first-call", 0, [this] {
            log->push_back("call");
            if (victim) {
                Engine::Current()->Destroy(victim.Get());
            }
            StartWork("from-call");
        });
    }
    void OnUpdate() override { log->push_back("update"); }
    void OnAfterUpdate() override { log->push_back("after"); }

private:
    Routine FirstRoutine() {
        log->push_back("routine");
        StartWork("from-routine");
        co_return;
    }
    Routine Once(std::string tag) {
        log->push_back("routine " + tag);
        co_return;
    }
    // A routine, a tween and a delayed call, each logging once under `tag`.
    void StartWork(const std::string& tag) {
        StartRoutine(Once(tag));
        Tween::Value(this, 0, 1, 0.001, [this, tag](double) { log->push_back("tween " + tag); });
        Invoke("call " + tag, 0, [this, tag] { log->push_back("call " + tag); });
    }
};

// The fixed order of the phases within one frame, and work started inside a phase running
// first in the next frame, whichever phase started it.
TEST(FrameOrderTest, PhasesRunInTheirOrderAndWorkStartedInsideOneWaitsForTheNextFrame) {
    Engine engine;
    Log log;
    double inputTime = -1;
    engine.AddHook(Engine::Hook::Input, [&] {
        log.push_back("input");
        inputTime = engine.Now();
    });
    engine.AddHook(Engine::Hook::Http, [&] {
        if (engine.Now() > inputTime) {
            log.push_back("clock");  // the clock moved between input and HTTP
        }
        log.push_back("http");
    });
    engine.AddHook(Engine::Hook::Render, [&] { log.push_back("render"); });

    SceneObject* victim = engine.ActiveScene()->CreateObject("victim");
    victim->AddComponent<Victim>()->log = &log;
    auto* phases = engine.ActiveScene()->CreateObject("phases")->AddComponent<Phases>();
    phases->log = &log;
    phases->victim = victim;

    engine.Step();
    // The first frame is at time 0, so its clock step moves nothing.
    EXPECT_EQ(log, (Log{"input", "http", "first", "update", "after", "render"}))
        << "what the first-active step starts runs from the next frame";

    log.clear();
    engine.Step();
    EXPECT_EQ(log, (Log{"input", "clock", "http", "update", "routine", "tween", "tween-done", "call", "after",
                        "destroy", "render"}))
        << "work started by the routine, the tween and the delayed call waits a frame";

    log.clear();
    engine.Step();
    EXPECT_EQ(log, (Log{"input", "clock", "http", "update", "routine from-routine", "routine from-tween",
                        "routine from-call", "tween from-routine", "tween from-tween", "tween from-call",
                        "call from-routine", "call from-tween", "call from-call", "after", "render"}));

    log.clear();
    engine.Step();
    EXPECT_EQ(log, (Log{"input", "clock", "http", "update", "after", "render"}));
}

}  // namespace
}  // namespace nl
