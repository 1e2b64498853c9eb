#pragma once

#include "platform/assets/Sprite.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Image.h"

namespace nl {

// A dealt card of the risk game: the picture it shows.
class ItemPoker : public Component {
public:
    Ref<Image> image;

    void UpdateData(SpritePtr sprite);
};

}  // namespace nl
