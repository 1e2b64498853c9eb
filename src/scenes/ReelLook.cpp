/*
 * Dresses the reels after each update: it sizes symbol pictures to their cells, pulses the chosen
 * cells and their glows, tints the anticipation columns and colours the paylines. OnAfterUpdate
 * drives it all from the machine's current state. Sizing goes through FitOnce, which remembers the
 * sprites already done, and that memory is cleared when the cell geometry changes. Glow objects
 * are created the first time a cell lights up and then reused.
 */
#include "scenes/ReelLook.h"

#include <algorithm>
#include <cmath>

#include "engine/HighlightLine.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "engine/Tile.h"
#include "engine/WinPresenter.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {

// Sets the sprite's pixels per unit so the whole picture fits its cell with its proportions kept.
// It changes the sprite itself, so every renderer sharing that sprite is affected.
void ReelLook::Fit(Sprite& sprite) const {
    const SlotMachine* m = machine.Get();
    if (!m || sprite.rectWidth <= 0 || sprite.rectHeight <= 0) {
        return;
    }
    const float w = static_cast<float>(sprite.rectWidth);
    const float h = static_cast<float>(sprite.rectHeight);
    // Dividing by the cell's scale gives the size in the cell's own units: a width of 1 at scale
    // 0.5 leaves room for 2. A mirrored cell has a negative scale, hence the absolute value, and
    // the floor of 0.001 prevents division by zero.
    const float cellW = m->cellSize.x * cellFill / std::max(std::fabs(m->cellScale.x), 1e-3f);
    // The larger ratio wins in the step below. A 200 by 300 picture in a 2 by 1.5 cell gives 100
    // and 200; at 200 it is drawn 1 by 1.5, while 100 would make it 3 high.
    const float cellH = m->cellSize.y * cellFill / std::max(std::fabs(m->cellScale.y), 1e-3f);
    // A tall picture too stays in its own cell: the cells above and below it hold symbols of
    // their own that pay on their lines, and a picture reaching over them would hide them (or,
    // from a hidden cell past the window's edge, reach into the window).
    sprite.pixelsPerUnit = std::max(w / cellW, h / cellH);
}

