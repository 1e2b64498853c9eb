#pragma once

#include <functional>
#include <string>

#include "platform/assets/Sprite.h"

namespace nl {

// One game of the content list.
class BundleData {
public:
    std::string Name;                   // the game bundle's file name on the content server
    SpritePtr Sprite;                   // the game's picture for the lobby
    int LevelRequire = 0;               // player level that unlocks the game
    std::string Hash;                   // SHA-256 of the bundle's bytes; empty when the list gives none
    bool isLoading = false;             // a download of this bundle has been started
    std::function<void(float)> action;  // where this download's progress goes (latest requester)
    // Why the downloaded bundle cannot be played, in the player's words ("GAME DATA MISSING");
    // empty while it is not known to be unplayable.
    std::string problem;
};

}  // namespace nl
