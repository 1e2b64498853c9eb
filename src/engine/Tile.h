#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/base/Math.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {

class GifImage;
class SlotMachine;

// One cell of a reel column. It shows its symbol as a still picture (child "Shape") or as the
// highlighted animation (child "Choice"), and glides between the slots of its column.
class Tile : public Component {
public:
    Ref<SlotMachine> slotMachine;  // set when the grid is built
    float height = 1.4f;           // distance between neighbouring cells along the column
    Ref<SpriteRenderer> shapeRenderer;
    Ref<SceneObject> choideRenderer;
    RoutineHandle unsetchoise;  // the pending end of the current highlight
    std::string choiceGifPath;  // the animation the "Choice" face plays when it next appears

    void OnCreate() override;

    // Shows symbol `type` (an index into the symbol list); a negative index is ignored.
    void SetTileType(int type);
    int GetTileType() const { return type_; }

    void SetChoice();
    void UnSetChoice();
    // Highlights the cell for t seconds; a new call while one is pending restarts the time.
    void ShowChoice(float t);
    bool IsHighlighted() const;

    void MoveTo(int seq);
    // Puts the cell one cell spacing further along the column than `ahead`.
    void MoveBehind(const Tile& ahead);
    // A scrolling step glides one step's time; the stopping step (isLinear false) overshoots the
    // slot by 0.4 of a cell and comes back.
    void TweenMoveTo(int seq, bool isLinear);
    void TweenMove(SceneObject* tr, Vector3 pos1, Vector3 pos2, float seconds = 0.1f);
    void TweenMove2Back(SceneObject* tr, Vector3 pos1, Vector3 pos2, Vector3 pos3);

    Routine DelayAction(float dTime, std::function<void()> callback);

private:
    Vector3 Slot(float seq) const;
    // Ends the glide under way: a cell follows one movement at a time, or an older glide would
    // keep pulling it back to where it was (over its neighbours) after it has been moved on.
    void StopMotion();
    // Whether anybody watches the machine this cell belongs to (a cell of none is shown).
    bool Watched() const;
    // The animation and the picture of the "Choice" face, looked up once per face object: the
    // symbol changes on every step of a rolling column.
    void ResolveChoiceParts(SceneObject* choice);

    int type_ = 0;
    Ref<SceneObject> shape_;
    Handle choicePartsOf_;
    Ref<GifImage> choiceGif_;
    Ref<SpriteRenderer> choiceSprite_;
    std::optional<Tween> motion_;
};

}  // namespace nl
