/*
 * Flattens the object trees into a sorted list of entries that ForEach replays. Collect clears the
 * previous frame, walks both scenes and sorts. Walk composes transforms and hands its Context down
 * by value, so a change of layer, clip or dimming reaches the object's subtree but not its
 * siblings. AddItem gives each world item an entry of its own, while interface items join the
 * layer whose single entry Walk has already made.
 */
#include "platform/render/DrawList.h"

#include <algorithm>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/render/ClipStack.h"
#include "platform/render/PaintTools.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

// The look of a control that does not take input.
constexpr float kDisabledDim = 0.5f;

bool HasRotation(Vector3 e) {
    return e.x != 0 || e.y != 0 || e.z != 0;
}

}  // namespace

void DrawList::Collect(const Scene* scene, const Scene* persistent, const CameraView& camera,
                       const CanvasViewport& viewport, ClipStack& clips) {
    camera_ = camera;
    viewport_ = viewport;
    clips_ = &clips;
    world_.clear();
    // Only the layers used by the last frame need emptying. The layer vector itself is not shrunk.
    for (size_t i = 0; i < layerCount_; ++i) {
        layers_[i].items.clear();
    }
    layerCount_ = 0;
    entries_.clear();
    seq_ = 0;

    const WorldXform identity;
    // The persistent scene is walked second, so at equal sorting order its entries draw over those
    // of the main scene.
    for (const Scene* s : {scene, persistent}) {
        if (!s) {
            continue;
        }
        // The walk starts at the root's children; the root's own transform and components play no
        // part.
        for (const auto& child : s->Root()->Children()) {
            Walk(child.get(), identity, Context{}, true);
        }
    }
    // std::sort does not keep the order of equal elements, but seq is unique, so ties are settled
    // by walk order.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : a.seq < b.seq;
    });
    // The clip stack belongs to the caller, so the pointer is held only during the walk.
    clips_ = nullptr;
}

