#pragma once

#include <map>
#include <memory>
#include <string>

namespace nl {

class Engine;
class Experience;
class JackpotService;
class PayTable;
class Scene;
class SceneObject;
class SlotMachine;

// What the game scenes take from the application: the game server their machines post the
// jackpot to, and, per scene name, the game identifier of its pool (when none is given, the
// name of the selected game's bundle, else the scene name).
struct GameSceneSettings {
    std::string serverBaseUrl;
    std::map<std::string, std::string> gameIds;
    // The jackpot exchange of every machine; empty: the game server at serverBaseUrl, if any.
    std::shared_ptr<JackpotService> jackpotService;
};

// The settings every game scene built from now on reads; the application fills them once.
GameSceneSettings& GameSceneConfig();

// Whether a game scene is built to be drawn. Both build the same machine, canvas, panels and
// controls; `Drawn` adds what only a screen needs: the camera framing the reels, the reel
// window clipping the machine's spare cells (whose cells then keep their pictures' own
// proportions), the effects outside that window, the built-in avatars, and `ReelLook`, which
// keeps the cells' pictures fitted and pulsing. The simulator, the engine's tests and its
// benchmarks draw nothing and build `Bare` scenes.
enum class GameSceneLook { Bare, Drawn };

// What a game scene's builder hands the set-ups that add to the scene after it, so they wire
// what was built without finding it again.
struct GameSceneParts {
    Scene& scene;
    SlotMachine& machine;
    Experience& experience;
    PayTable& payTable;
    SceneObject& canvas;    // the scene's root canvas
    SceneObject& controls;  // the main game's buttons (spin, bets, gifts, the way out)
};

// Builds one slot game scene: the pay table with its pages, the machine with its cell
// template, labels, buttons, panels with animators, free-spin card, booster, highlight line and
// sounds, the level display and the leaderboard, every object in its place and wired to the
// machine.
GameSceneParts BuildGameScene(Scene& scene, GameSceneLook look = GameSceneLook::Bare);

// Registers "Game", "Game2" and "Game3", all built by BuildGameScene with `look`.
void RegisterGameScenes(Engine& engine, GameSceneLook look = GameSceneLook::Bare);

}  // namespace nl
