#pragma once

#include "effects/Animator3D.h"
#include "effects/CoinDrop.h"
#include "effects/CoinFly.h"
#include "platform/base/Math.h"
#include "platform/core/Ref.h"

namespace nl {

class Scene;
class SceneObject;
class SlotMachine;

// The coin effects of one scene, all drawn in the world over the user interface.
struct CoinEffects {
    static constexpr int kSortingOrder = 1500;  // over the canvas (1000) and its panels
    static constexpr const char* kBurstName = "JackpotBurst";

    Ref<CoinFly> shower;
    Ref<Animator3D> burst;
    Ref<CoinDrop> drop;
};

// Builds the coin effects under a top-level "CoinEffects" object of `scene`: the shower, the
// burst emitter (registered as "JackpotBurst", 25 coins a second from below the reels) and
// the coin drop. The shower and the burst go on the given objects when there are any (moved
// under "CoinEffects"), else on new ones. Coins are the interface bundle's "coins/coin"
// picture, or a drawn coin without one.
CoinEffects BuildCoinEffects(Scene& scene, SceneObject* showerObject = nullptr,
                             SceneObject* burstObject = nullptr);

// Rains coins from one canvas point to another for `seconds`, the camera as it is now. The
// lobby's gifts call this with their button and the balance.
void ShowerCoins(const CoinEffects& effects, Vector2 fromCanvas, Vector2 toCanvas, float seconds);

// A jackpot's burst: `count` coins over `duration` seconds.
void BurstCoins(const CoinEffects& effects, float duration, int count);

// The game scene's effects on the machine's fxCoin and effectWin[0], with its hooks wired:
// every rise of the balance rains coins from the win label to the balance, the jackpot claim
// bursts, and the big-win panel (which also shows the free-spin total) drops coins and lights
// its title while it is open.
CoinEffects SetUpGameEffects(Scene& scene, SlotMachine& machine);

}  // namespace nl
