/*
 * Keeps an image showing an off-screen picture whose size follows the object's rectangle. The
 * first activation builds it, and later updates compare the rectangle with the size last laid out,
 * so a new picture is made only when that size differs; a change of scale alone waits for the next
 * UpdateLayout call. An existing target is released through renderTarget as nullptr before its
 * replacement is handed over.
 */
#include "lobby/Pixelation.h"

#include <cmath>

#include "platform/assets/Sprite.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
int RoundEven(float v) {
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

std::optional<std::pair<int, int>> Pixelation::TargetSize(Vector2 rect, float pictureScale) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(pictureScale)) {
        return std::nullopt;
    }
    if (RoundEven(rect.x) < 1 || RoundEven(rect.y) < 1) {
        return std::nullopt;
    }
    // Rounding comes after scaling: 101 units at 0.5 give 50.5 and so 50 pixels, while 103 give
    // 51.5 and so 52.
    const int width = RoundEven(rect.x * pictureScale);
    const int height = RoundEven(rect.y * pictureScale);
    if (width < 1 || height < 1 || width > Picture::kMaxSide || height > Picture::kMaxSide) {
        return std::nullopt;  // no zero-sized (nor oversized) picture, whatever the scale
    }
    return std::make_pair(width, height);
}

void Pixelation::OnFirstActive() {
    UpdateLayout();
}

void Pixelation::OnUpdate() {
    const UiRect* rect = GetObject()->GetComponent<UiRect>();
    if (rect != nullptr && !(rect->size == lastRect_)) {
        UpdateLayout();
    }
}

void Pixelation::UpdateLayout() {
    const UiRect* rect = GetObject()->GetComponent<UiRect>();
    // Stored before the early returns, so a rectangle too small for a picture is not tried again
    // every frame.
    lastRect_ = rect != nullptr ? rect->size : Vector2{};
    if (!cam && !player) {
        return;
    }
    if (target_) {
        target_.reset();
        if (renderTarget) {
            renderTarget(nullptr);
        }
    }
    Image* image = GetObject()->GetComponent<Image>();
    if (image == nullptr || rect == nullptr) {
        return;
    }
    const std::optional<std::pair<int, int>> size = TargetSize(rect->size, scale);
    if (!size) {
        return;
    }
    target_ = std::make_shared<Picture>(size->first, size->second);
    image->sprite = Sprite::FromPicture("pixelation", target_);
    if (renderTarget) {
        renderTarget(target_);
    }
}

}  // namespace nl
