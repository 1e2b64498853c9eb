/*
 * Releases copies of a template over time, paced by the clock instead of by frames. Run resets the
 * counters and the start time, and OnUpdate then launches as many objects as DueCount says are due
 * until Count is reached. A static map shared by the emitters lets the static Run find one by
 * name.
 */
#include "effects/BurstEmitter.h"

#include <cmath>
#include <cstdio>

#include "effects/MovingObject.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"

namespace nl {
namespace {

// A life time the engine can schedule: not a number counts as 0, and a day is plenty.
double LifeSeconds(float seconds) {
    constexpr double kLongest = 86400;
    return seconds > 0 ? std::fmin(static_cast<double>(seconds), kLongest) : 0.0;
}

}  // namespace

std::map<std::string, Ref<BurstEmitter>>& BurstEmitter::AnimationsMap() {
    static std::map<std::string, Ref<BurstEmitter>> map;
    return map;
}

void BurstEmitter::OnCreate() {
    // The name is copied so that OnDestroy finds the right entry even if Name changes later. A
    // second emitter with the same name replaces the first in the map.
    registered_ = Name;
    AnimationsMap()[registered_] = this;
}

void BurstEmitter::OnDestroy() {
    // A later emitter of the same name may have taken the entry; only this one's goes.
    auto& map = AnimationsMap();
    if (auto it = map.find(registered_); it != map.end() && it->second == this) {
        map.erase(it);
    }
}

void BurstEmitter::OnEnable() {
    if (runOnStart) {
        Run();
    }
}

void BurstEmitter::Run() {
    _launchedCount = 0;
    _delay = Count > 0 ? Duration / static_cast<float>(Count) : 0.0f;
    _startTime = Time::Now();
    _isRunning = Count > 0;
}

void BurstEmitter::Run(const std::string& name) {
    if (BurstEmitter* a = Find(name)) {
        a->Run();
        return;
    }
    std::fprintf(stderr, "effects: no burst emitter is named \"%s\"\n", name.c_str());
}

BurstEmitter* BurstEmitter::Find(const std::string& name) {
    auto& map = AnimationsMap();
    auto it = map.find(name);
    return it != map.end() ? it->second.Get() : nullptr;
}

int32_t BurstEmitter::DueCount(double elapsed) const {
    if (Count <= 0) {
        return 0;
    }
    // No spacing (a duration of 0 or less, or not a number): everything leaves at once.
    if (!(_delay > 0)) {
        return Count;
    }
    // With Count 4 and Duration 2 the spacing is 0.5, so after 1.1 seconds floor(2.2) + 1 = 3
    // objects are due. The comparison below is made in double, so a long elapsed time cannot
    // overflow the cast.
    const double released = std::floor(std::fmax(elapsed, 0.0) / static_cast<double>(_delay)) + 1;
    return released < static_cast<double>(Count) ? static_cast<int32_t>(released) : Count;
}

void BurstEmitter::OnUpdate() {
    if (!_isRunning) {
        return;
    }
    const int32_t due = DueCount(Time::Now() - _startTime);
    // A slow frame catches up by launching several objects. Failed launches count too, so a run
    // with an empty template still ends.
    while (_launchedCount < due) {
        Launch();
        ++_launchedCount;
    }
    if (_launchedCount >= Count) {
        _isRunning = false;
    }
}

SceneObject* BurstEmitter::Launch() {
    SceneObject* o = InstantiateAs<SceneObject>(ObjectTemplate, Transform());
    if (!o) {
        return nullptr;
    }
    // The position replaces the template's own, while the start rotation is added to it.
    o->localPosition = Vector3::Scale(Random::InsideUnitSphere(), SpawnEllipsoid);
    o->localEulerAngles += Random::Between(MinStartRotation, MaxStartRotation);
    MovingObject* mover = o->AddComponent<MovingObject>();
    mover->Velocity = Random::Between(MinVelocity, MaxVelocity);
    mover->Speed = StartSpeed;
    mover->Acceleration = Acceleration;
    mover->Rotation = Random::Between(MinRotation, MaxRotation);
    mover->SetRenderDelay(RenderDelay);
    Destroy(o, LifeSeconds(LifeTime));
    return o;
}

}  // namespace nl
