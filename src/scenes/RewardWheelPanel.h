#pragma once

#include <vector>

#include "progress/WheelReward.h"

namespace nl {

class SceneObject;
class WheelController;

// The rewards of the reward wheel, in wheel order.
std::vector<WheelReward> DefaultWheelRewards();

// The reward wheel's panel over `canvas`, closed: the wheel with its reward labels, the
// pointer at the top, the spin button, the music and the spinning sound. Its payment and
// hand-back are the caller's to wire.
WheelController* BuildRewardWheel(SceneObject* canvas, const std::vector<WheelReward>& rewards);

}  // namespace nl
