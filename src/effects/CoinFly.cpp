/*
 * Spawns coins in a chain of delayed calls: RunAnim resets the counter and releases the first
 * coin, and SpawObj schedules itself again until the counter passes inTime. Each coin then runs on
 * its own tweens, and the end of its move destroys it.
 */
#include "effects/CoinFly.h"

#include "platform/audio/AudioSource.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Tween.h"
#include "platform/render/Camera.h"

namespace nl {
namespace {

constexpr const char* kSpawnCall = "SpawObj";

Vector3 MainCameraPosition(const SceneObject& self) {
    const Scene* scene = self.GetScene();
    const Camera* camera = scene ? scene->Root()->GetComponentInChildren<Camera>() : nullptr;
    return camera ? camera->Obj().WorldPosition() : Vector3{};
}

}  // namespace

void CoinFly::RunAnim(float intime) {
    // A length that is not a number would reach the tweens as one: it counts as 0.
    inTime = intime >= 0 ? intime : 0.0f;
    counttime = 0;
    SpawObj();
    if (sound) {
        AudioSource::PlayClipAtPoint(sound, MainCameraPosition(Obj()), 1.0f);
    }
}

void CoinFly::UpdatePos(SceneObject* /*start*/, SceneObject* /*end*/) {
    RunAnim(5);
}

void CoinFly::SpawObj() {
    // Counted before the test below, so even a length of 0 gives one coin; 0.12 gives three, at
    // counts 0.05, 0.10 and 0.15.
    counttime += kSpawnStep;
    SceneObject& self = Obj();
    if (SceneObject* coin = objFly.Instantiate(&self)) {
        coin->localScale = scale;
        const Vector3 from = startPos ? startPos->WorldPosition() : self.WorldPosition();
        const float dx = Random::Range(-kScatter, kScatter);
        const float dy = Random::Range(-kScatter, kScatter);
        coin->localPosition = self.InverseTransformPoint(from) + Vector3{dx, dy, 0};
        const float d = Random::Range(0.5f, inTime * 0.5f);
        const Vector3 to = endPos ? endPos->WorldPosition() : from;
        Ref<SceneObject> flying(coin);
        // Held through a Ref, because the coin may be destroyed before the tween completes.
        Tween::Move(coin, to, d).OnComplete([flying] { Destroy(flying.Get()); });
        // 720 degrees is the same orientation as 0, so the full turns must be kept for any spin to
        // show.
        Tween::RotateTo(coin, {720, 720, 720}, d, RotateMode::KeepTurns);
    }
    if (counttime <= inTime) {
        Invoke(kSpawnCall, kSpawnStep, [this] { SpawObj(); });
    }
}

}  // namespace nl
