#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/base/Math.h"
#include "platform/base/Picture.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"

namespace nl {

// Gives a camera (or a video player) an off-screen picture sized from the image rectangle on
// this object times `scale`, and shows that picture in the image: below 1 the view looks
// coarse and pixelated. The picture is remade whenever the rectangle changes size.
class Pixelation : public Component {
public:
    Ref<Camera> cam;          // optional
    Ref<SceneObject> player;  // a video player; optional, used when no camera is set
    float scale = 1;

    // Hands the target its new picture (nullptr when the old one is released); the scene
    // set-up wires it to whatever draws the target's view.
    std::function<void(std::shared_ptr<Picture>)> renderTarget;

    void OnFirstActive() override;
    void OnUpdate() override;
    void UpdateLayout();

    // The picture's size for an image rectangle of `rect` canvas units, or nothing when the
    // rectangle or the result rounds below one pixel (halves round to the even neighbour).
    static std::optional<std::pair<int, int>> TargetSize(Vector2 rect, float scale);
    const std::shared_ptr<Picture>& Target() const { return target_; }

private:
    std::shared_ptr<Picture> target_;
    Vector2 lastRect_{-1, -1};
};

}  // namespace nl