// Exact float comparison is enough here, as it only detects that a setting was changed, not that
// two results are close.
bool ReelLook::Same(const Geometry& a, const Geometry& b) {
    auto same = [](Vector3 u, Vector3 v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    return same(a.cellSize, b.cellSize) && same(a.cellScale, b.cellScale) && a.cellFill == b.cellFill;
}

// The sprite must not be null. The map is keyed by address but holds a weak reference, so it keeps
// no sprite alive.
void ReelLook::FitOnce(const SpritePtr& sprite) {
    auto [it, added] = fitted_.try_emplace(sprite.get(), sprite);
    if (!added) {
        // A new sprite can be given the address of a freed one. The old weak reference then no
        // longer locks to it, and the newcomer is fitted instead of being taken for done.
        if (it->second.lock() == sprite) {
            return;
        }
        it->second = sprite;
    }
    Fit(*sprite);
}

// Returns the cell's glow, creating it only when the cell is lit and a glow picture is set. An
// unlit cell that never had one gets null, so callers must check.
SceneObject* ReelLook::GlowOf(Tile& tile, bool lit) {
    SceneObject* cell = tile.GetObject();
    if (auto it = glows_.find(&tile); it != glows_.end()) {
        // A remembered glow counts only if it still exists and hangs under this cell; the tile's
        // address alone could belong to a newer tile.
        if (SceneObject* halo = it->second.Get(); halo && halo->Parent() == cell) {
            return halo;
        }
    }
    if (!lit || !glow) {
        return nullptr;
    }
    // The glows of cells that have gone are forgotten as a new one is made.
    std::erase_if(glows_, [](const auto& entry) { return !entry.second; });
    SceneObject* halo = cell->CreateChild("Glow");
    SpriteRenderer* r = halo->AddComponent<SpriteRenderer>();
    r->sprite = glow;
    // Sorted below zero, to lie behind renderers of order 0 or higher.
    r->sortingOrder = -1;
    glows_[&tile] = halo;
    return halo;
}

void ReelLook::OnAfterUpdate() {
    SlotMachine* m = machine.Get();
    if (!m) {
        return;
    }
    const Geometry geometry{m->cellSize, m->cellScale, cellFill};
    // New cell measurements make every earlier fit stale, so the memory is emptied and each sprite
    // is fitted again when next met.
    if (!Same(geometry, fittedFor_)) {
        fittedFor_ = geometry;
        fitted_.clear();
    }
    const float t = static_cast<float>(Time::Now());
    // Swings between 0.93 and 1.07, about once every 0.7 seconds. All lit cells use the same clock
    // and so pulse together.
    const float pulse = 1.0f + 0.07f * std::sin(t * 9.0f);
    for (const Ref<ReelColumn>& column : m->columns) {
        const ReelColumn* line = column.Get();
        if (!line) {
            continue;
        }
        for (const Ref<Tile>& cellRef : line->items) {
            Tile* tile = cellRef.Get();
            if (!tile) {
                continue;
            }
            SpriteRenderer* shape = tile->shapeRenderer.Get();
            SceneObject* choice = tile->choideRenderer.Get();
            SpriteRenderer* face = choice ? choice->GetComponent<SpriteRenderer>() : nullptr;
            if (shape && shape->sprite) {
                FitOnce(shape->sprite);
            }
            const bool lit = choice && choice->ActiveSelf();
            if (lit && face) {
                // A highlight with no picture of its own borrows the symbol's; one that has a
                // picture keeps it.
                if (!face->sprite && shape) {
                    face->sprite = shape->sprite;
                }
                if (face->sprite) {
                    FitOnce(face->sprite);
                }
                choice->localScale = {pulse, pulse, 1};
            }
            // Called for unlit cells too, so that a glow made earlier is found and switched off.
            SceneObject* halo = GlowOf(*tile, lit);
            if (halo && halo->ActiveSelf() != lit) {
                halo->SetActive(lit);
            }
            if (halo && lit) {
                if (SpriteRenderer* r = halo->GetComponent<SpriteRenderer>(); r && r->sprite) {
                    FitOnce(r->sprite);
                    // The opacity runs from 0.2 to 0.9, in step with the size pulse.
                    r->color.a = 0.55f + 0.35f * std::sin(t * 9.0f);
                }
            }
        }
    }
    for (const Ref<SceneObject>& effect : m->anticipationEffects) {
        SceneObject* o = effect.Get();
        if (!o || !o->ActiveSelf()) {
            continue;
        }
        if (SpriteRenderer* r = o->GetComponent<SpriteRenderer>()) {
            // The picture is filled in and sized only while the effect has none; the tint below is
            // renewed every frame.
            if (!r->sprite && columnGlow) {
                r->sprite = columnGlow;
                // Sized in world units: one column wide, the window tall.
                columnGlow->pixelsPerUnit =
                    static_cast<float>(columnGlow->rectWidth) / (m->cellSize.x * 1.05f);
            }
            r->color = {1.0f, 0.85f, 0.3f, 0.45f + 0.3f * std::sin(t * 12.0f)};
        }
    }
    // Each payline drawn at once gets its own colour; the single line of the replay cycle is gold.
    auto paint = [this](HighlightLine* drawer, Color color) {
        if (!drawer) {
            return;
        }
        for (const Ref<LineRenderer>& segment : drawer->lineRenderers) {
            if (LineRenderer* r = segment.Get()) {
                r->color = color;
                r->startWidth = lineWidth;
                r->endWidth = lineWidth;
            }
        }
    };
    // The guard also protects the modulo below from dividing by zero. With no colours set, the
    // drawers keep their own colours and widths.
    if (!lineColors.empty()) {
        paint(m->hud.highlightLine.Get(), lineColors[0]);
        for (size_t i = 0; i < m->Presenter().HighlightCopies().size(); ++i) {
            if (SceneObject* copy = m->Presenter().HighlightCopies()[i].Get()) {
                // Colours repeat when there are more lines than colours: with 3 colours, copy 4
                // gets colour 1.
                paint(copy->GetComponent<HighlightLine>(), lineColors[i % lineColors.size()]);
            }
        }
    }
}

}  // namespace nl
