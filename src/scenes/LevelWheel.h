#pragma once

namespace nl {

struct GameSceneParts;

// Every fifth level reached in a game scene grants a spin of the reward wheel, which opens
// when the spin that reached the level has been settled (after the level-up popup, where the
// scene has one) and pays into the machine. Part of every game scene's set-up.
void AddLevelWheel(const GameSceneParts& parts);

}  // namespace nl
