/*
 * Keeps started routines in a list and resumes each when its wait is over. Start takes over the
 * coroutine frame, Run checks owner, frame number and wait kind before resuming the innermost
 * coroutine, and Finish ends a routine. Stopped entries stay in the list until the end of Run, so
 * a routine that stops others does not shift the indices Run is walking.
 */
#include "platform/core/RoutineScheduler.h"

#include <algorithm>
#include <limits>

#include "platform/core/Component.h"

namespace nl {

RoutineScheduler::~RoutineScheduler() {
    Clear();
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine, uint64_t frame) {
    if (!routine.Valid()) {
        return {};
    }
    auto state = std::make_unique<RoutineState>();
    state->id = nextId_++;
    state->owner = owner ? owner->GetHandle() : Handle{};
    state->root = routine.Release();
    state->current = state->root;
    state->kind = WaitKind::Start;
    state->lastFrame = frame;
    state->scheduler = this;
    // The awaiters reach this bookkeeping through the promise. The state has its own heap
    // allocation, so growth of states_ does not move it.
    state->root.promise().state = state.get();
    RoutineHandle handle{state->id};
    states_.push_back(std::move(state));
    return handle;
}

void RoutineScheduler::Finish(RoutineState& state) {
    state.stopped = true;
    dirty_ = true;
    // A routine may stop itself in the middle of a step, while its frame is still executing. Only
    // the mark is set then, and Run calls Finish again once resume() has returned.
    if (state.running) {
        return;  // destroyed after its current step returns
    }
    if (state.root) {
        // A child awaited as a temporary lives inside its parent's frame, so destroying the root
        // takes the nested frames with it.
        state.root.destroy();
        state.root = {};
        state.current = {};
    }
    state.until = nullptr;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (handle.IsNull()) {
        return;
    }
    for (auto& s : states_) {
        if (s->id == handle.id && !s->stopped) {
            Finish(*s);
            return;
        }
    }
}

void RoutineScheduler::StopAll(const Component* owner) {
    if (!owner) {
        return;
    }
    const Handle h = owner->GetHandle();
    for (auto& s : states_) {
        if (s->owner == h && !s->stopped) {
            Finish(*s);
        }
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    for (const auto& s : states_) {
        if (s->id == handle.id) {
            // A routine whose owner no longer resolves counts as ended even before Run has cleaned
            // it up.
            return !s->stopped && ObjectRegistry::Resolve(s->owner) != nullptr;
        }
    }
    return false;
}

size_t RoutineScheduler::Count() const {
    return static_cast<size_t>(
        std::count_if(states_.begin(), states_.end(), [](const auto& s) { return !s->stopped; }));
}

void RoutineScheduler::Run(uint64_t frame, int64_t now) {
    now_ = now;
    running_ = true;
    const size_t count = states_.size();  // routines started during this phase wait a frame
    for (size_t i = 0; i < count; ++i) {
        RoutineState& s = *states_[i];
        if (s.stopped) {
            continue;
        }
        if (!ObjectRegistry::Resolve(s.owner)) {
            Finish(s);  // its component is gone: end without running another step
            continue;
        }
        // A routine started in frame 10 has lastFrame 10, so Run(10) skips it and Run(11) takes
        // its first step. The same test allows at most one step per frame number.
        if (s.lastFrame >= frame) {
            continue;
        }
        bool ready = false;
        switch (s.kind) {
            case WaitKind::Start:
            case WaitKind::NextFrame:
                ready = true;
                break;
            case WaitKind::Seconds:
                ready = now >= s.deadline;
                break;
            case WaitKind::Until:
                ready = !s.until || s.until();
                break;
        }
        if (!ready) {
            continue;
        }
        s.lastFrame = frame;
        // Cleared before resuming, since the step may store a new condition here.
        s.until = nullptr;
        s.running = true;
        s.current.resume();
        s.running = false;
        // The stopped flag covers a stop or an exception during the step, and done() covers a
        // normal end.
        if (s.stopped || s.root.done()) {
            Finish(s);
        }
    }
    running_ = false;
    if (dirty_) {
        std::erase_if(states_, [](const auto& s) { return s->stopped && !s->running && !s->root; });
        dirty_ = false;
    }
}

void RoutineScheduler::Clear() {
    // Destroying a frame may run destructors that stop other routines; take them all out first.
    auto states = std::move(states_);
    states_.clear();
    for (auto& s : states) {
        if (s->root) {
            s->root.destroy();
            s->root = {};
        }
    }
}

// Sets everyFrame to true but never to false, so the caller must initialise it. Deadlines 5 and 3
// plus one condition wait give 3 and true.
int64_t RoutineScheduler::NextDeadline(bool& everyFrame) const {
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const auto& s : states_) {
        if (s->stopped) {
            continue;
        }
        if (s->kind == WaitKind::Seconds) {
            best = std::min(best, s->deadline);
        } else {
            everyFrame = true;
        }
    }
    return best;
}

}  // namespace nl
