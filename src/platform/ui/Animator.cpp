#include "platform/ui/Animator.h"

#include <utility>

#include "platform/core/SceneObject.h"

namespace nl {

void Animator::SetTrigger(const std::string& trigger) {
    triggers.push_back(trigger);
    if (!IsEnabled()) {
        return;
    }
    if (auto it = states_.find(trigger); it != states_.end()) {
        auto action = it->second;  // the action may add or replace states
        current_ = trigger;
        if (action) {
            action(Obj());
        }
    } else if (IsAppearTrigger(trigger)) {
        current_ = trigger;
        Appear();
    } else if (IsDisappearTrigger(trigger)) {
        current_ = trigger;
        Disappear();
    }
}

void Animator::AddState(std::string trigger, std::function<void(SceneObject&)> action) {
    states_[std::move(trigger)] = std::move(action);
}

bool Animator::StopTransition() {
    if (transition_ == Transition::None) {
        return false;
    }
    if (tween_) {
        tween_->Kill(false);
        tween_.reset();
    }
    transition_ = Transition::None;
    return true;
}

void Animator::StartScaleTween(Vector3 from, Vector3 to, double seconds, Ease ease, bool scale,
                               std::function<void()> done) {
    // Bound to this component, so it dies with the animator and its object.
    tween_ = Tween::Value(this, 0, 1, seconds,
                          [this, from, to, scale](double t) {
                              if (scale) {
                                  Obj().localScale =
                                      t >= 1 ? to : Vector3::Lerp(from, to, static_cast<float>(t));
                              }
                          })
                 .SetEase(ease)
                 .OnComplete([this, done] {
                     transition_ = Transition::None;
                     tween_.reset();
                     done();
                 });
    if (!tween_->IsActive()) {
        // No frame loop to play on: go straight to the end.
        if (scale) {
            Obj().localScale = to;
        }
        transition_ = Transition::None;
        tween_.reset();
        done();
    }
}

void Animator::Appear() {
    SceneObject& o = Obj();
    const bool wasClosing = transition_ == Transition::Closing;
    if (!StopTransition()) {
        restScale_ = o.localScale;
    }
    o.SetActive(true);
    if (!animateScale) {
        o.localScale = restScale_;  // undo a half-played shrink
        return;
    }
    // Cancelling a close grows back from where the shrink got to, without a jump.
    const Vector3 from = wasClosing ? o.localScale : restScale_ * kSmallScale;
    o.localScale = from;
    transition_ = Transition::Opening;
    StartScaleTween(from, restScale_, kOpenSeconds, Ease::OutQuad, true, [] {});
}

void Animator::Disappear() {
    SceneObject& o = Obj();
    if (transition_ == Transition::None && !o.ActiveSelf()) {
        return;  // already hidden
    }
    if (!StopTransition()) {
        restScale_ = o.localScale;
    }
    const bool scale = animateScale;
    transition_ = Transition::Closing;
    StartScaleTween(o.localScale, restScale_ * kSmallScale, kCloseSeconds, Ease::InQuad, scale, [this] {
        SceneObject& obj = Obj();
        obj.localScale = restScale_;  // the next appearance starts from the real size
        obj.SetActive(false);
    });
}

}  // namespace nl
