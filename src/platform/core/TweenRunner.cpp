/*
 * Moves tweens and sequences forward, one step for each Run(). Create() makes an entry, Append()
 * can place it under a sequence, and Advance() takes it through Begin(), which captures the start
 * value, Apply(), which writes the eased value, and Complete(). entries_ owns the entries and
 * byId_ points into them, so both must change together. An entry that ends is only marked done;
 * Run() erases it after its loop, so callbacks can create or kill tweens while the loop is walking
 * entries_.
 */
#include "platform/core/TweenRunner.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/SceneObject.h"

namespace nl {
namespace {

int64_t Nanos(double seconds) {
    // Negative seconds count as zero; 0.25 gives 250,000,000.
    return static_cast<int64_t>(std::llround(std::max(seconds, 0.0) * 1e9));
}

// Signed difference from a to b in degrees along the shorter way round.
float ShortestDelta(float a, float b) {
    // fmod keeps the sign, so d lies between -360 and 360. From 350 to 10 it is -340, which
    // becomes 20; from 10 to 350 it is 340, which becomes -20.
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) {
        d -= 360.0f;
    } else if (d < -180.0f) {
        d += 360.0f;
    }
    return d;
}

}  // namespace

TweenRunner::Entry* TweenRunner::Create(Kind kind, Handle owner, uint64_t frame, int64_t now) {
    auto e = std::make_unique<Entry>();
    // Ids start at 1, which leaves 0 free to mean "no parent".
    e->id = nextId_++;
    e->kind = kind;
    e->owner = owner;
    e->created = now;
    e->start = now;
    e->addedFrame = frame;
    // The entry lives on the heap, so this pointer stays valid when entries_ grows.
    Entry* raw = e.get();
    byId_[raw->id] = raw;
    entries_.push_back(std::move(e));
    return raw;
}

TweenRunner::Entry* TweenRunner::Find(uint64_t id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

void TweenRunner::Append(uint64_t sequence, uint64_t child) {
    Entry* seq = Find(sequence);
    Entry* c = Find(child);
    if (!seq || !c || seq->kind != Kind::Sequence || c == seq || c->parent != 0 || c->begun) {
        return;
    }
    // A non-zero parent makes Run(), Count() and NextDeadline() pass over the child; from here on
    // its sequence drives it.
    c->parent = seq->id;
    seq->children.push_back(child);
}

void TweenRunner::Kill(uint64_t id, bool complete) {
    Entry* e = Find(id);
    if (!e || e->done) {
        return;
    }
    if (complete && ObjectRegistry::Resolve(e->owner)) {
        if (e->kind == Kind::Sequence) {
            // Children before childIndex are already finished; the rest jump to their ends in
            // order.
            for (size_t i = e->childIndex; i < e->children.size(); ++i) {
                Kill(e->children[i], true);
            }
        } else {
            // Begin() is needed even for a jump to the end, because it may rewrite the target
            // angle of a rotation.
            if (!e->begun) {
                Begin(*e);
            }
            Apply(*e, 1.0);
        }
        Complete(*e);
    }
    e->done = true;
    // Children that are still open end without callbacks, since no sequence is left to advance
    // them.
    for (uint64_t c : e->children) {
        if (Entry* child = Find(c)) {
            child->done = true;
        }
    }
    dirty_ = true;
}

// Ends the owner's entries where they stand, with no callbacks and no final value. It only marks
// them, so entries_ keeps its layout.
void TweenRunner::KillAll(Handle owner) {
    for (auto& e : entries_) {
        if (!e->done && e->owner == owner) {
            e->done = true;
            dirty_ = true;
        }
    }
}

bool TweenRunner::IsActive(uint64_t id) const {
    auto it = byId_.find(id);
    // A finished entry stays in byId_ until Run() clears it out, so finding the id is not enough.
    return it != byId_.end() && !it->second->done && ObjectRegistry::Resolve(it->second->owner);
}

size_t TweenRunner::Count() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const auto& e) { return !e->done && e->parent == 0; }));
}

// Reads the start value when the tween begins moving, not when it was created, so it picks up
// whatever earlier tweens left behind.
void TweenRunner::Begin(Entry& e) {
    e.begun = true;
    auto* obj = static_cast<SceneObject*>(nullptr);
    if (e.kind != Kind::Value && e.kind != Kind::Sequence) {
        obj = dynamic_cast<SceneObject*>(ObjectRegistry::Resolve(e.owner));
        if (!obj) {
            return;
        }
    }
    switch (e.kind) {
        case Kind::LocalPosition:
            e.from = obj->localPosition;
            break;
        case Kind::WorldPosition:
            e.from = obj->WorldPosition();
            break;
        case Kind::Scale:
            e.from = obj->localScale;
            break;
        case Kind::Rotation:
            e.from = obj->localEulerAngles;
            // With from 350 and to 10, Shortest changes the target to 370, a turn of 20 degrees;
            // otherwise the tween would run back through 340.
            if (e.rotateMode == RotateMode::Shortest) {
                // Aim at the equivalent angle nearest to the start, so the tween takes the short way.
                e.to = {e.from.x + ShortestDelta(e.from.x, e.to.x),
                        e.from.y + ShortestDelta(e.from.y, e.to.y),
                        e.from.z + ShortestDelta(e.from.z, e.to.z)};
            }
            break;
        case Kind::Value:
        case Kind::Sequence:
            break;
    }
}

