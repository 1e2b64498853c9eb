#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/DelayedCalls.h"
#include "platform/core/Object.h"
#include "platform/core/RoutineScheduler.h"
#include "platform/core/Scene.h"
#include "platform/core/TweenRunner.h"

namespace nl {

class Component;
class SceneObject;

// The frame loop. One thread; one engine at a time (Engine::Current()).
//
// Order of one frame (Frame()):
//   1. Input      platform events and input (hook)
//   2. Clock      advance the clock: Time::Now(), Time::DeltaTime()
//   3. Http       poll web requests (WebClient, then the hook)
//   4. FirstActive  OnFirstActive of components enabled before this frame
//   5. Update     OnUpdate of every running component
//   6. Routines   resume routines whose wait is over
//   7. Tweens, then delayed calls
//   8. AfterUpdate  OnAfterUpdate of every running component
//   9. Destroy    deferred and timed destruction, then a requested scene load
//  10. Render     draw (hook)
// Work added during a phase (a routine started, a tween or call scheduled, a component
// enabled) first runs in the next frame.
class Engine {
public:
    enum class Hook { Input, Http, Render };

    explicit Engine(std::unique_ptr<Clock> clock = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current() { return current_; }

    // --- frames
    void Frame();
    void Step(int frames = 1);
    // Runs frames until the clock has advanced by `seconds`.
    void RunFor(double seconds);
    // Runs frames until `done` is true or `maxSeconds` of clock time pass; true when done.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds);
    // The real loop: frames until Quit(), sleeping to keep the frame rate.
    void Run();
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    double Now() const { return static_cast<double>(now_) * 1e-9; }
    int64_t NowNanos() const { return now_; }
    double DeltaTime() const { return deltaTime_; }
    uint64_t FrameCount() const { return frame_; }
    Clock& GetClock() { return *clock_; }
    VirtualClock* Virtual() {
        return clock_->IsVirtual() ? static_cast<VirtualClock*>(clock_.get()) : nullptr;
    }

    void AddHook(Hook hook, std::function<void()> call);
    // A process-wide service that every engine runs in the given phase before its own hooks:
    // the HTTP client registers its poll here, so the frame loop reaches it without naming it.
    static void AddServiceHook(Hook hook, std::function<void()> call);

    // --- scenes
    void RegisterScene(const std::string& name, std::function<void(Scene&)> setUp);
    bool HasScene(const std::string& name) const { return setUps_.count(name) > 0; }
    // Takes effect at the end of the current frame.
    void LoadScene(const std::string& name);
    // Loads at once (start-up and tests, outside a frame).
    bool LoadSceneNow(const std::string& name);
    Scene* ActiveScene() const { return scene_.get(); }
    Scene* PersistentScene() const { return persistent_.get(); }
    // Moves a top-level object to the root that survives scene changes.
    void KeepAcrossScenes(SceneObject* object);
    // An object by name in the active scene, then among the persistent objects.
    SceneObject* FindObject(const std::string& name, bool includeInactive = false) const;

    // --- destruction (deferred to the end of the frame)
    void Destroy(SceneObject* object, double delaySeconds = 0);
    void Destroy(Component* component);

    // --- building: components added inside are created when the outermost build ends
    void BeginBuild() { ++buildDepth_; }
    void EndBuild();

    // --- platform notifications
    void NotifyPause(bool paused);
    void NotifyFocus(bool focused);

    RoutineScheduler& Routines() { return routines_; }
    DelayedCalls& Calls() { return calls_; }
    TweenRunner& Tweens() { return tweens_; }

private:
    friend class SceneObject;
    friend class Component;

    void ComponentAttached(Component* c);
    void RunCreate(Component* c);
    void NotifyEnable(Component* c);
    void NotifyDisable(Component* c);
    void QueueStart(Component* c);
    // The components whose per-frame hook runs, in the order they became active. A component
    // whose class leaves a hook as the base's no-op leaves that hook's list on its first call.
    struct UpdateList {
        std::vector<Component*> items;
        int Component::*slot;
        bool holes = false;

        void Add(Component* c);
        void Remove(Component* c);
        void Compact();
    };
    void RunPerFrame(UpdateList& list, void (Component::*hook)(), bool Component::*owns);
    void AddToUpdate(Component* c);
    void RemoveFromUpdate(Component* c);
    void ActivityChanged(SceneObject* object, bool nowActive);
    void DestroyNow(SceneObject* object);
    void DestroyComponentNow(Component* c);
    void TearDown(Component* c);
    void RunDestroyPhase();
    void UnloadScene();
    void RunHooks(Hook hook);
    template <class F>
    void ForEachComponent(SceneObject* root, F&& f);
    // Calls `notify` on every created, running component of both scenes.
    void NotifyRunning(const std::function<void(Component&)>& notify);

    static Engine* current_;

    std::unique_ptr<Clock> clock_;
    int64_t now_ = 0;
    double deltaTime_ = 0;
    uint64_t frame_ = 0;
    bool quit_ = false;

    RoutineScheduler routines_;
    DelayedCalls calls_;
    TweenRunner tweens_;

    std::map<std::string, std::function<void(Scene&)>> setUps_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Scene> persistent_;
    std::string pendingScene_;

    int buildDepth_ = 0;
    std::vector<Handle> pendingCreate_;

    struct StartEntry {
        Handle component;
        uint64_t frame;
    };
    std::vector<StartEntry> startQueue_;
    UpdateList updates_{{}, &Component::updateSlot_};
    UpdateList afterUpdates_{{}, &Component::afterUpdateSlot_};

    std::vector<Handle> destroyQueue_;
    struct TimedDestroy {
        Handle object;
        int64_t due;
    };
    std::vector<TimedDestroy> timedDestroys_;

    std::vector<std::function<void()>> hooks_[3];
};

// Clock time for game code: Time::Now() seconds since start, Time::DeltaTime() of the frame.
class Time {
public:
    static double Now() { return Engine::Current() ? Engine::Current()->Now() : 0.0; }
    static double DeltaTime() { return Engine::Current() ? Engine::Current()->DeltaTime() : 0.0; }
    static uint64_t FrameCount() { return Engine::Current() ? Engine::Current()->FrameCount() : 0; }
};

// Destroys an object (with its children) or a component at the end of the frame, or
// after `delaySeconds`.
void Destroy(SceneObject* object, double delaySeconds = 0);
void Destroy(Component* component);

}  // namespace nl
