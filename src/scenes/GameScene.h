#pragma once

#include <map>
#include <memory>
#include <string>

namespace nl {

class Engine;
class JackpotService;
class Scene;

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

// Builds one slot game scene: the pay table, the machine with its cell template, labels,
// buttons, panels with animators, free-spin card, booster, highlight line and sounds, the level
// display, all wired to the machine by name. Positions are a rough first layout.
void BuildGameScene(Scene& scene);

// Registers "Game", "Game2" and "Game3", all built by BuildGameScene.
void RegisterGameScenes(Engine& engine);

}  // namespace nl
