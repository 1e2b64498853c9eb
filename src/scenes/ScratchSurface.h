#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"

namespace nl {

// The covering of a scratch card, scratched away under the player's drag: while the pointer is
// held over the image on this object, a round brush clears the picture along its path (between
// frames too, so a fast stroke leaves no gaps). Once `revealAt` of the surface is cleared, the
// rest goes at once through `onScratched` (as the REVEAL button does). Each time the surface is
// shown again it is whole again.
class ScratchSurface : public Component {
public:
    float brush = 16;  // the brush's radius, in canvas units
    // The share of the surface (0..1, measured on a grid of kGrid cells across) whose clearing
    // reveals the rest.
    float revealAt = 0.55f;
    static constexpr int kGrid = 24;
    Ref<SceneObject> hint;              // the "SCRATCH TO WIN" text, hidden at the first stroke
    std::function<void()> onScratched;  // told once per showing

    void OnEnable() override;
    void OnUpdate() override;

    // The share of the surface cleared so far.
    float Cleared() const;

private:
    // Clears a round spot at this point of the image's box, in canvas units from its bottom left.
    void ClearAt(Vector2 local);

    SpritePtr whole_;                     // the surface as built, put back on every showing
    std::shared_ptr<Picture> scratched_;  // the surface being scratched
    std::vector<bool> cells_;             // kGrid x rows_: whether each cell's middle is cleared
    int rows_ = 0;
    int clearedCells_ = 0;
    bool stroking_ = false;
    Vector2 last_;
    bool told_ = false;
};

}  // namespace nl
