#pragma once

#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Coins.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace nl {

class HighlightLine;

// What a game scene shows of its machine: the buttons, labels, panels and sounds the scene
// set-up hands over (every reference optional: a missing one skips what it would show), and
// the small steps that show the machine's state on them. It keeps no game state of its own
// beyond whether the controls were last shown as taking presses.
class MachineHud {
public:
    // --- wiring, filled by the scene set-up
    Ref<SceneObject> mainGame;
    Ref<Button> butRisk;
    Ref<Button> butSpin;
    Ref<Button> butAutoSpin;
    Ref<Button> butFreeSpin;
    Ref<SceneObject> ranking;
    std::vector<Ref<SceneObject>> effectWin;
    Ref<AudioSource> spinSound;
    Ref<AudioSource> stopSound;
    Ref<AudioSource> cashSound;
    Ref<AudioSource> clickSound;
    Ref<AudioSource> anticipationSound;
    std::vector<AudioClipPtr> soundScatter;
    Ref<HighlightLine> highlightLine;
    Template highlightLineRecipe;  // builds the copies of highlightLine
    Ref<Text> moneyLabel;
    Ref<Text> lineBetLabel;
    Ref<Text> betLabel;
    Ref<Text> lineLabel;
    Ref<Text> winLabel;
    Ref<Text> freeSpinsLabel;
    Ref<SceneObject> freeSpinsObject;
    Ref<SceneObject> riskBackground;
    Ref<SceneObject> fxCoin;
    Ref<SceneObject> cardRandom;
    std::vector<AudioClipPtr> soundRandom;
    std::vector<SpritePtr> spritesRandom;
    Ref<SceneObject> listPoint;
    Ref<SceneObject> bigWinAnim;
    Ref<Text> bigWinLabel;
    std::vector<AudioClipPtr> bigWinClips;
    std::vector<Ref<Button>> disableWhenSpin;
    Ref<Text> LevelName;
    Ref<Text> LevelProcess;
    Ref<Image> processLevel;
    Ref<Text> labelJackpot;
    Ref<SceneObject> animIAP;
    // A short message shown when a spin is refused, or when the stored balance could not be read.
    Ref<Text> messageLabel;
    // Off, nobody watches (the simulator): what only a viewer needs is left out, while every draw
    // and every rule runs as before. The reel cells keep their symbols but neither change their
    // faces nor move.
    bool viewer = true;

    // Shows the spin button, or with `autoPlay` the auto-play button in its place.
    void ShowSpinButtons(bool autoPlay);
    // The spin and auto-play buttons take presses when `ready`; the controls locked during a
    // spin when `ready` and not `spinning`.
    void ShowControlsReady(bool ready, bool spinning);
    bool ControlsReady() const { return controlsReady_; }
    // The controls locked during a spin take presses again (`locked` false) or not.
    void LockControls(bool locked);
    // Shows `message` on the message label for `seconds` (a delayed call of `owner`).
    void Notify(Component& owner, const std::string& message, float seconds);
    // A spin refused: `message` for two seconds, and with `openStore` the coin store.
    void Refuse(Component& owner, const std::string& message, bool openStore);
    void ShowLines(int lanes);
    void ShowBet(Coins lineBet, Coins totalBet);
    void ShowFreeSpins(int left);
    // The free-spin button and panel open, or close with the free-spin card.
    void ShowFreeSpinPanel(bool shown);
    void ShowJackpotPool(Coins pool);
    // The rolling's and the anticipation's sounds stop (the last column has stopped).
    void StopRollSounds();
    // The risk game's backdrop shows while the risk game is open.
    void ShowRiskBackdrop(bool shown);
    // The coin store's animation opens (a short balance).
    void OpenStore();

private:
    static void SetShown(const Ref<Button>& button, bool shown);

    bool controlsReady_ = false;
};

}  // namespace nl
