#include "platform/assets/Sprite.h"

#include <utility>

namespace nl {

std::shared_ptr<Sprite> Sprite::FromPicture(std::string name, std::shared_ptr<const Picture> picture,
                                            Vector2 pivot, float pixelsPerUnit) {
    auto sprite = std::make_shared<Sprite>();
    sprite->name = std::move(name);
    if (picture != nullptr && !picture->Empty()) {
        sprite->rectWidth = picture->width;
        sprite->rectHeight = picture->height;
    }
    sprite->picture = std::move(picture);
    sprite->pivot = pivot;
    sprite->pixelsPerUnit = pixelsPerUnit;
    return sprite;
}

Vector2 Sprite::WorldSize() const {
    // A non-positive scale would give infinite or mirrored sizes; such a sprite has no extent.
    if (!(pixelsPerUnit > 0)) {
        return {};
    }
    return {float(rectWidth) / pixelsPerUnit, float(rectHeight) / pixelsPerUnit};
}

}  // namespace nl
