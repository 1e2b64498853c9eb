#pragma once

#include <memory>
#include <string>

#include "platform/base/Math.h"
#include "platform/base/Picture.h"

namespace nl {

// A rectangle of a picture drawn in the world or on the canvas. Sprites share their
// picture; a sprite from a content bundle keeps the bundle's picture alive only through
// this pointer, so unloading the bundle drops the bundle's own reference.
class Sprite {
public:
    std::string name;
    std::shared_ptr<const Picture> picture;
    // Pixel rectangle within the picture (x, y from the top-left corner).
    int rectX = 0;
    int rectY = 0;
    int rectWidth = 0;
    int rectHeight = 0;
    Vector2 pivot{0.5f, 0.5f};  // 0..1 within the rectangle, (0,0) = bottom-left
    float pixelsPerUnit = 100.0f;

    // The whole picture as one sprite.
    static std::shared_ptr<Sprite> FromPicture(std::string name, std::shared_ptr<const Picture> picture,
                                               Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);

    // Size in world units (pixels / pixelsPerUnit).
    Vector2 WorldSize() const;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace nl
