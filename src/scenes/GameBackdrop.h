#pragma once

#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"

namespace nl {

class PayTable;

// The game scene's backdrop and music: at creation the game's background pictures (every
// picture of its bundle whose name contains "background") and its music ("sounds/background.wav",
// else ".mp3", started on `bgFX`); when first active a picture shown in `BG`, and with two or
// more a new one, never the last, every 180 seconds.
class GameBackdrop : public Component {
public:
    Ref<PayTable> payTable;  // the game's data; empty: the scene's pay table
    Ref<Image> BG;
    Ref<AudioSource> bgFX;
    std::vector<SpritePtr> background;  // the pictures, filled at creation
    int lastBG = -1;                    // the picture shown last

    void OnCreate() override;
    void OnFirstActive() override;

    // Shows a new picture: a random one other than the last that exists; with none such nothing
    // changes.
    void UpdateBackground();
};

}  // namespace nl
