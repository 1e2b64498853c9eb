#pragma once

#include <vector>

#include "progress/WheelReward.h"

namespace nl {

class TimedGifts;
class LobbyCoinShower;
class MenuManager;
class Scene;
class SceneObject;

// What the lobby's gifts pay.
struct GiftSettings {
    // The daily reward of streak days 1 to 5 (the fifth for every later day).
    std::vector<WheelReward> daily = {{"100,000", 100'000},
                                      {"200,000", 200'000},
                                      {"300,000", 300'000},
                                      {"500,000", 500'000},
                                      {"1,000,000", 1'000'000}};
    // The coin wheel's segments.
    std::vector<int> coinWheel = {100, 500, 200, 1000, 50, 300, 2000, 150};
};

GiftSettings& GiftConfig();

// The lobby's gifts over `canvas`: the free-coins and scratch-card buttons with their
// countdowns at the left, the coin wheel's button at the right, and the panels of the daily
// reward, the scratch card, the golden eggs, the reward wheel and the coin wheel. Everything
// pays into `menu`; the controls that pay start `shower`'s coins, when there is one. Returns
// the timed gifts, which the store also offers.
TimedGifts* BuildLobbyGifts(Scene& scene, SceneObject* canvas, MenuManager* menu,
                            LobbyCoinShower* shower = nullptr);

}  // namespace nl
