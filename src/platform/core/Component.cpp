/*
 * Passes a component's routines, named delayed calls and enable changes on to the current engine,
 * which owns the schedulers and the frame count. With no current engine nothing is started or
 * cancelled, though SetEnabled still records its flag. Once destroying_ is set new work is
 * refused, while stopping and cancelling still go through.
 */
#include "platform/core/Component.h"

#include <cstdio>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

int64_t Nanos(double seconds) {
    // Rounds to the nearest nanosecond: 1.6e-9 s becomes 2.1 and truncates to 2. Negative and NaN
    // delays give 0.
    return static_cast<int64_t>(seconds > 0 ? seconds * 1e9 + 0.5 : 0);
}

}  // namespace

Component::~Component() {
    // A slot of -1 means not listed; a place in either list requires removal.
    if (Engine* e = Engine::Current(); e && (updateSlot_ >= 0 || afterUpdateSlot_ >= 0)) {
        e->RemoveFromUpdate(this);
    }
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && object_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    // Stored before notifying, so code run by the notification already sees the new state.
    enabled_ = enabled;
    Engine* e = Engine::Current();
    // Before creation or under an inactive object only the flag changes, with no notification.
    if (!e || !created_ || !object_->ActiveInHierarchy()) {
        return;
    }
    if (enabled) {
        e->NotifyEnable(this);
    } else {
        e->NotifyDisable(this);
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    Engine* e = Engine::Current();
    if (!e || destroying_ || !object_ || !object_->ActiveInHierarchy()) {
        // Like a routine stopped by deactivation, one started on an inactive object never runs.
        return {};
    }
    return e->Routines().Start(this, std::move(routine), e->FrameCount());
}

void Component::StopRoutine(RoutineHandle handle) {
    if (Engine* e = Engine::Current()) {
        e->Routines().Stop(handle);
    }
}

void Component::StopAllRoutines() {
    if (Engine* e = Engine::Current()) {
        e->Routines().StopAll(this);
    }
}

void Component::Invoke(const std::string& name, double delaySeconds, std::function<void()> call) {
    if (Engine* e = Engine::Current(); e && !destroying_) {
        e->Calls().Schedule(GetHandle(), name, e->NowNanos() + Nanos(delaySeconds), 0, std::move(call),
                            e->FrameCount());
    }
}

void Component::InvokeRepeating(const std::string& name, double delaySeconds, double rateSeconds,
                                std::function<void()> call) {
    if (Engine* e = Engine::Current(); e && !destroying_) {
        // Invoke passes rate 0 for its single call, so a zero or negative rate is raised to 1 ns
        // here.
        const int64_t rate = std::max<int64_t>(Nanos(rateSeconds), 1);  // at most once a frame
        e->Calls().Schedule(GetHandle(), name, e->NowNanos() + Nanos(delaySeconds), rate, std::move(call),
                            e->FrameCount());
    }
}

void Component::CancelInvoke(const std::string& name) {
    if (Engine* e = Engine::Current()) {
        e->Calls().Cancel(GetHandle(), name);
    }
}

void Component::CancelInvoke() {
    if (Engine* e = Engine::Current()) {
        e->Calls().CancelAll(GetHandle());
    }
}

bool Component::IsInvoking(const std::string& name) const {
    Engine* e = Engine::Current();
    return e && e->Calls().IsPending(GetHandle(), name);
}

}  // namespace nl
