#pragma once

#include <string>
#include <vector>

#include "progress/Mission.h"

namespace nl {

class Engine;
class Scene;
struct GameSceneParts;

// What the lobby takes from the application: its missions and its game identifier.
struct MenuSettings {
    std::string gameID = "lobby";
    std::vector<Mission> missions = {{"Spin 50 times", false, 50, 50'000},
                                     {"Spin 200 times", false, 200, 250'000},
                                     {"Spin 500 times", false, 500, 750'000},
                                     {"Spin 1000 times", false, 1000, 2'000'000}};
};

// The settings every lobby built from now on reads.
MenuSettings& MenuConfig();

// The lobby scene's name.
inline constexpr const char* kMenuSceneName = "Menu";

// Builds the lobby: the title and the balance and level bar, one entry per game of the
// content list in a snapping list, the three fixed game buttons on an arc, the paged mission
// list, the loading screen shown while a game is entered, and the console window.
void BuildMenuScene(Scene& scene);
// Registers the lobby as kMenuSceneName.
void RegisterMenuScene(Engine& engine);

// What a game scene needs for the lobby: the lobby button in its top bar and the door it
// opens (which settles a running spin first), the spin count of the missions, and the
// console window. Part of every game scene's set-up.
void AddLobbyWay(const GameSceneParts& parts);

}  // namespace nl
