/*
 * Drives the frame loop and owns the scenes, the schedulers and the component lifecycle. A
 * component passes from attach through create and enable into the start queue, and joins the
 * update lists after its first-active hook. Hooks may create, disable or destroy things while a
 * phase runs, so the queues hold handles that are resolved again when used, and the update lists
 * blank entries instead of erasing them. Destroy requests wait in a queue for the destroy phase,
 * which performs a requested scene load last.
 */
#include "platform/core/Engine.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"

namespace nl {

Engine* Engine::current_ = nullptr;

Engine::Engine(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
    if (!clock_) {
        // A null clock is replaced here, so later code uses clock_ unchecked.
        clock_ = std::make_unique<VirtualClock>();
    }
    if (current_) {
        std::fprintf(stderr, "engine: a second engine replaces the current one\n");
    }
    current_ = this;
    persistent_ = std::make_unique<Scene>("(persistent)");
    scene_ = std::make_unique<Scene>("(empty)");
}

Engine::~Engine() {
    // Tear everything down with the lifecycle hooks, then drop the schedulers' work.
    UnloadScene();
    // Counting down keeps the remaining indices valid, as each destroyed child leaves the list.
    for (size_t i = persistent_->Root()->ChildCount(); i > 0; --i) {
        DestroyNow(persistent_->Root()->Child(i - 1));
    }
    // Cleared after the teardown, because OnDestroy hooks can still schedule work.
    routines_.Clear();
    calls_.Clear();
    tweens_.Clear();
    scene_.reset();
    persistent_.reset();
    // Another engine may have become current in the meantime; its registration stays.
    if (current_ == this) {
        current_ = nullptr;
    }
}

void Engine::AddHook(Hook hook, std::function<void()> call) {
    hooks_[static_cast<int>(hook)].push_back(std::move(call));
}

namespace {
std::vector<std::function<void()>>& ServiceHooks(Engine::Hook hook) {
    // A function-local static exists from its first use, so services can register during static
    // initialisation. The size matches the Hook enumerators, as does that of hooks_; a new hook
    // needs both enlarged.
    static std::vector<std::function<void()>> services[3];
    return services[static_cast<int>(hook)];
}
}  // namespace

void Engine::AddServiceHook(Hook hook, std::function<void()> call) {
    ServiceHooks(hook).push_back(std::move(call));
}

void Engine::RunHooks(Hook hook) {
    const auto& services = ServiceHooks(hook);
    for (size_t i = 0; i < services.size(); ++i) {
        services[i]();
    }
    auto& list = hooks_[static_cast<int>(hook)];
    for (size_t i = 0; i < list.size(); ++i) {
        // The copy keeps the callable alive if it adds a hook and the vector moves. The loop reads
        // the live size, so a hook added to this phase still runs in the same pass.
        auto call = list[i];
        call();
    }
}

// ---------------------------------------------------------------- frame

// Calls `hook` on the components of `list` that were in it when the phase began; a class whose
// hook turns out to be the base's (it clears `owns`) leaves the list.
void Engine::RunPerFrame(UpdateList& list, void (Component::*hook)(), bool Component::*owns) {
    // Removal leaves null entries and additions go to the end, so indices below this count stay
    // valid until Compact.
    const size_t count = list.items.size();
    for (size_t i = 0; i < count; ++i) {
        if (Component* c = list.items[i]) {
            (c->*hook)();
            // The component is read after its hook returns, so a hook must not free it directly;
            // Destroy defers that to the destroy phase.
            if (!(c->*owns)) {
                list.Remove(c);
            }
        }
    }
    list.Compact();
}

void Engine::Frame() {
    // With several engines, the one running a frame becomes current, so Time and the free Destroy
    // functions act on it.
    current_ = this;
    ++frame_;

    RunHooks(Hook::Input);

    // The clock receives the nearest due time of all timed work, plus a flag that is set when
    // starts are queued. A new source of timed work has to join this minimum.
    bool everyFrame = !startQueue_.empty();
    int64_t deadline = routines_.NextDeadline(everyFrame);
    deadline = std::min({deadline, calls_.NextDeadline(), tweens_.NextDeadline()});
    for (const auto& t : timedDestroys_) {
        deadline = std::min(deadline, t.due);
    }
    const int64_t previous = now_;
    // Time never goes backwards; a lower tick gives a delta of 0.
    now_ = std::max(previous, clock_->Tick(deadline, everyFrame));
    deltaTime_ = static_cast<double>(now_ - previous) * 1e-9;

    RunHooks(Hook::Http);

    // First-active steps, for components enabled before this frame.
    const size_t starts = startQueue_.size();
    for (size_t i = 0; i < starts; ++i) {
        const StartEntry entry = startQueue_[i];
        // An entry stamped with this frame waits: a component enabled by the input hook of frame 8
        // starts in frame 9.
        if (entry.frame >= frame_) {
            continue;
        }
        auto* c = static_cast<Component*>(ObjectRegistry::Resolve(entry.component));
        // The entry is blanked and swept after the loop, because OnFirstActive can append to the
        // queue while it is walked.
        startQueue_[i].component = {};
        if (!c) {
            continue;
        }
        c->startQueued_ = false;
        // A component disabled before its start is dropped here. Its queued flag is already clear,
        // so enabling it later queues it again.
        if (c->started_ || !c->IsActiveAndEnabled() || !c->enableNotified_) {
            continue;
        }
        // Set before the hook, so that a disable and enable inside it does not queue a second
        // start.
        c->started_ = true;
        c->OnFirstActive();
        // The hook may have destroyed or disabled the component, so its handle is resolved before
        // the pointer is used again.
        if (ObjectRegistry::Resolve(entry.component) && c->IsActiveAndEnabled() && c->enableNotified_) {
            AddToUpdate(c);
        }
    }
    std::erase_if(startQueue_, [](const StartEntry& e) { return e.component.IsNull(); });

    RunPerFrame(updates_, &Component::OnUpdate, &Component::ownsUpdate_);

    routines_.Run(frame_, now_);
    tweens_.Run(frame_, now_);
    calls_.Run(frame_, now_);

    RunPerFrame(afterUpdates_, &Component::OnAfterUpdate, &Component::ownsAfterUpdate_);

    RunDestroyPhase();

    RunHooks(Hook::Render);
}

void Engine::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        Frame();
    }
}

