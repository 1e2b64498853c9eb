#pragma once

#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/LineRenderer.h"

namespace nl {

// Draws a payline over the reels: one segment between each pair of neighbouring points of
// `path`, using the line renderers among its children (at most four for five columns).
class HighlightLine : public Component {
public:
    std::vector<Vector3> path;
    std::vector<Ref<LineRenderer>> lineRenderers;

    void OnFirstActive() override { SetUp(); }
    // Finds the segments and gives each its width and two points; done once.
    void SetUp();
    void DrawLines();
    void SetVisible(bool on);

private:
    bool setUp_ = false;
};

}  // namespace nl
