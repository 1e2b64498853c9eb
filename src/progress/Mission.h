#pragma once

#include <string>

namespace nl {

// One spin mission of the lobby: spin `SpinRequire` times in any game for `Reward` coins.
// `State` is set once the reward has been paid.
class Mission {
public:
    std::string Name;
    bool State = false;
    int SpinRequire = 0;
    int Reward = 0;
};

}  // namespace nl
