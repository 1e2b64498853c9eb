/*
 * Moves a content object inside a view by drag, by normalized position and by coasting.
 * ScrollRange gives the content positions at both ends, and the clamped paths work between them.
 * Drags and coasting go through MoveContent, which reports how far the content really moved. Drag
 * sums those moves, OnUpdate turns each frame's sum into a velocity, and with inertia EndDrag
 * leaves that velocity for later updates to coast on. Drag and EndDrag do nothing unless BeginDrag
 * came first.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

// Coasting below this speed (canvas units per second) stops.
constexpr float kStopSpeed = 1.0f;

}  // namespace

std::optional<ScrollView::Range> ScrollView::ScrollRange() const {
    SceneObject* c = content.Get();
    const UiRect* view = Obj().GetComponent<UiRect>();
    const UiRect* box = c ? c->GetComponent<UiRect>() : nullptr;
    if (!view || !box) {
        return std::nullopt;
    }
    // Content edges line up with the view's edges at 0 (left, bottom) and 1 (right, top).
    const float w = box->size.x * std::fabs(c->localScale.x);
    const float h = box->size.y * std::fabs(c->localScale.y);
    const float viewLeft = -view->pivot.x * view->size.x;
    const float viewBottom = -view->pivot.y * view->size.y;
    Range r;
    r.atZero = {viewLeft + box->pivot.x * w, viewBottom + box->pivot.y * h};
    // Larger content has its end at the lower coordinate: with both pivots at 0, a view 100 wide
    // and content 300 wide, x runs from 0 down to -200.
    r.atOne = {r.atZero.x - (w - view->size.x), r.atZero.y - (h - view->size.y)};
    return r;
}

Vector2 ScrollView::NormalizedPosition() const {
    const SceneObject* c = content.Get();
    const auto range = ScrollRange();
    if (!c || !range) {
        return {};
    }
    const auto axis = [](float at0, float at1, float p) {
        const float span = at0 - at1;  // how much larger the content is than the view
        // Content that fits the view reports 0, which also avoids dividing by zero.
        return span > 0 ? (at0 - p) / span : 0.0f;
    };
    return {axis(range->atZero.x, range->atOne.x, c->localPosition.x),
            axis(range->atZero.y, range->atOne.y, c->localPosition.y)};
}

void ScrollView::SetNormalizedPosition(Vector2 position) {
    SceneObject* c = content.Get();
    const auto range = ScrollRange();
    if (!c || !range) {
        return;
    }
    const auto axis = [](float at0, float at1, float n, float& p) {
        if (at0 - at1 > 0) {
            // NaN is caught first because clamp would let it through into the content's position.
            const float t = std::isnan(n) ? 0.0f : std::clamp(n, 0.0f, 1.0f);
            p = at0 + (at1 - at0) * t;
        }
    };
    axis(range->atZero.x, range->atOne.x, position.x, c->localPosition.x);
    axis(range->atZero.y, range->atOne.y, position.y, c->localPosition.y);
    velocity = {};
}

Vector2 ScrollView::MoveContent(Vector2 delta) {
    SceneObject* c = content.Get();
    if (!c) {
        return {};
    }
    // A clamped view also moves freely when there is no range, that is, when either box is
    // missing.
    const auto range = movementType == MovementType::Clamped ? ScrollRange() : std::nullopt;
    const auto axis = [](bool enabled, const float* at0, const float* at1, float d, float& p) {
        if (!enabled) {
            return 0.0f;
        }
        const float free = p + d;
        if (!at0 || !at1) {
            p = free;
            return d;
        }
        // Content no larger than the view stays put. Otherwise, with limits -200 and 0, a move of
        // -20 from -190 stops at -200 and returns -10.
        const float next = *at0 > *at1 ? std::clamp(free, *at1, *at0) : p;
        if (next == free) {
            p = free;
            return d;  // exactly what was asked, so coasting can tell an edge from rounding
        }
        const float moved = next - p;
        p = next;
        return moved;
    };
    const float* x0 = range ? &range->atZero.x : nullptr;
    const float* x1 = range ? &range->atOne.x : nullptr;
    const float* y0 = range ? &range->atZero.y : nullptr;
    const float* y1 = range ? &range->atOne.y : nullptr;
    return {axis(horizontal, x0, x1, delta.x, c->localPosition.x),
            axis(vertical, y0, y1, delta.y, c->localPosition.y)};
}

void ScrollView::BeginDrag() {
    if (!IsActiveAndEnabled()) {
        return;
    }
    dragging = true;
    velocity = {};  // grabbing stops the coasting
    frameDrag_ = {};
}

void ScrollView::Drag(Vector2 canvasDelta) {
    if (!dragging) {
        return;
    }
    const Vector2 moved = MoveContent(canvasDelta);
    // Sums the real movement, not the pointer's, so pulling against an edge builds up no fling.
    frameDrag_ = frameDrag_ + moved;
}

void ScrollView::EndDrag() {
    if (!dragging) {
        return;
    }
    dragging = false;
    // Movement since the last update is dropped; the fling uses the velocity that update computed.
    frameDrag_ = {};
    if (!inertia) {
        velocity = {};
    }
}

void ScrollView::OnUpdate() {
    const float dt = static_cast<float>(Time::DeltaTime());
    // Guards the division by dt below; drag movement gathered so far waits for the next update
    // with time in it.
    if (dt <= 0) {
        return;
    }
    if (dragging) {
        // The release velocity is that of the last frame: holding still before letting
        // go gives no fling.
        velocity = frameDrag_ * (1.0f / dt);
        frameDrag_ = {};
        return;
    }
    if (velocity == Vector2{}) {
        return;
    }
    if (!inertia) {
        velocity = {};
        return;
    }
    // The rate is the share of speed left after one second, so coasting does not depend on frame
    // rate: at 0.25, half a second keeps 0.5.
    const float keep = std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
    velocity = velocity * keep;
    if (std::fabs(velocity.x) < kStopSpeed) {
        velocity.x = 0;
    }
    if (std::fabs(velocity.y) < kStopSpeed) {
        velocity.y = 0;
    }
    const Vector2 wanted = velocity * dt;
    const Vector2 moved = MoveContent(wanted);
    // Coasting into an edge stops along that axis.
    if (moved.x != wanted.x) {
        velocity.x = 0;
    }
    if (moved.y != wanted.y) {
        velocity.y = 0;
    }
}

void ScrollView::OnDisable() {
    dragging = false;
    velocity = {};
    frameDrag_ = {};
}

}  // namespace nl
