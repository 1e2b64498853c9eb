#include "scenes/LobbyCoinShower.h"

#include "platform/core/Bind.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

// The middle of an element's box on the canvas; the canvas's middle without one.
Vector2 CanvasCentre(const SceneObject* o) {
    const UiRect* rect = o ? o->GetComponent<UiRect>() : nullptr;
    return rect ? rect->CanvasMin() + rect->CanvasSize() * 0.5f : Vector2{};
}

}  // namespace

void LobbyCoinShower::Track(Button& button) {
    const Ref<SceneObject> pressed(button.GetObject());
    button.onPointerDown.AddListener(Bind(this, [pressed](LobbyCoinShower& s) { s.from = pressed; }));
}

void LobbyCoinShower::Rain(float seconds) {
    const Text* label = balance.Get();
    ShowerCoins(effects, CanvasCentre(from.Get()), CanvasCentre(label ? label->GetObject() : nullptr),
                seconds);
    // A later rise that no press started (a purchase, a video) comes from the middle.
    from = {};
}

}  // namespace nl
