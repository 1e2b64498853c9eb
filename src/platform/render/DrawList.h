#pragma once

#include <cstddef>
#include <vector>

#include "platform/render/RenderItem.h"

namespace nl {

class Scene;
class SceneObject;

// The scene walk and the draw order of one frame. The walk builds world transforms down the
// tree, skips inactive objects and disabled components, and collects world sprites and lines
// one by one and user-interface elements per canvas; everything is then ordered by sorting
// order, a canvas counting as one entry at its order, ties keeping the order of the
// hierarchy. ClipRect and ScrollView push clips that their descendants draw inside. An
// upright sprite is collected without its own object's rotation (its children keep it).
class DrawList {
public:
    // Walks the scenes (either may be null) with the frame's camera and viewport.
    void Collect(const Scene* scene, const Scene* persistent, const CameraView& camera,
                 const CanvasViewport& viewport, ClipStack& clips);

    // Calls f(item) for every item, in drawing order.
    template <class F>
    void ForEach(F&& f) const {
        for (const Entry& e : entries_) {
            if (e.layer < 0) {
                f(world_[e.item]);
            } else {
                for (const RenderItem& item : layers_[static_cast<size_t>(e.layer)].items) {
                    f(item);
                }
            }
        }
    }

private:
    struct Layer {
        int order = 0;
        std::vector<RenderItem> items;
    };
    struct Entry {
        int order;
        size_t seq;
        int layer;  // index into layers_, or -1 for a world item
        size_t item;
    };
    struct Context {
        int layer = -1;  // canvas layer of this subtree, -1 outside any canvas
        int clip = 0;
        float dim = 1;
        bool scaleText = false;  // inside a box whose texts follow its scale
    };

    void Walk(SceneObject* object, const WorldXform& parent, Context context, bool topLevel);
    void AddItem(const Context& context, RenderKind kind, Component* component, const WorldXform& xf,
                 bool pressed);

    std::vector<RenderItem> world_;
    std::vector<Layer> layers_;  // kept between frames so their item lists keep their room
    size_t layerCount_ = 0;
    std::vector<Entry> entries_;
    size_t seq_ = 0;
    // The frame being collected.
    CameraView camera_;
    CanvasViewport viewport_;
    ClipStack* clips_ = nullptr;
};

}  // namespace nl