void Engine::RunFor(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest nanosecond instead of cutting off: 0.25 s
    // becomes 250000000.
    const int64_t end = now_ + static_cast<int64_t>(seconds * 1e9 + 0.5);
    while (now_ < end && !quit_) {
        Frame();
    }
}

bool Engine::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const int64_t end = now_ + static_cast<int64_t>(maxSeconds * 1e9 + 0.5);
    while (!done()) {
        if (now_ >= end || quit_) {
            // The condition is asked once more, so one that has just come true still counts at the
            // time limit or on quit.
            return done();
        }
        Frame();
    }
    return true;
}

void Engine::Run() {
    using clock = std::chrono::steady_clock;
    while (!quit_) {
        const auto begin = clock::now();
        Frame();
        // Measured from the start of the frame, so its work counts towards its length: 5 ms of
        // work in a 16 ms frame leaves 11 ms of sleep. A virtual clock runs without sleeping.
        const auto target = begin + std::chrono::nanoseconds(clock_->FrameLength());
        if (!clock_->IsVirtual()) {
            std::this_thread::sleep_until(target);
        }
    }
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(const std::string& name, std::function<void(Scene&)> setUp) {
    setUps_[name] = std::move(setUp);
}

void Engine::LoadScene(const std::string& name) {
    if (!HasScene(name)) {
        std::fprintf(stderr, "engine: no scene named \"%s\"\n", name.c_str());
        return;
    }
    // The last valid request in a frame wins; an unknown name leaves an earlier request in place.
    pendingScene_ = name;
}

bool Engine::LoadSceneNow(const std::string& name) {
    auto it = setUps_.find(name);
    if (it == setUps_.end()) {
        std::fprintf(stderr, "engine: no scene named \"%s\"\n", name.c_str());
        return false;
    }
    // Unloading comes after the lookup, so an unknown name leaves the current scene untouched.
    UnloadScene();
    scene_ = std::make_unique<Scene>(name);
    // Copied so that the set-up function can register its own name again while it runs.
    auto setUp = it->second;
    // The build bracket holds back the create hooks until the whole scene is assembled.
    BeginBuild();
    setUp(*scene_);
    EndBuild();
    return true;
}

void Engine::UnloadScene() {
    if (!scene_) {
        return;
    }
    SceneObject* root = scene_->Root();
    // The child count is read again on every pass, since OnDestroy hooks may add or remove
    // top-level objects.
    while (root->ChildCount() > 0) {
        DestroyNow(root->Child(root->ChildCount() - 1));
    }
}

void Engine::KeepAcrossScenes(SceneObject* object) {
    if (!object) {
        return;
    }
    SceneObject* top = object;
    // Climbs to the ancestor directly below the hidden root, so a nested object takes its whole
    // top-level tree along. With root, house, room and lamp nested in that order, keeping the lamp
    // moves the house.
    while (top->Parent() && top->Parent()->Parent()) {
        top = top->Parent();
    }
    if (top->GetScene() == persistent_.get()) {
        return;
    }
    top->SetParent(persistent_->Root(), true);
}

SceneObject* Engine::FindObject(const std::string& name, bool includeInactive) const {
    for (Scene* s : {scene_.get(), persistent_.get()}) {
        if (!s) {
            continue;
        }
        SceneObject* found = s->FindDeep(name);
        // An inactive match does not end the search; the persistent scene is still tried.
        if (found && (includeInactive || found->ActiveInHierarchy())) {
            return found;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

void Engine::EndBuild() {
    // Inner builds just lower the depth, and an end without a matching begin is ignored.
    if (buildDepth_ == 0 || --buildDepth_ > 0) {
        return;
    }
    // Every component of the batch is created before any of them is enabled.
    while (!pendingCreate_.empty()) {
        // Taking the batch out first lets a hook open a build of its own without touching the
        // entries walked here.
        auto batch = std::move(pendingCreate_);
        pendingCreate_.clear();
        std::vector<Component*> created;
        for (Handle h : batch) {
            auto* c = static_cast<Component*>(ObjectRegistry::Resolve(h));
            if (c && !c->created_) {
                c->created_ = true;
                c->OnCreate();
            }
        }
        for (Handle h : batch) {
            auto* c = static_cast<Component*>(ObjectRegistry::Resolve(h));
            if (c && c->IsActiveAndEnabled()) {
                NotifyEnable(c);
            }
        }
    }
}

void Engine::ComponentAttached(Component* c) {
    if (buildDepth_ > 0) {
        pendingCreate_.push_back(c->GetHandle());
    } else {
        RunCreate(c);
    }
}

void Engine::RunCreate(Component* c) {
    // Taken before the hook, because c may be gone once OnCreate returns.
    const Handle h = c->GetHandle();
    c->created_ = true;
    c->OnCreate();
    if (ObjectRegistry::Resolve(h) && c->IsActiveAndEnabled()) {
        NotifyEnable(c);
    }
}

void Engine::NotifyEnable(Component* c) {
    // Keeps the order of the hooks: enable follows create, runs once until the next disable, and
    // does not run during destruction.
    if (c->enableNotified_ || !c->created_ || c->destroying_) {
        return;
    }
    c->enableNotified_ = true;
    const Handle h = c->GetHandle();
    c->OnEnable();
    // OnEnable may have destroyed the component or disabled it again, which clears the flag;
    // either way it must not be queued.
    if (!ObjectRegistry::Resolve(h) || !c->enableNotified_) {
        return;
    }
    // A component that has had its first-active step returns to the update lists at once; others
    // wait for the start queue.
    if (c->started_) {
        AddToUpdate(c);
    } else {
        QueueStart(c);
    }
}

void Engine::NotifyDisable(Component* c) {
    if (!c->enableNotified_) {
        return;
    }
    // Cleared before the hook, so a nested disable returns early and OnDisable runs once.
    c->enableNotified_ = false;
    RemoveFromUpdate(c);
    c->OnDisable();
}

void Engine::QueueStart(Component* c) {
    if (c->startQueued_) {
        return;
    }
    c->startQueued_ = true;
    startQueue_.push_back({c->GetHandle(), frame_});
}

void Engine::AddToUpdate(Component* c) {
    if (c->ownsUpdate_) {
        updates_.Add(c);
    }
    if (c->ownsAfterUpdate_) {
        afterUpdates_.Add(c);
    }
}

void Engine::RemoveFromUpdate(Component* c) {
    updates_.Remove(c);
    afterUpdates_.Remove(c);
}

void Engine::UpdateList::Add(Component* c) {
    // The slot holds the component's index in items, or a negative value when it is not listed.
    // That makes a repeated Add harmless and lets Remove work without a search.
    if (c->*slot >= 0) {
        return;
    }
    c->*slot = static_cast<int>(items.size());
    items.push_back(c);
}

void Engine::UpdateList::Remove(Component* c) {
    if (c->*slot < 0) {
        return;
    }
    // Blanked rather than erased, because RunPerFrame may be walking the list and other
    // components' slots hold indices into it.
    items[static_cast<size_t>(c->*slot)] = nullptr;
    c->*slot = -1;
    holes = true;
}

void Engine::UpdateList::Compact() {
    if (!holes) {
        return;
    }
    // Closes the gaps in order and rewrites the slots: in a list of first, null, third, the third
    // moves from index 2 to 1 and its slot follows. The write position never passes the read
    // position.
    size_t out = 0;
    for (Component* c : items) {
        if (c) {
            c->*slot = static_cast<int>(out);
            items[out++] = c;
        }
    }
    items.resize(out);
    holes = false;
}

// Visits an object's components before its children. It walks the live vectors, so the callback
// must not change the tree; callers collect handles and act afterwards.
template <class F>
void Engine::ForEachComponent(SceneObject* root, F&& f) {
    for (const auto& c : root->components_) {
        f(c.get());
    }
    for (const auto& child : root->children_) {
        ForEachComponent(child.get(), f);
    }
}

void Engine::ActivityChanged(SceneObject* object, bool nowActive) {
    // Collect first: the hooks may change the tree.
    std::vector<Handle> affected;
    ForEachComponent(object, [&](Component* c) { affected.push_back(c->GetHandle()); });
    for (Handle h : affected) {
        auto* c = static_cast<Component*>(ObjectRegistry::Resolve(h));
        // A component still waiting for its create step is skipped; the end of the build enables
        // it if it is active by then.
        if (!c || !c->created_) {
            continue;
        }
        // Each component is tested for its present state, since an earlier hook in this loop may
        // have switched it again.
        if (nowActive) {
            if (c->IsActiveAndEnabled()) {
                NotifyEnable(c);
            }
        } else if (!c->GetObject()->ActiveInHierarchy()) {
            // Routines end with their object's activity; delayed calls and tweens go on.
            routines_.StopAll(c);
            NotifyDisable(c);
        }
    }
}

void Engine::NotifyPause(bool paused) {
    NotifyRunning([paused](Component& c) { c.OnPause(paused); });
}

void Engine::NotifyFocus(bool focused) {
    NotifyRunning([focused](Component& c) { c.OnFocus(focused); });
}

void Engine::NotifyRunning(const std::function<void(Component&)>& notify) {
    // Handles first: a notified component may destroy or create others.
    std::vector<Handle> all;
    for (Scene* s : {scene_.get(), persistent_.get()}) {
        ForEachComponent(s->Root(), [&](Component* c) { all.push_back(c->GetHandle()); });
    }
    for (Handle h : all) {
        auto* c = static_cast<Component*>(ObjectRegistry::Resolve(h));
        if (c && c->created_ && c->IsActiveAndEnabled()) {
            notify(*c);
        }
    }
}

// ---------------------------------------------------------------- destruction

void Engine::Destroy(SceneObject* object, double delaySeconds) {
    if (!object || object->destroying_ || !object->parent_) {
        return;  // the hidden scene roots are never destroyed by game code
    }
    // The destroying flag stays clear while a timer runs, so an immediate Destroy still works in
    // the meantime. The timer then finds a dead handle and does nothing.
    if (delaySeconds > 0) {
        timedDestroys_.push_back(
            {object->GetHandle(), now_ + static_cast<int64_t>(delaySeconds * 1e9 + 0.5)});
        return;
    }
    // The flag also keeps an object from being queued twice.
    object->destroying_ = true;
    destroyQueue_.push_back(object->GetHandle());
}

void Engine::Destroy(Component* component) {
    if (!component || component->destroying_) {
        return;
    }
    component->destroying_ = true;
    destroyQueue_.push_back(component->GetHandle());
}

void Engine::RunDestroyPhase() {
    for (auto& t : timedDestroys_) {
        if (t.due <= now_) {
            // A zero delay appends to destroyQueue_, not to the list being walked, and the loop
            // below handles it in this same phase.
            if (auto* o = dynamic_cast<SceneObject*>(ObjectRegistry::Resolve(t.object))) {
                Destroy(o, 0);
            }
            t.object = {};
        }
    }
    std::erase_if(timedDestroys_, [](const TimedDestroy& t) { return t.object.IsNull(); });

    // OnDestroy may destroy more; keep going until nothing is left.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (Handle h : queue) {
            // Resolves to null when an earlier entry, such as the parent, already took this one
            // down; both casts then fail and it is skipped.
            Object* o = ObjectRegistry::Resolve(h);
            if (auto* obj = dynamic_cast<SceneObject*>(o)) {
                DestroyNow(obj);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                DestroyComponentNow(c);
            }
        }
    }

    if (!pendingScene_.empty()) {
        // The request is cleared before loading, so a LoadScene made by the new scene's set-up is
        // kept for the next frame.
        const std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        LoadSceneNow(name);
    }
}

void Engine::TearDown(Component* c) {
    routines_.StopAll(c);
    calls_.CancelAll(c->GetHandle());
    tweens_.KillAll(c->GetHandle());
    RemoveFromUpdate(c);
}

// Works in passes over handles collected up front: disable every component, run the OnDestroy
// hooks, kill the objects' tweens, then free the tree. Each component thus gets its OnDisable
// before any OnDestroy of this pass runs.
void Engine::DestroyNow(SceneObject* object) {
    std::vector<Handle> comps;
    std::vector<Handle> objects;
    std::function<void(SceneObject*)> collect = [&](SceneObject* o) {
        o->destroying_ = true;
        objects.push_back(o->GetHandle());
        for (const auto& c : o->components_) {
            comps.push_back(c->GetHandle());
        }
        for (const auto& child : o->children_) {
            collect(child.get());
        }
    };
    collect(object);
    for (Handle h : comps) {
        if (auto* c = static_cast<Component*>(ObjectRegistry::Resolve(h))) {
            NotifyDisable(c);
        }
    }
    for (Handle h : comps) {
        if (auto* c = static_cast<Component*>(ObjectRegistry::Resolve(h))) {
            c->destroying_ = true;
            TearDown(c);
            if (c->created_) {
                c->OnDestroy();
            }
            TearDown(c);  // OnDestroy may have scheduled work of its own
        }
    }
    for (Handle h : objects) {
        tweens_.KillAll(h);
    }
    // The first handle is the object itself, as collect records a parent before its children. A
    // hook may have freed it already, and a scene root has no parent list to leave.
    auto* target = dynamic_cast<SceneObject*>(ObjectRegistry::Resolve(objects.front()));
    if (!target || !target->parent_) {
        return;
    }
    auto& siblings = target->parent_->children_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == target; });
    if (it != siblings.end()) {
        // Moved out before the erase, so the destructors run when the sibling list is already
        // consistent.
        std::unique_ptr<SceneObject> doomed = std::move(*it);
        siblings.erase(it);
        doomed.reset();
    }
}

void Engine::DestroyComponentNow(Component* c) {
    const Handle h = c->GetHandle();
    NotifyDisable(c);
    // The hook may have freed the component, so the saved handle is checked before c is used
    // again.
    if (!ObjectRegistry::Resolve(h)) {
        return;
    }
    TearDown(c);
    if (c->created_) {
        c->OnDestroy();
    }
    if (!ObjectRegistry::Resolve(h)) {
        return;
    }
    TearDown(c);
    SceneObject* owner = c->object_;
    auto& list = owner->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; });
    if (it != list.end()) {
        std::unique_ptr<Component> doomed = std::move(*it);
        list.erase(it);
        doomed.reset();
    }
}

void Destroy(SceneObject* object, double delaySeconds) {
    // Without a current engine the request is dropped.
    if (Engine* e = Engine::Current()) {
        e->Destroy(object, delaySeconds);
    }
}

void Destroy(Component* component) {
    if (Engine* e = Engine::Current()) {
        e->Destroy(component);
    }
}

}  // namespace nl
