#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {

// A frame-by-frame sprite animation on its object's image and/or sprite renderer. The frames
// come from a built-in resource folder, from the current game's (or the interface) bundle,
// or, with an empty gifPath, from what a caller put into lstSprite.
class GifImage : public Component {
public:
    float timeWait = 0.05f;            // seconds per frame
    std::string gifPath = "GIFs/";     // resource folder, or text contained in bundle asset names
    std::vector<SpritePtr> lstSprite;  // the frames, in order
    bool loop = true;
    float delayLoop = 0;       // when above 0: seconds to hold the first frame of each later loop
    int32_t from = 0;          // frame at which a new loop starts
    bool blurHide = false;     // fade out over the last ten frames, then hide the object
    bool loadResource = true;  // frames from the built-in resources, else from a content bundle
    bool fromUI = false;       // with a content bundle: the interface bundle, not the game's
    // Where bundle frames come from when loadResource is off: every sprite whose asset name
    // contains the path, from the interface bundle when asked. Whoever places the animation
    // sets it; without one a bundle path finds no frames.
    std::function<std::vector<SpritePtr>(const std::string& path, bool fromUI)> frameSource;

    void OnEnable() override;

    // (Re)loads the frames and restarts the animation from frame 0.
    void Gif();
    // Sets the alpha of the object's image (and sprite renderer), keeping their colours.
    void ChangeAnpha(float a);

    // Whether the frame routine is running.
    bool IsPlaying() const;

private:
    Routine PlayFrames();
    // Puts frame `index` on the targets; false when there is no such frame.
    bool ShowFrame(int index);

    Ref<Image> sp_;
    Ref<SpriteRenderer> spr_;
    RoutineHandle frames_;
    double lastLoop_ = 0;  // clock time at which the current loop began
};

}  // namespace nl
