#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"

namespace nl {

// The coin shower: for about inTime seconds a coin leaves every 0.05 seconds from near
// startPos and flies to endPos (the balance), turning twice about every axis on the way,
// and disappears when it arrives. Coins are children of the shower; the scatter around the
// start point is measured in the shower's own space, so a shower laid over the canvas
// scatters by canvas units.
class CoinFly : public Component {
public:
    static constexpr float kSpawnStep = 0.05f;  // seconds between coins
    static constexpr float kScatter = 10;       // half-width of the start scatter

    float inTime = 5;  // seconds of spawning
    Template objFly;   // one coin
    Ref<SceneObject> startPos;
    Ref<SceneObject> endPos;
    Vector3 scale{1, 1, 1};  // local scale of every coin
    AudioClipPtr sound;      // played once per shower

    // Starts a shower of `intime` seconds (a second call restarts the count while the
    // coins already scheduled keep coming).
    void RunAnim(float intime);
    // Ignores both points and starts a shower of 5 seconds.
    void UpdatePos(SceneObject* start, SceneObject* end);
    // Releases one coin and schedules the next while the shower lasts.
    void SpawObj();

    float CountTime() const { return counttime; }

private:
    float counttime = 0;
};

}  // namespace nl
