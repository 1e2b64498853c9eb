#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/Sprite.h"

namespace nl {

class SlotMachine;

// The highlight frames of a simulated game, decoded once per animation. A reel cell's animated
// face asks for its frames every time it is shown, and each ask decodes every frame's picture
// again; a simulator shows thousands of highlights a second and never looks at them. The frames
// themselves are the same ones the scene's own source gives.
class FrameCache {
public:
    // Points the animated face of every cell of `machine` at this cache, which must outlive them.
    void Install(SlotMachine& machine);

    // The frames of `path`, from the game's pay table on the first ask.
    const std::vector<SpritePtr>& Frames(const std::string& path, bool fromUI);

private:
    std::map<std::pair<std::string, bool>, std::vector<SpritePtr>> frames_;
};

}  // namespace nl
