#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class SceneObject;
class SlotMachine;
class Tile;

// The look of the reels, kept up every frame: symbol pictures fitted to their cells whatever
// their pixel size, highlighted cells pulsing over a glow (a symbol without animation frames
// shows its still picture there), the anticipation effect glowing over its column, and each
// drawn payline in its own colour. A picture is fitted the first time it shows in a cell, and
// again only when the cells' size, scale or fill changes.
class ReelLook : public Component {
public:
    Ref<SlotMachine> machine;
    float cellFill = 0.92f;  // share of a cell a symbol's picture takes
    SpritePtr glow;          // behind a highlighted cell
    SpritePtr columnGlow;    // the anticipation effect over a column
    std::vector<Color> lineColors;
    float lineWidth = 0.07f;  // world units

    // Gives a symbol picture the pixels-per-unit that fits it into one cell, keeping its
    // proportions; a tall picture is fitted to the cell's height.
    void Fit(Sprite& sprite) const;

    void OnAfterUpdate() override;

private:
    // Fits `sprite` unless it was fitted for the current geometry already.
    void FitOnce(const SpritePtr& sprite);
    // The glow behind `tile`'s cell, made the first time the cell is lit; none before that.
    SceneObject* GlowOf(Tile& tile, bool lit);

    // The cell geometry the pictures in fitted_ were fitted for.
    struct Geometry {
        Vector3 cellSize;
        Vector3 cellScale;
        float cellFill = 0;
    };
    static bool Same(const Geometry& a, const Geometry& b);
    Geometry fittedFor_;
    // Pictures fitted for fittedFor_, by address; a picture that died and whose address came
    // back is fitted anew.
    std::unordered_map<const Sprite*, std::weak_ptr<Sprite>> fitted_;
    // The glows made behind the cells, by tile; each goes with its cell.
    std::unordered_map<const Tile*, Ref<SceneObject>> glows_;
};

}  // namespace nl
