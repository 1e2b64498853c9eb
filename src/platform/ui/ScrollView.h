#pragma once

#include <optional>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class SceneObject;
class UiRect;

// A view that scrolls a larger `content` object by dragging, with inertia after release.
// The view's own UiRect is the visible window; `content` (a child of the view, directly
// or through a holder at the view's origin) has its own UiRect. Scrolling moves the
// content's local position along the enabled axes.
// The normalized position is 0..1 per axis: (0, 0) shows the content's bottom-left
// corner, (1, 1) its top-right one.
class ScrollView : public Component {
public:
    // Clamped keeps the content covering the view (no movement along an axis where the
    // content is not larger than the view); Unrestricted lets it move anywhere.
    enum class MovementType { Unrestricted, Clamped };

    Ref<SceneObject> content;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    bool inertia = true;
    // Share of the velocity kept after one second of coasting.
    float decelerationRate = 0.135f;
    Vector2 velocity;  // canvas units per second
    bool dragging = false;

    Vector2 NormalizedPosition() const;
    // Moves the content to `position` (clamped to 0..1) along the axes where it is larger
    // than the view, and stops any coasting.
    void SetNormalizedPosition(Vector2 position);

    void BeginDrag();
    // Moves the content by `canvasDelta` along the enabled axes while a drag is on.
    void Drag(Vector2 canvasDelta);
    void EndDrag();

    void OnUpdate() override;
    void OnDisable() override;

private:
    // How far the content's position may range along each axis: its local position at
    // normalized 0 and at 1; nothing when the view or the content has no UiRect.
    struct Range {
        Vector2 atZero;
        Vector2 atOne;
    };
    std::optional<Range> ScrollRange() const;
    // Moves the content by `delta` along the enabled axes; returns how far it really went.
    Vector2 MoveContent(Vector2 delta);

    Vector2 frameDrag_;  // drag movement since the last update, for the release velocity
};

}  // namespace nl
