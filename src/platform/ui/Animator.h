#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Tween.h"

namespace nl {

class SceneObject;

// Plays the states of a scene object, chosen by trigger strings.
// Every trigger is recorded in `triggers`, whatever the animator's state. An enabled
// animator then acts on it (a disabled one only records; enabling it later does not
// replay what it missed):
//   - a state added with AddState runs its action;
//   - otherwise "Open" and "Show" make the object appear: it is activated at once and,
//     with `animateScale`, grows from 0.8 of its resting scale to it over kOpenSeconds;
//   - "Close" and "Hide" make it disappear: with `animateScale` it shrinks to 0.8 of its
//     resting scale, and on the first frame kCloseSeconds after the trigger it is
//     deactivated and its resting scale put back. An appear trigger before then cancels
//     the close;
//   - any other trigger does nothing.
// A transition that has started plays on even if the animator is disabled meanwhile.
class Animator : public Component {
public:
    static constexpr double kOpenSeconds = 0.2;
    static constexpr double kCloseSeconds = 0.2;
    static constexpr float kSmallScale = 0.8f;

    std::vector<std::string> triggers;
    bool animateScale = true;

    void SetTrigger(const std::string& trigger);
    // Plays a state by name; the same as sending it as a trigger.
    void Play(const std::string& state) { SetTrigger(state); }
    // The last trigger received, or "" when none.
    std::string LastTrigger() const { return triggers.empty() ? std::string() : triggers.back(); }
    void ClearTriggers() { triggers.clear(); }

    // Gives `trigger` its own action, replacing the standard behaviour for it.
    void AddState(std::string trigger, std::function<void(SceneObject&)> action);
    bool HasState(const std::string& trigger) const { return states_.count(trigger) > 0; }
    // The last trigger that acted, or "" when none has.
    const std::string& CurrentState() const { return current_; }

    // An appear or disappear transition is still playing.
    bool IsOpening() const { return transition_ == Transition::Opening; }
    bool IsClosing() const { return transition_ == Transition::Closing; }

    static bool IsAppearTrigger(const std::string& trigger) { return trigger == "Open" || trigger == "Show"; }
    static bool IsDisappearTrigger(const std::string& trigger) {
        return trigger == "Close" || trigger == "Hide";
    }

private:
    enum class Transition { None, Opening, Closing };

    void Appear();
    void Disappear();
    // Ends the playing transition where it is; returns whether there was one.
    bool StopTransition();
    void StartScaleTween(Vector3 from, Vector3 to, double seconds, Ease ease, bool scale,
                         std::function<void()> done);

    std::map<std::string, std::function<void(SceneObject&)>> states_;
    std::string current_;
    Transition transition_ = Transition::None;
    std::optional<Tween> tween_;
    Vector3 restScale_{1, 1, 1};  // the object's own scale, kept while a transition plays
};

}  // namespace nl
