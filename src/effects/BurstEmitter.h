#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "effects/EffectNodeBase.h"
#include "platform/base/Math.h"
#include "platform/core/Template.h"

namespace nl {

// A burst emitter: a run releases Count copies of ObjectTemplate evenly over Duration
// seconds, the first at once, each from a random point of a small ellipsoid with a random
// start rotation, velocity and spin, moved by a MovingObject and removed after LifeTime.
// Every emitter registers under its Name, so others can start it by name.
class BurstEmitter : public EffectNodeBase {
public:
    std::string Name;
    Template ObjectTemplate;
    Vector3 SpawnEllipsoid{};  // half-axes of the spawn volume, in the emitter's space
    int32_t Count = 0;         // objects per run; 0 or less releases nothing
    float Duration = 0;        // seconds over which they leave; 0 or less: all at once
    Vector3 MinVelocity{};
    Vector3 MaxVelocity{};
    Vector3 Acceleration{};
    float StartSpeed = 1;
    Vector3 MinStartRotation{};
    Vector3 MaxStartRotation{};
    Vector3 MinRotation{};
    Vector3 MaxRotation{};
    float LifeTime = 1;     // seconds
    float RenderDelay = 0;  // seconds each object stays unseen after release
    bool runOnStart = false;

    void OnCreate() override;
    void OnEnable() override;
    void OnUpdate() override;
    void OnDestroy() override;

    // Starts a run (again from zero when one is going on).
    void Run();
    // Starts the run of the emitter registered under `name`; with none, one line on stderr.
    static void Run(const std::string& name);
    // The emitter registered under `name`, if it still exists.
    static BurstEmitter* Find(const std::string& name);
    // Releases one object at once, outside any run; the object, or nothing without a template.
    SceneObject* Launch();

    bool IsRunning() const { return _isRunning; }
    int32_t LaunchedCount() const { return _launchedCount; }

private:
    static std::map<std::string, Ref<BurstEmitter>>& AnimationsMap();
    // How many objects of the run should have left after `elapsed` seconds, at most Count.
    int32_t DueCount(double elapsed) const;

    int32_t _launchedCount = 0;
    bool _isRunning = false;
    float _delay = 0;         // seconds between releases
    double _startTime = 0;    // clock time at which the run started
    std::string registered_;  // the name this emitter is registered under
};

}  // namespace nl
