/*
 * Keeps the symbol of one cell and, when the machine has a viewer, draws and moves it. SetTileType
 * prepares both faces at once, and SetChoice and UnSetChoice then swap which of them is active.
 * The movement calls share motion_: each ends the glide under way before it places the cell or
 * starts a new one. Without a viewer the symbol still changes, but pictures and positions are left
 * alone.
 */
#include "engine/Tile.h"

#include "content/PayTable.h"
#include "effects/GifImage.h"
#include "engine/ReelColumn.h"
#include "engine/SlotMachine.h"
#include "platform/core/Engine.h"
#include "platform/core/Tween.h"

namespace nl {

void Tile::OnCreate() {
    SceneObject* shape = GetObject()->Find("Shape");
    shape_ = shape;
    shapeRenderer = shape ? shape->GetComponent<SpriteRenderer>() : nullptr;
    choideRenderer = GetObject()->Find("Choice");
    UnSetChoice();
}

void Tile::SetTileType(int type) {
    if (type < 0) {
        return;
    }
    // Stored before the viewer check, so GetTileType gives the right symbol on an unwatched
    // machine too.
    type_ = type;
    SlotMachine* m = slotMachine.Get();
    if (!m || !m->hud.viewer) {
        return;
    }
    SpritePtr still;
    const std::string* path = nullptr;
    m->SymbolFace(type, still, path);
    if (SpriteRenderer* r = shapeRenderer.Get()) {
        r->sprite = std::move(still);
    }
    if (path) {
        choiceGifPath = *path;  // reuses the string's storage: no allocation per step
    }
    if (SceneObject* choice = choideRenderer.Get()) {
        ResolveChoiceParts(choice);
        if (GifImage* gif = choiceGif_.Get()) {
            gif->gifPath = choiceGifPath;
        }
        // The effect of the previous symbol goes with it.
        for (size_t i = 0; i < choice->ChildCount(); ++i) {
            Destroy(choice->Child(i));
        }
        // A highlighted wild is drawn over its neighbours.
        if (SpriteRenderer* r = choiceSprite_.Get()) {
            r->sortingOrder = type == m->wildIndex ? 1 : 0;
        }
    }
}

void Tile::ResolveChoiceParts(SceneObject* choice) {
    // Looked up again when the face object changes or a part went away (it may come back).
    if (choicePartsOf_ == choice->GetHandle() && choiceGif_ && choiceSprite_) {
        return;
    }
    choicePartsOf_ = choice->GetHandle();
    choiceGif_ = choice->GetComponent<GifImage>();
    choiceSprite_ = choice->GetComponent<SpriteRenderer>();
}

void Tile::SetChoice() {
    if (SceneObject* choice = choideRenderer.Get()) {
        choice->SetActive(true);
    }
    if (SceneObject* shape = shape_.Get()) {
        shape->SetActive(false);
    }
}

void Tile::UnSetChoice() {
    if (SceneObject* choice = choideRenderer.Get()) {
        choice->SetActive(false);
    }
    if (SceneObject* shape = shape_.Get()) {
        shape->SetActive(true);
    }
}

bool Tile::IsHighlighted() const {
    const SceneObject* choice = choideRenderer.Get();
    return choice && choice->ActiveSelf();
}

void Tile::ShowChoice(float t) {
    SetChoice();
    // The pending end must go first, or it would cut the new highlight short: after ShowChoice(3),
    // a second ShowChoice(3) two seconds later would end after one second instead of three.
    StopRoutine(unsetchoise);
    unsetchoise = StartRoutine(DelayAction(t, [this] { UnSetChoice(); }));
    if (SceneObject* shape = shape_.Get()) {
        shape->localScale = {1, 1, 1};
    }
}

Vector3 Tile::Slot(float seq) const {
    const SlotMachine* m = slotMachine.Get();
    const Vector3 forward = m ? m->forwardAxis : Vector3{0, 1, 0};
    // With the default height of 1.4 and the axis (0, 1, 0), seq 2 lies at (0, 2.8, 0). Fractions
    // are allowed, which the overshoot of a stopping step uses.
    return forward * (height * seq);
}

void Tile::StopMotion() {
    if (motion_) {
        motion_->Kill();
        motion_.reset();
    }
}

bool Tile::Watched() const {
    const SlotMachine* m = slotMachine.Get();
    return !m || m->hud.viewer;
}

void Tile::MoveTo(int seq) {
    if (!Watched()) {
        return;
    }
    StopMotion();
    GetObject()->localPosition = Slot(static_cast<float>(seq));
}

void Tile::MoveBehind(const Tile& ahead) {
    if (!Watched()) {
        return;
    }
    StopMotion();
    // Measured from where `ahead` is now, not from its slot, so the spacing is right even while
    // that cell is between two slots.
    GetObject()->localPosition = ahead.GetObject()->localPosition + Slot(1);
}

void Tile::TweenMoveTo(int seq, bool isLinear) {
    const SlotMachine* m = slotMachine.Get();
    if (!Watched()) {
        return;
    }
    // With cell animation off, the cell jumps straight to the slot where the glide would have
    // ended.
    if (m && !m->animateCells) {
        MoveTo(seq);
        return;
    }
    SceneObject* tr = GetObject();
    if (isLinear) {
        // A scrolling glide ends as the next step starts. A longer glide would fall further
        // behind its slot with every step, until the strip no longer reached the window's
        // exit edge and the last row showed no symbol.
        TweenMove(tr, tr->localPosition, Slot(static_cast<float>(seq)), ReelColumn::kStepSeconds);
    } else {
        // The start is the present position, so a step that interrupts another goes on without a
        // jump. For seq 2 the cell runs to 1.6 cells, then settles on 2, with a tenth of a second
        // for each leg.
        TweenMove2Back(tr, tr->localPosition, Slot(static_cast<float>(seq) - 0.4f),
                       Slot(static_cast<float>(seq)));
    }
}

void Tile::TweenMove(SceneObject* tr, Vector3 pos1, Vector3 pos2, float seconds) {
    StopMotion();
    tr->localPosition = pos1;
    motion_ = Tween::MoveLocal(tr, pos2, seconds).SetEase(Ease::Linear);
}

void Tile::TweenMove2Back(SceneObject* tr, Vector3 pos1, Vector3 pos2, Vector3 pos3) {
    StopMotion();
    tr->localPosition = pos1;
    motion_ = Tween::Sequence(tr)
                  .Append(Tween::MoveLocal(tr, pos2, 0.1).SetEase(Ease::Linear))
                  .Append(Tween::MoveLocal(tr, pos3, 0.1).SetEase(Ease::Linear));
}

// The callback is taken by value because the routine outlives the call that started it; a
// reference could dangle by the time the wait ends.
Routine Tile::DelayAction(float dTime, std::function<void()> callback) {
    co_await Wait(dTime);
    if (callback) {
        callback();
    }
}

}  // namespace nl
