#pragma once

#include <cstdint>
#include <string>

namespace nl {

// One reward of the fortune wheel and of the daily login reward: the label shown and the
// coins paid.
struct WheelReward {
    std::string Name;
    int32_t Reward = 0;
};

}  // namespace nl