void DrawList::Walk(SceneObject* object, const WorldXform& parent, Context context, bool topLevel) {
    // Returning here drops the whole subtree, not just this object.
    if (!object->ActiveSelf()) {
        return;
    }
    WorldXform xf;
    // Scale is applied before rotation. Objects with all angles exactly zero skip the Euler
    // matrix.
    const Matrix3 local =
        HasRotation(object->localEulerAngles)
            ? Matrix3::FromEuler(object->localEulerAngles) * Matrix3::FromScale(object->localScale)
            : Matrix3::FromScale(object->localScale);
    xf.position = parent.position + parent.linear * object->localPosition;
    xf.linear = parent.linear * local;
    // The plain product of the scales is kept beside the matrix, since text scaling needs it
    // without rotation: a parent at 2 and a child at 0.5 give 1.
    xf.scale = Vector3::Scale(parent.scale, object->localScale);

    Canvas* canvas = nullptr;
    UiRect* rect = nullptr;
    ClipRect* clip = nullptr;
    ScrollView* scroll = nullptr;
    Button* button = nullptr;
    Toggle* toggle = nullptr;
    SpriteRenderer* sprite = nullptr;
    LineRenderer* line = nullptr;
    Image* image = nullptr;
    Text* text = nullptr;
    InputField* input = nullptr;
    // Each component fills at most one slot, and if an object has several enabled ones of a kind,
    // the last one wins.
    for (const auto& owned : object->Components()) {
        Component* c = owned.get();
        if (!c->IsEnabled()) {
            continue;
        }
        if (auto* r = dynamic_cast<UiRect*>(c)) {
            rect = r;
        } else if (auto* i = dynamic_cast<Image*>(c)) {
            image = i;
        } else if (auto* t = dynamic_cast<Text*>(c)) {
            text = t;
        } else if (auto* s = dynamic_cast<SpriteRenderer*>(c)) {
            sprite = s;
        } else if (auto* b = dynamic_cast<Button*>(c)) {
            button = b;
        } else if (auto* l = dynamic_cast<LineRenderer*>(c)) {
            line = l;
        } else if (auto* cv = dynamic_cast<Canvas*>(c)) {
            canvas = cv;
        } else if (auto* cr = dynamic_cast<ClipRect*>(c)) {
            clip = cr;
        } else if (auto* tg = dynamic_cast<Toggle*>(c)) {
            toggle = tg;
        } else if (auto* in = dynamic_cast<InputField*>(c)) {
            input = in;
        } else if (auto* sv = dynamic_cast<ScrollView*>(c)) {
            scroll = sv;
        }
    }

    // A nested canvas also opens its own layer, sorted by its own order and not by its parent's. A
    // top-level object with a UiRect but no canvas gets a layer at the default order, so its
    // widgets are still drawn.
    if (canvas || (topLevel && rect && context.layer < 0)) {
        if (layerCount_ == layers_.size()) {
            layers_.emplace_back();
        }
        Layer& layer = layers_[layerCount_];
        layer.order = canvas ? canvas->sortingOrder : Canvas::kDefaultOrder;
        context.layer = static_cast<int>(layerCount_++);
        entries_.push_back({layer.order, seq_++, context.layer, 0});
    }
    const bool inCanvas = context.layer >= 0;
    context.scaleText = context.scaleText || (rect && rect->scaleText);
    // Pushed before this object's items are added, so the ClipRect also clips its own object.
    if (clip) {
        ScreenRect r;
        if (rect && inCanvas) {
            r = PaintTools::UiBox(viewport_, *rect, xf);
        } else {
            const Vector2 min = clip->WorldMin();
            const Vector2 size = clip->WorldSize();
            // World y points up and screen y down, so the top-left corner is the minimum x with
            // the maximum y. For min (-1, -1) and size (2, 2) that is (-1, 1).
            const Vector2 topLeft = camera_.WorldToScreen({min.x, min.y + size.y, 0}, viewport_);
            const float ppu = camera_.PixelsPerUnit(viewport_);
            r = {topLeft.x, topLeft.y, size.x * ppu, size.y * ppu};
        }
        context.clip = clips_->Push(context.clip, r);
    }
    // Dimming multiplies down the tree: a disabled control inside another ends at 0.5 * 0.5 =
    // 0.25.
    if ((button && !button->interactable && button->dimWhenOff) || (toggle && !toggle->interactable)) {
        context.dim *= kDisabledDim;
    }
    const bool pressed = button && button->pressed;

    if (sprite && sprite->visible && sprite->sprite) {
        // Only the object's own rotation is left out; rotation inherited from its parents stays in
        // parent.linear.
        if (sprite->upright && HasRotation(object->localEulerAngles)) {
            WorldXform flat = xf;
            flat.linear = parent.linear * Matrix3::FromScale(object->localScale);
            AddItem(context, RenderKind::Sprite, sprite, flat, false);
        } else {
            AddItem(context, RenderKind::Sprite, sprite, xf, false);
        }
    }
    if (line && line->points.size() >= 2) {
        AddItem(context, RenderKind::Line, line, xf, false);
    }
    // Widgets need both a UiRect and an enclosing layer. They are added in paint order: image,
    // then text, then input on top.
    if (rect && inCanvas) {
        if (image) {
            AddItem(context, RenderKind::Image, image, xf, pressed);
        }
        if (text) {
            AddItem(context, RenderKind::Text, text, xf, false);
        }
        if (input) {
            AddItem(context, RenderKind::Input, input, xf, false);
        }
        // Pushed after this object's own items, so a ScrollView clips its children but not its own
        // background. Push intersects with the current clip, so nested views only get narrower.
        if (scroll) {
            context.clip = clips_->Push(context.clip, PaintTools::UiBox(viewport_, *rect, xf));
        }
    }
    // Children come after their parent's items and so draw over them within the same layer.
    for (const auto& child : object->Children()) {
        Walk(child.get(), xf, context, false);
    }
}

void DrawList::AddItem(const Context& context, RenderKind kind, Component* component, const WorldXform& xf,
                       bool pressed) {
    RenderItem item{kind, component, xf, context.clip, context.dim, pressed, context.scaleText};
    if (kind == RenderKind::Sprite || kind == RenderKind::Line) {
        const int order = kind == RenderKind::Sprite ? static_cast<SpriteRenderer*>(component)->sortingOrder
                                                     : static_cast<LineRenderer*>(component)->sortingOrder;
        // The entry stores the index the item is about to get, so it must be made before the
        // push_back below.
        entries_.push_back({order, seq_++, -1, world_.size()});
        // World items ignore the dimming of controls above them.
        item.dim = 1;
        world_.push_back(item);
    } else if (context.layer >= 0) {
        layers_[static_cast<size_t>(context.layer)].items.push_back(item);
    }
}

}  // namespace nl
