#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/Math.h"
#include "platform/core/Ease.h"

namespace nl {

class Object;
class SceneObject;

// How a rotation tween treats angles: the shortest way to the target per axis, or the
// raw difference, so that 0 → 1080 really turns three times.
enum class RotateMode { Shortest, KeepTurns };

// A handle to a running tween, with builder-style set-up. A tween starts counting from
// the frame it was made in, first moves in the next frame, and dies silently with the
// object it is bound to (its target, or the owner of a value tween).
class Tween {
public:
    static Tween MoveLocal(SceneObject* target, Vector3 to, double duration);
    static Tween Move(SceneObject* target, Vector3 worldTo, double duration);
    static Tween ScaleTo(SceneObject* target, Vector3 to, double duration);
    static Tween RotateTo(SceneObject* target, Vector3 eulerTo, double duration,
                          RotateMode mode = RotateMode::Shortest);
    // Any number through a setter, from `from` to `to`.
    static Tween Value(Object* owner, double from, double to, double duration,
                       std::function<void(double)> setter);
    // An empty sequence bound to `owner`; appended tweens play one after another.
    static Tween Sequence(Object* owner);

    Tween& Append(Tween tween);
    Tween& SetEase(Ease ease);
    Tween& SetDelay(double seconds);
    Tween& OnUpdate(std::function<void()> callback);
    Tween& OnComplete(std::function<void()> callback);

    // Ends the tween; with `complete` it jumps to its end and runs its completion.
    void Kill(bool complete = false);
    bool IsActive() const;
    // Ends every tween bound to `owner`.
    static void KillAll(const Object* owner);

    uint64_t Id() const { return id_; }

private:
    friend class TweenRunner;
    explicit Tween(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

}  // namespace nl
