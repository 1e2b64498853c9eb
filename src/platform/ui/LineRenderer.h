#pragma once

#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// A polyline through `points`, its width going from `startWidth` to `endWidth`. Points are
// world positions, or local to the object when `useWorldSpace` is off.
class LineRenderer : public Component {
public:
    std::vector<Vector3> points;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color color;
    int sortingOrder = 0;
    bool useWorldSpace = true;

    // Most points a line may have; guards against a bad index allocating without bound.
    static constexpr int kMaxPoints = 1 << 16;

    int PositionCount() const { return static_cast<int>(points.size()); }
    // Sets point `index`, growing the list with zero points up to it; an index that is
    // negative or not below kMaxPoints is ignored (false).
    bool SetPosition(int index, Vector3 position);
    // Resizes the list (new points are zero; a negative count empties it; at most kMaxPoints).
    void SetPositionCount(int count);
    // Point `index`, or zero when there is none.
    Vector3 GetPosition(int index) const;
};

}  // namespace nl
