#pragma once

#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/ScrollView.h"

namespace nl {

// A scrolling list that snaps to the item nearest a centre frame and enlarges that item.
// Items are given with AddItem after SpawnData; each frame the list measures every item's
// distance to the frame, selects the nearest (all ties, the last one winning), grows it and
// shrinks the others, and, while the pointer is up, glides the content to the selected item.
class SnapScroll : public Component {
public:
    enum class StyleList { Vertical = 0, Horizontal = 1 };

    StyleList styleList = StyleList::Vertical;
    int spacing = 50;                          // gap between items, canvas units
    Ref<SceneObject> centerFrame;              // marks the snap point
    Ref<SceneObject> itemSpawn;                // item template: its size sets the item pitch
    int Selected = 0;                          // index of the nearest item
    Vector3 scale{0.0085f, 0.0085f, 0.0085f};  // base step of the enlarge/shrink animation

    // Prepares the list: items after the first of an earlier list are destroyed, the scroll
    // view is set to the axis, and the new list is empty and live.
    void SpawnData(int countPawn);
    // Appends an item; its distance entry comes with it.
    void AddItem(SceneObject* item);
    void OnUpdate() override;

    int ItemPitch() const { return bttnDistance_; }
    size_t ItemCount() const { return lstObj_.size(); }
    const std::vector<float>& Distances() const { return distance_; }
    bool IsLive() const { return enable_; }

private:
    void ScaleStep(int k, float dt);
    float Axis(Vector3 v) const { return styleList == StyleList::Vertical ? v.y : v.x; }

    std::vector<Ref<SceneObject>> lstObj_;
    Ref<ScrollView> rectPanel_;
    Ref<SceneObject> scrollPanel_;
    std::vector<float> distance_;
    int bttnDistance_ = 0;
    int minButtonNum_ = 0;
    bool isEnable_ = false;
    bool enable_ = false;
    float minDistance_ = 0;
};

}  // namespace nl
