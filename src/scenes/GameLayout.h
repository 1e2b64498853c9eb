#pragma once

#include "platform/base/Math.h"

namespace nl {

class Engine;
class Scene;

// Where the reels sit on the 800 x 480 canvas and how many canvas units one world unit
// spans there; the camera of a laid-out game scene is placed from these.
struct ReelWindowPlacement {
    static constexpr float kUnitsPerWorldUnit = 68.0f;
    static constexpr Vector2 kCentre{0, 18};
};

// Gives a game scene built by BuildGameScene its look, finding the objects by name: the
// camera framing the reels, the reel window (a clip rectangle over the machine, a backdrop
// behind the reels and a frame over them), the positions and styles of every label, control
// and panel, the pictures of the controls, the pay table's pages with their tabs, and close
// buttons on the panels a player must be able to leave. Objects it does not find are skipped.
void LayOutGameScene(Scene& scene);

// Registers "Game", "Game2" and "Game3": built by BuildGameScene, then laid out.
void RegisterLaidOutGameScenes(Engine& engine);

// The reel window in world units (bottom-left corner and size) for the machine's default
// grid geometry.
Vector2 ReelWindowWorldMin();
Vector2 ReelWindowWorldSize();

// Clicks the close button of the topmost open panel, if one can be reached; false when no
// panel with a close button is open.
bool CloseTopmostPanel(Engine& engine);

// The back key: closes the topmost panel, else leaves a game for the lobby when there is
// one, else quits.
void GoBack(Engine& engine);

}  // namespace nl
