#pragma once

#include <functional>
#include <string>

#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"

namespace nl {

class SceneObject;
class Engine;

// Behaviour attached to a scene object. The engine calls the hooks in this order:
// OnCreate once when the object is built (all objects of a scene are created before any
// OnFirstActive), OnEnable each time the component becomes active, OnFirstActive once
// before its first OnUpdate, OnUpdate every frame, OnAfterUpdate after every component's
// OnUpdate of the frame, OnDisable each time it stops being active, OnDestroy last.
class Component : public Object {
public:
    ~Component() override;

    SceneObject* GetObject() const { return object_; }
    // Shorthand for GetObject(), as scene code reads it.
    SceneObject& Obj() const { return *object_; }

    // A component runs only while it is enabled and its object is active in the hierarchy.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Routines run on the frame loop and end with the object (destroyed or deactivated).
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Named delayed calls: a name may be pending several times; cancelling it cancels all.
    void Invoke(const std::string& name, double delaySeconds, std::function<void()> call);
    void InvokeRepeating(const std::string& name, double delaySeconds, double rateSeconds,
                         std::function<void()> call);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;

    // Lifecycle hooks.
    virtual void OnCreate() {}
    virtual void OnFirstActive() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    // The base versions do nothing; the engine stops calling a hook that a class leaves as is.
    virtual void OnUpdate() { ownsUpdate_ = false; }
    virtual void OnAfterUpdate() { ownsAfterUpdate_ = false; }
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnFocus(bool /*focused*/) {}
    virtual void OnDestroy() {}

protected:
    Component() = default;

private:
    friend class SceneObject;
    friend class Engine;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enableNotified_ = false;  // OnEnable delivered and OnDisable not yet
    bool destroying_ = false;
    bool ownsUpdate_ = true;       // false once the base OnUpdate has run: the class has none
    bool ownsAfterUpdate_ = true;  // the same for OnAfterUpdate
    int updateSlot_ = -1;          // index in the engine's update list while running
    int afterUpdateSlot_ = -1;     // index in its after-update list
};

}  // namespace nl
