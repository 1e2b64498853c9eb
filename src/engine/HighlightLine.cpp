/*
 * Collects the line renderers under its children once, then stretches renderer k from path point k
 * to point k + 1. Drawing and hiding both run the set-up first, so they work even before the
 * component has become active.
 */
#include "engine/HighlightLine.h"

#include "platform/core/SceneObject.h"

namespace nl {

void HighlightLine::SetUp() {
    if (setUp_) {
        return;
    }
    setUp_ = true;
    lineRenderers.clear();
    for (const auto& child : GetObject()->Children()) {
        for (LineRenderer* r : child->GetComponentsInChildren<LineRenderer>(true)) {
            r->startWidth = 0.05f;
            r->endWidth = 0.05f;
            r->SetPositionCount(2);
            lineRenderers.emplace_back(r);
        }
    }
}

void HighlightLine::DrawLines() {
    SetUp();
    // Written as k + 1 < size because size - 1 would wrap on an empty path.
    for (size_t k = 0; k < lineRenderers.size() && k + 1 < path.size(); ++k) {
        if (LineRenderer* r = lineRenderers[k].Get()) {
            r->SetEnabled(true);
            r->SetPosition(0, path[k]);
            r->SetPosition(1, path[k + 1]);
        }
    }
}

void HighlightLine::SetVisible(bool on) {
    SetUp();
    for (const auto& ref : lineRenderers) {
        if (LineRenderer* r = ref.Get()) {
            r->SetEnabled(on);
        }
    }
}

}  // namespace nl
