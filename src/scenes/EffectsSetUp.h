#pragma once

#include "effects/BurstEmitter.h"
#include "effects/CoinDrop.h"
#include "effects/CoinFly.h"
#include "platform/base/Math.h"
#include "platform/core/Ref.h"

namespace nl {

class Scene;
class SceneObject;
class SlotMachine;
class Text;

// The coin effects of one scene, all drawn in the world over the user interface.
struct CoinEffects {
    static constexpr int kSortingOrder = 1500;  // over the canvas (1000) and its panels
    static constexpr const char* kBurstName = "JackpotBurst";

    Ref<CoinFly> shower;
    Ref<BurstEmitter> burst;
    Ref<CoinDrop> drop;
};

// Builds the coin effects under `root`: the shower, the burst emitter (registered as
// "JackpotBurst", 25 coins a second from below the reels) and the coin drop ("CoinDrop"). The
// shower and the burst go on the given objects when there are any (moved under `root`), else
// on new ones. Coins are the interface bundle's "coins/coin" picture, or a drawn coin without
// one; the shower's and the burst's coins spin through frames made from it (SpinFrames).
CoinEffects BuildCoinEffects(SceneObject& root, SceneObject* showerObject = nullptr,
                             SceneObject* burstObject = nullptr);

// Rains coins from one canvas point to another for `seconds`, the camera as it is now. The
// lobby's gifts call this with their button and the balance.
void ShowerCoins(const CoinEffects& effects, Vector2 fromCanvas, Vector2 toCanvas, float seconds);

// A jackpot's burst: `count` coins over `duration` seconds.
void BurstCoins(const CoinEffects& effects, float duration, int count);

// What the game scene built that its effects are set up on.
struct GameEffectsParts {
    SlotMachine& machine;
    SceneObject& showerObject;  // the machine's fxCoin
    SceneObject& burstObject;   // the machine's effectWin[0]
    Text& winLabel;             // the shower rains coins from here...
    Text& moneyLabel;           // ...to the balance
    SceneObject& bigWin;        // the big-win panel (the machine's bigWinAnim)
    SceneObject& bigWinTitle;   // its title, lit while it is open
};

// The game scene's effects under a new top-level "CoinEffects" object, with the machine's
// hooks wired: every rise of the balance rains coins from the win label to the balance, the
// jackpot claim bursts, and the big-win panel (which also shows the free-spin total) drops
// coins and lights its title while it is open. The machine's fxCoin and effectWin[0] are the
// shower's and the burst's objects afterwards.
CoinEffects SetUpGameEffects(Scene& scene, const GameEffectsParts& parts);

}  // namespace nl
