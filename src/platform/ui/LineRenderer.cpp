/*
 * Grows, cuts and reads a line's point list through checked indices, so that a bad index neither
 * allocates memory nor reads outside the list.
 */
#include "platform/ui/LineRenderer.h"

#include <algorithm>
#include <cstddef>

namespace nl {

bool LineRenderer::SetPosition(int index, Vector3 position) {
    if (index < 0 || index >= kMaxPoints) {
        return false;
    }
    const auto i = static_cast<size_t>(index);
    if (i >= points.size()) {
        points.resize(i + 1);
    }
    points[i] = position;
    return true;
}

void LineRenderer::SetPositionCount(int count) {
    // Clamped before the cast, because a negative count would turn into a huge size.
    points.resize(static_cast<size_t>(std::clamp(count, 0, kMaxPoints)));
}

Vector3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && static_cast<size_t>(index) < points.size() ? points[static_cast<size_t>(index)]
                                                                    : Vector3{};
}

}  // namespace nl
