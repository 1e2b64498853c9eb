/*
 * Grows an experience threshold by a whole-number factor: with the defaults, 10 gives a next
 * threshold of 10 × 3 = 30.
 */
#include "progress/LevelSystem.h"

namespace nl {

void LevelSystem::GetNextLevelExp() {
    nextLevelExp = currentLevelExp * static_cast<float>(geometricProgressionFactor);
}

void LevelSystem::IncreaseLevel() {
    if (nextLevelExp <= currentLevelExp) {
        currentLevelExp = nextLevelExp;
        nextLevelExp = nextLevelExp * static_cast<float>(geometricProgressionFactor);
    }
}

}  // namespace nl
