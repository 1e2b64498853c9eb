/*
 * Creates tween entries in the current engine's runner and adjusts them through small handles. A
 * Tween holds only an id, so each builder call looks the entry up again and does nothing when the
 * lookup yields null. Id 0 marks a tween that could not be made, which lets a chain of builder
 * calls run harmlessly without an engine or a target.
 */
#include "platform/core/Tween.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

// The entry is bound to the owner by handle rather than by pointer, and stamped with the current
// frame and time, from which a later delay is counted.
TweenRunner::Entry* Make(TweenRunner::Kind kind, const Object* owner, double duration) {
    Engine* e = Engine::Current();
    if (!e || !owner) {
        return nullptr;
    }
    auto* entry = e->Tweens().Create(kind, owner->GetHandle(), e->FrameCount(), e->NowNanos());
    entry->duration = duration;
    return entry;
}

// A tween moving `target` towards `to`, in the way `kind` names.
TweenRunner::Entry* MakeTowards(TweenRunner::Kind kind, const SceneObject* target, Vector3 to,
                                double duration) {
    // Only the end value is recorded; no start value is set at this point.
    auto* entry = Make(kind, target, duration);
    if (entry) {
        entry->to = to;
    }
    return entry;
}

TweenRunner::Entry* Lookup(uint64_t id) {
    Engine* e = Engine::Current();
    return e && id ? e->Tweens().Find(id) : nullptr;
}

}  // namespace

Tween Tween::MoveLocal(SceneObject* target, Vector3 to, double duration) {
    auto* e = MakeTowards(TweenRunner::Kind::LocalPosition, target, to, duration);
    return Tween(e ? e->id : 0);
}

Tween Tween::Move(SceneObject* target, Vector3 worldTo, double duration) {
    auto* e = MakeTowards(TweenRunner::Kind::WorldPosition, target, worldTo, duration);
    return Tween(e ? e->id : 0);
}

Tween Tween::ScaleTo(SceneObject* target, Vector3 to, double duration) {
    auto* e = MakeTowards(TweenRunner::Kind::Scale, target, to, duration);
    return Tween(e ? e->id : 0);
}

Tween Tween::RotateTo(SceneObject* target, Vector3 eulerTo, double duration, RotateMode mode) {
    auto* e = MakeTowards(TweenRunner::Kind::Rotation, target, eulerTo, duration);
    if (!e) {
        return Tween(0);
    }
    // The mode travels with the entry because the angles are not resolved here: eulerTo is stored
    // just as given, so 1080 stays 1080.
    e->rotateMode = mode;
    return Tween(e->id);
}

Tween Tween::Value(Object* owner, double from, double to, double duration,
                   std::function<void(double)> setter) {
    auto* e = Make(TweenRunner::Kind::Value, owner, duration);
    if (!e) {
        return Tween(0);
    }
    e->valueFrom = from;
    e->valueTo = to;
    // The entry takes over the setter, so whatever it captures by reference must outlive the
    // tween.
    e->setter = std::move(setter);
    return Tween(e->id);
}

Tween Tween::Sequence(Object* owner) {
    // A sequence gets a duration of 0 at creation, and its content comes from Append.
    auto* e = Make(TweenRunner::Kind::Sequence, owner, 0);
    return Tween(e ? e->id : 0);
}

Tween& Tween::Append(Tween tween) {
    // Both handles need a real id, so a step that could not be created is skipped and the rest of
    // the sequence stays intact.
    if (Engine* e = Engine::Current(); e && id_ && tween.id_) {
        e->Tweens().Append(id_, tween.id_);
    }
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto* e = Lookup(id_)) {
        e->ease = ease;
    }
    return *this;
}

Tween& Tween::SetDelay(double seconds) {
    // Once the tween has begun, its start time is fixed and a new delay is ignored.
    if (auto* e = Lookup(id_); e && !e->begun) {
        e->delay = seconds > 0 ? seconds : 0;
        // Counted from creation, not from the previous start, so a second call replaces the first.
        // With created at 2000000000, a delay of 0.25 gives 2250000000, and a later 0.5 gives
        // 2500000000.
        e->start = e->created + static_cast<int64_t>(e->delay * 1e9 + 0.5);
    }
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    if (auto* e = Lookup(id_)) {
        // There is one slot per entry, so a second callback replaces the first; OnComplete works
        // the same way.
        e->onUpdate = std::move(callback);
    }
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (auto* e = Lookup(id_)) {
        e->onComplete = std::move(callback);
    }
    return *this;
}

void Tween::Kill(bool complete) {
    if (Engine* e = Engine::Current(); e && id_) {
        e->Tweens().Kill(id_, complete);
    }
}

bool Tween::IsActive() const {
    Engine* e = Engine::Current();
    return e && id_ && e->Tweens().IsActive(id_);
}

void Tween::KillAll(const Object* owner) {
    if (Engine* e = Engine::Current(); e && owner) {
        e->Tweens().KillAll(owner->GetHandle());
    }
}

}  // namespace nl