void TweenRunner::Apply(Entry& e, double eased) {
    if (e.kind == Kind::Value) {
        if (e.setter) {
            e.setter(e.valueFrom + (e.valueTo - e.valueFrom) * eased);
        }
    } else if (e.kind != Kind::Sequence) {
        auto* obj = dynamic_cast<SceneObject*>(ObjectRegistry::Resolve(e.owner));
        if (!obj) {
            return;
        }
        // The end uses e.to itself, so no rounding from the interpolation remains.
        const Vector3 v = eased >= 1.0 ? e.to : Vector3::Lerp(e.from, e.to, static_cast<float>(eased));
        switch (e.kind) {
            case Kind::LocalPosition:
                obj->localPosition = v;
                break;
            case Kind::WorldPosition:
                obj->SetWorldPosition(v);
                break;
            case Kind::Scale:
                obj->localScale = v;
                break;
            case Kind::Rotation:
                obj->localEulerAngles = v;
                break;
            default:
                break;
        }
    }
    if (e.onUpdate) {
        // Runs a copy, so the callback may replace e.onUpdate without destroying the function
        // being run.
        auto callback = e.onUpdate;
        callback();
    }
}

void TweenRunner::Complete(Entry& e) {
    e.done = true;
    dirty_ = true;
    if (e.onComplete) {
        // Moved out before the call, so it can run only once.
        auto callback = std::move(e.onComplete);
        e.onComplete = nullptr;
        callback();
    }
}

bool TweenRunner::Advance(Entry& e, int64_t now) {
    if (e.kind == Kind::Sequence) {
        if (now < e.start) {
            return false;
        }
        if (!e.begun) {
            e.begun = true;
            e.cursor = e.start;
        }
        while (e.childIndex < e.children.size()) {
            Entry* child = Find(e.children[e.childIndex]);
            // A killed child leaves the cursor alone, so the next one takes over its place in
            // time.
            if (!child || child->done) {
                ++e.childIndex;
                continue;
            }
            if (!child->begun) {
                // Timed from the planned end of the previous child, not from `now`, so late frames
                // add no drift. If the first child ends at 500 ms and this delay is 0.25 s, it
                // starts at 750 ms, even when the frame comes at 520 ms.
                child->start = e.cursor + Nanos(child->delay);
            }
            if (!Advance(*child, now)) {
                return false;
            }
            e.cursor = child->start + Nanos(child->duration);
            // The loop goes on in the same frame, so a long frame can finish several short
            // children.
            ++e.childIndex;
        }
        if (e.onUpdate) {
            auto callback = e.onUpdate;
            callback();
        }
        Complete(e);
        return true;
    }
    if (now < e.start) {
        return false;
    }
    if (!e.begun) {
        Begin(e);
    }
    // A zero length gives t = 1 at once and avoids dividing by zero. At 50 ms into 0.2 s, t is
    // 0.25.
    const int64_t length = Nanos(e.duration);
    const double t =
        length <= 0 ? 1.0 : std::min(1.0, static_cast<double>(now - e.start) / static_cast<double>(length));
    Apply(e, ApplyEase(e.ease, t));
    // Also covers an owner that went away during the callback. Complete() is skipped, but true
    // still lets a sequence move on.
    if (e.done || !ObjectRegistry::Resolve(e.owner)) {
        return true;  // killed from its own update callback
    }
    if (t >= 1.0) {
        Complete(e);
        return true;
    }
    return false;
}

void TweenRunner::Run(uint64_t frame, int64_t now) {
    const size_t count = entries_.size();  // tweens made during this phase start next frame
    for (size_t i = 0; i < count; ++i) {
        // Callbacks may grow entries_, but that moves only the pointers, so this reference holds.
        Entry& e = *entries_[i];
        if (e.done || e.parent != 0 || e.addedFrame >= frame) {
            continue;
        }
        if (!ObjectRegistry::Resolve(e.owner)) {
            Kill(e.id, false);
            continue;
        }
        Advance(e, now);
    }
    if (dirty_) {
        // The ids go first, while the entries can still be read; otherwise byId_ would keep
        // dangling pointers.
        for (auto& e : entries_) {
            if (e->done) {
                byId_.erase(e->id);
            }
        }
        std::erase_if(entries_, [](const auto& e) { return e->done; });
        dirty_ = false;
    }
}

// nextId_ carries on, so an id from before never matches a new entry.
void TweenRunner::Clear() {
    entries_.clear();
    byId_.clear();
}

// Gives the earliest time at which a top-level entry starts or ends, or the largest int64_t when
// there is none. A sequence answers for its current child: with the cursor at 500 ms and a child
// waiting 0.25 s, that is 750 ms.
int64_t TweenRunner::NextDeadline() const {
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const auto& e : entries_) {
        if (e->done || e->parent != 0) {
            continue;
        }
        if (e->kind == Kind::Sequence) {
            if (!e->begun || e->childIndex >= e->children.size()) {
                best = std::min(best, e->start);
                continue;
            }
            auto it = byId_.find(e->children[e->childIndex]);
            if (it == byId_.end()) {
                best = std::min(best, e->cursor);
                continue;
            }
            const Entry& child = *it->second;
            best = std::min(
                best, child.begun ? child.start + Nanos(child.duration) : e->cursor + Nanos(child.delay));
        } else {
            best = std::min(best, e->begun ? e->start + Nanos(e->duration) : e->start);
        }
    }
    return best;
}

}  // namespace nl
