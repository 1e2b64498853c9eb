#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/purchase/SandboxStore.h"
#include "store/ProductInfo.h"

namespace nl {

class TimedGifts;
class MenuManager;
class Scene;
class SceneObject;
class SlotMachine;

// The coin store's catalogue: six coin packs for every scene, two small packs for the lobby
// only, and the three special offers with golden eggs.
std::vector<ProductInfo> StoreCatalogue();
// The sandbox store's own prices for the catalogue ("$0.99").
std::map<std::string, std::string> SandboxPrices();

// The sandbox store's confirmation over the active scene: the product, its price, "Buy" and
// "Cancel".
void ShowSandboxDialog(const SandboxStore::Request& request, std::function<void(bool buy)> answer);
// The sandbox's rewarded video over the active scene: a countdown, then watched; "Skip" ends it
// as not watched.
void ShowSandboxVideo(std::function<void(bool watched)> finished);
// Seconds the sandbox video lasts.
inline constexpr float kSandboxVideoSeconds = 5;

// A game scene's store: the Purchaser with the catalogue, the machine as balance owner, the
// ad controller, the store prompt (packs, free gifts, "NOT ENOUGH COINS") as the machine's
// animIAP with its coin-pack list, and the player's STORE button among the main game's
// `controls`. Returns the prompt.
SceneObject* AddGameStore(Scene& scene, SceneObject* canvas, SlotMachine* machine, SceneObject& controls);
// The lobby's store: the same over the lobby's balance, with every pack and offer, and the
// STORE and FREE COINS buttons. Its gifts row also offers the timed free coins of
// `timedCoins` while they are ready, taken through the same call as the lobby's own button.
void AddLobbyStore(Scene& scene, SceneObject* canvas, MenuManager* menu, TimedGifts* timedCoins = nullptr);

}  // namespace nl
