#pragma once

#include <string>

#include "platform/assets/Sprite.h"

namespace nl {

// One page of the rules screen, filled by the scene set-up.
class SettingRule {
public:
    SpritePtr sprite;
    std::string description;
};

}  // namespace nl
