#pragma once

#include "platform/core/Component.h"

namespace nl {

// A level threshold that grows geometrically: each level needs `factor` times the
// experience of the one before. A stand-alone rule; the game's levels use Experience.
class LevelSystem : public Component {
public:
    float currentLevelExp = 10;
    int geometricProgressionFactor = 3;
    float nextLevelExp = 0;

    // next = current × factor.
    void GetNextLevelExp();
    // Only once the next threshold is not above the current one: current moves to next,
    // and next grows by the factor again.
    void IncreaseLevel();
};

}  // namespace nl
