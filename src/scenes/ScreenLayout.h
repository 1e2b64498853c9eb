#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace nl {

class SceneObject;

// Where an element goes on the portrait canvas: `at` in its parent's space (for an element of
// the root canvas: from the canvas's centre), or from the canvas's top or bottom edge (y up, so
// a point below the top edge has a negative y), at `scale` (its box, its pictures and its texts
// all drawn that much larger), with `size` as its box when given.
struct Placement {
    enum class From { Centre, Top, Bottom };
    Vector2 at;
    From from = From::Centre;
    float scale = 1;
    std::optional<Vector2> size;
};

// The scene's two layouts, on its root canvas. The scene is built in the landscape layout;
// `Portrait` then says where an element goes when the canvas is taller than wide (a phone held
// upright, a tall window), and `Fill` marks an element that covers the whole canvas whatever
// its shape (backgrounds, dimmers). What is not a box (the world camera framing the reels) is
// placed by a function of the canvas's size given to `OnShape`.
//
// The panels that open over the scene (an object with an animator and a box, placed on the
// root canvas or on a full-canvas element, that was given no placement) keep their design in
// portrait and are drawn larger, as wide as the canvas allows (at most twice their size), so
// their texts read on a phone as they do in landscape.
//
// The layout follows the canvas the output shows (Input's viewport): when the window changes
// shape the elements move at the end of that frame, so one scene serves both orientations
// without being built again. Anchored positions are measured on the root canvas: an element
// placed from an edge sits under the root canvas or under a full-canvas panel at its centre.
class ScreenLayout : public Component {
public:
    // The layout of the scene `inTree` belongs to (on its top-level object), made on first use.
    static ScreenLayout& Of(SceneObject& inTree);

    void Portrait(SceneObject* element, Placement placement);
    // A placement that depends on the canvas's size (what sits around the reels, whose size
    // follows the canvas's height).
    void Portrait(SceneObject* element, std::function<Placement(Vector2 canvas)> placement);
    void Fill(SceneObject* element);
    // An element as wide as the canvas whatever its shape (the bars along the top and bottom);
    // it keeps its height and place.
    void FillWidth(SceneObject* element);
    void OnShape(std::function<void(Vector2 canvas)> place);
    // A panel that opens over the scene: in portrait, drawn as large as the canvas's width
    // allows (at most twice its size). Panels with an animator on the root canvas or on a
    // full-canvas element are found by themselves; this names one that is not.
    void Popup(SceneObject* panel);

    // The canvas shown now: its size in canvas units.
    static Vector2 Shown();
    // Places everything for a canvas of `canvas` units (tests; the frame does it by itself).
    void Apply(Vector2 canvas);

    void OnAfterUpdate() override;

private:
    struct Entry {
        Ref<SceneObject> element;
        Vector3 position;  // as built: the landscape layout
        Vector3 scale;
        std::optional<Vector2> size;
        std::function<Placement(Vector2)> portrait;
        bool fill = false;
        bool fillWidth = false;
    };
    Entry& EntryFor(SceneObject* element);
    bool Has(const SceneObject* element) const;
    void FindPopups();

    std::vector<Entry> entries_;
    std::vector<std::function<void(Vector2)>> shapers_;
    Vector2 applied_;
    bool popupsFound_ = false;
};

}  // namespace nl
