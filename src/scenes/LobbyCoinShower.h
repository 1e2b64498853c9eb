#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "scenes/EffectsSetUp.h"

namespace nl {

// The lobby's coin shower: whenever the lobby's balance rises, coins rain into the balance
// from the gift control the player pressed last (the collect, claim or spin button of the
// gift that paid), or from the middle of the screen when none was pressed (a spin resumed at
// the lobby's start).
class LobbyCoinShower : public Component {
public:
    CoinEffects effects;
    Ref<Text> balance;      // where the coins go
    Ref<SceneObject> from;  // where they come from; empty: the screen's middle

    // Makes a press of `button` the start of the next shower. The press is noted when it goes
    // down, before the click pays.
    void Track(Button& button);
    // Rains coins for `seconds`, from the press noted last; the press is used up.
    void Rain(float seconds);
};

}  // namespace nl
