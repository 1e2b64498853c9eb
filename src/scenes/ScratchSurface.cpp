// The scratch card's covering, cleared by the pointer's drag.
#include "scenes/ScratchSurface.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Input.h"
#include "platform/ui/UiRect.h"

namespace nl {

void ScratchSurface::OnEnable() {
    Image* image = Obj().GetComponent<Image>();
    if (!image) {
        return;
    }
    // Taken only once, because after a stroke the image shows a scratched copy; taking the sprite
    // again on a later showing would keep the old scratches.
    if (!whole_) {
        whole_ = image->sprite;
    }
    image->sprite = whole_;
    // Dropping the copy and the grid makes ClearAt build both afresh at the next stroke.
    scratched_.reset();
    cells_.clear();
    clearedCells_ = 0;
    stroking_ = false;
    told_ = false;
    if (SceneObject* h = hint.Get()) {
        h->SetActive(true);
    }
}

// The grid is empty until the first spot is cleared, so that case answers 0 and avoids dividing by
// zero.
float ScratchSurface::Cleared() const {
    return cells_.empty() ? 0.0f : static_cast<float>(clearedCells_) / static_cast<float>(cells_.size());
}

void ScratchSurface::OnUpdate() {
    const Input& input = Input::Instance();
    const UiRect* rect = Obj().GetComponent<UiRect>();
    // Ending the stroke here keeps the next press from being joined to the old point by a line.
    // Once told_ is set, scratching stops until OnEnable resets it.
    if (!input.PointerHeld() || !rect || told_) {
        stroking_ = false;
        return;
    }
    const Vector2 local = input.PointerCanvasPosition() - rect->CanvasMin();
    const Vector2 size = rect->CanvasSize();
    // The margin of one brush radius lets a pointer just outside the box still clear the edge.
    const bool inside =
        local.x >= -brush && local.y >= -brush && local.x <= size.x + brush && local.y <= size.y + brush;
    if (!inside) {
        stroking_ = false;
        return;
    }
    // Along the stroke since the last frame, in steps of half the brush.
    const Vector2 from = stroking_ ? last_ : local;
    const float length = std::hypot(local.x - from.x, local.y - from.y);
    // With brush 16 a step is at most 8 units, so a move of 30 takes 4 steps of 7.5. A new or
    // resting stroke has length 0 and still gets one step, which clears the spot under the pointer
    // and keeps the division below valid.
    const int steps = std::max(1, static_cast<int>(std::ceil(length / (brush * 0.5f))));
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        ClearAt({from.x + (local.x - from.x) * t, from.y + (local.y - from.y) * t});
    }
    stroking_ = true;
    last_ = local;
    if (Image* image = Obj().GetComponent<Image>(); image && scratched_) {
        // The sprite gets a copy of the picture, so later clearing in scratched_ does not alter
        // one already handed out. This copies the whole picture on every frame of a stroke.
        image->sprite = Sprite::FromPicture(whole_ ? whole_->name + "-scratched" : "scratched",
                                            std::make_shared<const Picture>(*scratched_));
    }
    if (SceneObject* h = hint.Get()) {
        h->SetActive(false);
    }
    if (Cleared() >= revealAt) {
        // Set before the callback, so if the callback leads to OnEnable, the reset made there is
        // not overwritten.
        told_ = true;
        if (onScratched) {
            onScratched();
        }
    }
}

// Clears the spot twice over: in the picture's pixels for what is seen, and in the grid for what
// Cleared measures. The first call also makes the working copy and the grid, so neither exists
// before a stroke.
void ScratchSurface::ClearAt(Vector2 local) {
    const UiRect* rect = Obj().GetComponent<UiRect>();
    if (!rect || !whole_ || !whole_->picture) {
        return;
    }
    const Vector2 size = rect->CanvasSize();
    if (size.x <= 0 || size.y <= 0) {
        return;
    }
    if (!scratched_) {
        // The sprite's own rectangle of its picture, as a picture of its own.
        const Picture& source = *whole_->picture;
        // A sprite rectangle without a size stands for the whole picture.
        const int w = whole_->rectWidth > 0 ? whole_->rectWidth : source.width;
        const int h = whole_->rectHeight > 0 ? whole_->rectHeight : source.height;
        scratched_ = std::make_shared<Picture>(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int sx = whole_->rectX + x;
                const int sy = whole_->rectY + y;
                if (sx < source.width && sy < source.height) {
                    scratched_->SetPixel(x, y, source.PixelAt(sx, sy));
                }
            }
        }
        // Rows follow the box's shape to keep cells nearly square: a 200 x 100 box gets 24 * 100 /
        // 200 = 12 rows, 288 cells. A very flat box still gets one row.
        rows_ = std::max(1, static_cast<int>(std::lround(kGrid * size.y / size.x)));
        cells_.assign(static_cast<size_t>(kGrid * rows_), false);
    }
    Picture& p = *scratched_;
    // Picture rows run from the top; the canvas's y from the bottom.
    const float sx = static_cast<float>(p.width) / size.x;
    const float sy = static_cast<float>(p.height) / size.y;
    const float cx = local.x * sx;
    const float cy = (size.y - local.y) * sy;
    // Two radii, because the picture may be stretched: 400 x 100 pixels on a 200 x 100 box give 32
    // by 16 pixels for brush 16, an ellipse that looks round on the canvas.
    const float rx = brush * sx;
    const float ry = brush * sy;
    // Clamped to the picture, as the brush may reach past its edges.
    const int x0 = std::max(0, static_cast<int>(cx - rx));
    const int x1 = std::min(p.width - 1, static_cast<int>(cx + rx));
    const int y0 = std::max(0, static_cast<int>(cy - ry));
    const int y1 = std::min(p.height - 1, static_cast<int>(cy + ry));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float dx = (static_cast<float>(x) - cx) / rx;
            const float dy = (static_cast<float>(y) - cy) / ry;
            if (dx * dx + dy * dy <= 1) {
                p.SetPixel(x, y, 0);
            }
        }
    }
    // Which cells of the measuring grid have their middle under the brush.
    const float cellW = size.x / kGrid;
    const float cellH = size.y / static_cast<float>(rows_);
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < kGrid; ++c) {
            const size_t k = static_cast<size_t>(r * kGrid + c);
            // A cell counts once however often the brush passes, so the share cannot exceed 1.
            if (cells_[k]) {
                continue;
            }
            // Measured in canvas units with row 0 at the bottom, like `local`, so no flip is
            // needed here.
            const float mx = (static_cast<float>(c) + 0.5f) * cellW - local.x;
            const float my = (static_cast<float>(r) + 0.5f) * cellH - local.y;
            if (mx * mx + my * my <= brush * brush) {
                cells_[k] = true;
                ++clearedCells_;
            }
        }
    }
}

}  // namespace nl
