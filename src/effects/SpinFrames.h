#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"

namespace nl {

// Shows how a round sprite (a coin) is turned out of the screen's plane with pictures made
// beforehand instead of drawing it turned: the sprite turned evenly from its face (frame 0)
// through its edge to its back (the last frame, mirrored), once about its upright axis
// (narrowed) and once about its level axis (flattened). After every frame's motion it picks
// the frame for the angle between its object's face and the viewer, and has the renderer draw
// it upright, a plain copy at the object's position and scale: a fraction of the cost of
// drawing it turned. Which way it turns follows the way its face leans as it leaves the viewer
// and is kept until it faces the viewer again (the only frame both ways share), so a coin
// never jumps from one to the other. A turn within the screen's plane is not shown.
class SpinFrames : public Component {
public:
    struct Strip {
        std::vector<SpritePtr> narrowed;   // turned about the upright axis
        std::vector<SpritePtr> flattened;  // turned about the level axis, as many
    };
    // How an object turned by some euler angles looks.
    struct Look {
        size_t frame = 0;   // of the strip's frames
        bool flat = false;  // its face leans up or down more than sideways
        bool operator==(const Look&) const = default;
    };

    // `count` frames each way (at least 2) of `sprite`, all on one picture so they draw from
    // one texture, each only as large as what it shows, its pivot on the same point of the
    // face; nothing when the sprite has no pixels to turn.
    static std::shared_ptr<const Strip> MakeStrip(const Sprite& sprite, int count);
    // The look of an object turned by these euler degrees with `count` frames each way: the
    // frame nearest to the angle between its face and the viewer (0 without frames, or for
    // angles that are not numbers).
    static Look LookOf(Vector3 eulerDegrees, size_t count);

    // The strip to show, from now on; without one the sprite is drawn turned as it is.
    void SetFrames(std::shared_ptr<const Strip> frames);
    const std::shared_ptr<const Strip>& Frames() const { return frames_; }
    // What it shows now.
    const Look& Shown() const { return shown_; }

    void OnAfterUpdate() override;
    void OnDisable() override;

private:
    void Show();

    std::shared_ptr<const Strip> frames_;
    Look shown_;
};

}  // namespace nl
