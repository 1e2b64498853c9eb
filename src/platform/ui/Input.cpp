/*
 * Turns SDL events, and calls that name a control, into presses, clicks, drags, focus and typed
 * text on the scene's controls. A pointer position becomes output pixels, then canvas units; a hit
 * test finds the topmost element there, and the nearest control at or above it receives the press.
 * What was pressed is remembered until the release, which clicks only if it lands on the same
 * control, or until the movement becomes a scroll drag. Keys reach the focused field first, then
 * their bound buttons, then onBack. SetScreen has to precede pointer events, and BeginFrame the
 * events of each frame.
 */
#include "platform/ui/Input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipRect.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace nl {

namespace {

// The best element so far, ranked by order, then layer, then item. A null object means nothing has
// been hit yet.
struct Hit {
    int order = 0;
    size_t layer = 0;
    size_t item = 0;
    SceneObject* object = nullptr;
};

// What a subtree inherits from its ancestors. It is passed by value, so a canvas or clip met in
// one branch does not leak into its siblings.
struct HitContext {
    bool inCanvas = false;
    int order = 0;
    size_t layer = 0;
    bool clipped = false;
    Vector2 clipMin;
    Vector2 clipMax;
};

// Clipping 0..100 by 50..200 leaves 50..100. Rectangles that do not meet leave min above max
// (0..10 with 20..30 gives 20..10), which no point satisfies, so everything below is out of reach.
void Intersect(HitContext& ctx, Vector2 min, Vector2 size) {
    const Vector2 max{min.x + size.x, min.y + size.y};
    if (!ctx.clipped) {
        ctx.clipped = true;
        ctx.clipMin = min;
        ctx.clipMax = max;
        return;
    }
    ctx.clipMin = {std::max(ctx.clipMin.x, min.x), std::max(ctx.clipMin.y, min.y)};
    ctx.clipMax = {std::min(ctx.clipMax.x, max.x), std::min(ctx.clipMax.y, max.y)};
}

// Walks the tree in drawing order (the renderer's rules for canvases and clipping) and keeps
// the last element drawn under the point.
void HitWalk(SceneObject* o, HitContext ctx, bool topLevel, Vector2 p, size_t& seq, Hit& best) {
    if (!o->ActiveSelf()) {
        return;
    }
    Canvas* canvas = nullptr;
    UiRect* rect = nullptr;
    bool clip = false;
    bool scroll = false;
    bool target = false;
    for (const auto& owned : o->Components()) {
        Component* c = owned.get();
        // A disabled component counts as absent: a disabled ClipRect does not clip, and a disabled
        // Button alone does not make its object a target.
        if (!c->IsEnabled()) {
            continue;
        }
        if (auto* r = dynamic_cast<UiRect*>(c)) {
            rect = r;
        } else if (auto* cv = dynamic_cast<Canvas*>(c)) {
            canvas = cv;
        } else if (dynamic_cast<ClipRect*>(c)) {
            clip = true;
        } else if (dynamic_cast<ScrollView*>(c)) {
            scroll = true;
            target = true;
        } else if (dynamic_cast<Image*>(c) || dynamic_cast<Button*>(c) || dynamic_cast<Toggle*>(c) ||
                   dynamic_cast<InputField*>(c)) {
            target = true;
        }
    }
    // A nested canvas starts a layer of its own even inside another canvas. A bare UiRect starts
    // one only at the top level; deeper down, without a canvas above it, it cannot be hit.
    if (canvas || (topLevel && rect && !ctx.inCanvas)) {
        ctx.inCanvas = true;
        ctx.order = canvas ? canvas->sortingOrder : Canvas::kDefaultOrder;
        ctx.layer = seq++;
    }
    if (ctx.inCanvas && rect) {
        const Vector2 min = rect->CanvasMin();
        const Vector2 size = rect->CanvasSize();
        // Applied before the object's own test, because a ClipRect also cuts the object that
        // carries it.
        if (clip) {
            Intersect(ctx, min, size);
        }
        if (target) {
            const size_t item = seq++;
            const bool inClip = !ctx.clipped || (p.x >= ctx.clipMin.x && p.x <= ctx.clipMax.x &&
                                                 p.y >= ctx.clipMin.y && p.y <= ctx.clipMax.y);
            // With equal order and layer the later item wins, so {1000, 0, 7} beats {1000, 0, 3},
            // but {1001, 0, 1} beats both. Numbers from seq are not reused, so two elements cannot
            // tie.
            if (inClip && rect->Contains(p) &&
                (!best.object ||
                 std::tie(ctx.order, ctx.layer, item) > std::tie(best.order, best.layer, best.item))) {
                best = {ctx.order, ctx.layer, item, o};
            }
        }
        if (scroll) {
            Intersect(ctx, min, size);
        }
    }
    // Children come after their parent and take higher numbers, so within one layer a child covers
    // its parent and a later sibling covers an earlier one.
    for (const auto& child : o->Children()) {
        HitWalk(child.get(), ctx, false, p, seq, best);
    }
}

// The nearest enabled component of type T on the object or an ancestor.
template <class T>
T* Nearest(SceneObject* o) {
    for (; o; o = o->Parent()) {
        if (T* t = o->GetComponent<T>(); t && t->IsEnabled()) {
            return t;
        }
    }
    return nullptr;
}

// The control a hit reaches: the nearest button, toggle or input field at or above it.
Component* ControlOf(SceneObject* o) {
    for (; o; o = o->Parent()) {
        for (const auto& owned : o->Components()) {
            Component* c = owned.get();
            // Only being enabled matters here, not being interactable: a button that refuses input
            // still stops the search, so the press does not pass to a control further up.
            if (c->IsEnabled() &&
                (dynamic_cast<Button*>(c) || dynamic_cast<Toggle*>(c) || dynamic_cast<InputField*>(c))) {
                return c;
            }
        }
    }
    return nullptr;
}

bool IsControl(const SceneObject* o) {
    return o->GetComponent<Button>() || o->GetComponent<Toggle>() || o->GetComponent<InputField>();
}

// "A/B/C" names an object C whose parent is B whose parent is A.
bool MatchesPath(const SceneObject* o, const std::vector<std::string_view>& parts) {
    // Compares from the last name upwards. The first name is not tied to the scene root, so "B/C"
    // finds a C under a B at any depth.
    for (size_t i = parts.size(); i > 0; --i) {
        if (!o || o->name != parts[i - 1]) {
            return false;
        }
        o = o->Parent();
    }
    return true;
}

// Searches depth first, testing each child before its own children, and returns the first match in
// tree order. Inactive objects are skipped with all they contain, and the starting object itself
// is not tested.
SceneObject* FindIn(SceneObject* o, const std::vector<std::string_view>& parts) {
    for (const auto& child : o->Children()) {
        if (!child->ActiveSelf()) {
            continue;
        }
        if (MatchesPath(child.get(), parts) && IsControl(child.get())) {
            return child.get();
        }
        if (SceneObject* found = FindIn(child.get(), parts)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

bool Input::Reachable(SceneObject& control) const {
    const UiRect* rect = control.GetComponent<UiRect>();
    if (!rect) {
        return true;  // not on a canvas: nothing can cover it
    }
    // Only the centre is tried: a box at (100, 50) of size 40 x 20 is tested at (120, 60). A
    // button whose centre is covered counts as unreachable even if its edges show. A hit on a
    // child, such as its picture, still leads up to the button through ControlOf.
    const Vector2 min = rect->CanvasMin();
    const Vector2 size = rect->CanvasSize();
    return ControlOf(HitTest({min.x + size.x * 0.5f, min.y + size.y * 0.5f})) ==
           static_cast<Component*>(control.GetComponent<Button>());
}

Input& Input::Instance() {
    static Input input;
    return input;
}

// Replaces the whole state at once, key bindings and screen mapping included, so BindKey and
// SetScreen are needed again afterwards.
void Input::Reset() {
    *this = Input();
}

// Empties only the per-frame sets; held_ lasts until the key's release. Running this after the
// frame's events would wipe them before GetKeyDown or GetKeyUp could report them.
void Input::BeginFrame() {
    down_.clear();
    up_.clear();
}

void Input::SetScreen(int outputWidth, int outputHeight, int windowWidth, int windowHeight) {
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    viewport_ = CanvasViewport::Fit(outputWidth, outputHeight);
    // Mouse positions come in window units, which differ from pixels on a high-density screen: an
    // output 1600 wide in a window 800 wide gives 2, so window x 100 is pixel 200. A window side
    // of 0 falls back to 1 to avoid dividing by it.
    pointScale_ = {
        windowWidth > 0 ? static_cast<float>(outputWidth) / static_cast<float>(windowWidth) : 1.0f,
        windowHeight > 0 ? static_cast<float>(outputHeight) / static_cast<float>(windowHeight) : 1.0f};
}

Vector2 Input::ToScreen(float windowX, float windowY) const {
    return {windowX * pointScale_.x, windowY * pointScale_.y};
}

// ---------------------------------------------------------------- hit testing

SceneObject* Input::HitTest(Vector2 canvasPoint) const {
    Engine* engine = Engine::Current();
    if (!engine) {
        return nullptr;
    }
    Hit best;
    size_t seq = 0;
    // One counter runs through both scenes, so at equal sorting order the persistent scene, walked
    // second, lies over the active one.
    for (Scene* s : {engine->ActiveScene(), engine->PersistentScene()}) {
        if (!s) {
            continue;
        }
        for (const auto& child : s->Root()->Children()) {
            HitWalk(child.get(), HitContext{}, true, canvasPoint, seq, best);
        }
    }
    return best.object;
}

SceneObject* Input::FindControl(const std::string& nameOrPath) {
    Engine* engine = Engine::Current();
    if (!engine || nameOrPath.empty()) {
        return nullptr;
    }
    std::vector<std::string_view> parts;
    std::string_view rest(nameOrPath);
    // "Panel/Close" becomes {"Panel", "Close"}; a name without a slash gives one part. The parts
    // are views into nameOrPath and so must not outlive it.
    while (true) {
        const size_t slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    for (Scene* s : {engine->ActiveScene(), engine->PersistentScene()}) {
        if (s) {
            if (SceneObject* found = FindIn(s->Root(), parts)) {
                return found;
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- pointer

void Input::Unfocus() {
    if (InputField* field = focused_.Get()) {
        // Leaving a field ends its editing, as the enter key does.
        if (field->focused) {
            field->Submit();
            field->focused = false;
        }
    }
    focused_.Reset();
}

void Input::PointerDown(Vector2 screen) {
    // A second press without a release in between first ends the earlier one, so no button or drag
    // is left hanging.
    if (pointerHeld_) {
        PointerUp(screen);
    }
    pointerHeld_ = true;
    dragging_ = false;
    pointerCanvas_ = viewport_.ScreenToCanvas(screen);
    downCanvas_ = pointerCanvas_;
    pressedButton_.Reset();
    pressedToggle_.Reset();
    pressedField_.Reset();
    scroll_.Reset();

    SceneObject* hit = HitTest(pointerCanvas_);
    Component* control = hit ? ControlOf(hit) : nullptr;
    // Pressing anything but the focused field, empty space included, ends its editing before the
    // new control hears of the press. Pressing the same field again keeps the focus.
    if (focused_ && control != focused_.Get()) {
        Unfocus();
    }
    if (!hit) {
        return;
    }
    // Remembered even when a control is pressed, so that a drag starting on a button inside a list
    // can still scroll the list.
    scroll_ = Nearest<ScrollView>(hit);
    if (auto* button = dynamic_cast<Button*>(control)) {
        if (button->PointerDown()) {
            pressedButton_ = button;
        }
    } else if (auto* toggle = dynamic_cast<Toggle*>(control)) {
        // Toggles and fields are only noted here; they react on release, which lets a drag cancel
        // them without side effects.
        pressedToggle_ = toggle;
    } else if (auto* field = dynamic_cast<InputField*>(control)) {
        pressedField_ = field;
    }
}

void Input::PointerMove(Vector2 screen) {
    const Vector2 now = viewport_.ScreenToCanvas(screen);
    const Vector2 delta = now - pointerCanvas_;
    // Kept up to date even with nothing held, because Wheel scrolls whatever lies under the last
    // known position.
    pointerCanvas_ = now;
    if (!pointerHeld_) {
        return;
    }
    ScrollView* view = scroll_.Get();
    if (!view) {
        return;
    }
    if (!dragging_) {
        const Vector2 moved = now - downCanvas_;
        if (std::hypot(moved.x, moved.y) < kDragThreshold) {
            return;
        }
        // The press becomes a drag: whatever it pressed lets go without a click.
        dragging_ = true;
        if (Button* button = pressedButton_.Get()) {
            button->PointerUp();
        }
        pressedButton_.Reset();
        pressedToggle_.Reset();
        pressedField_.Reset();
        view->BeginDrag();
        // The first step carries the whole distance since the press, so the content catches up
        // with the pointer. If a press at x 100 crosses the threshold at 112 after a move to 104,
        // the view gets 12, not 8.
        view->Drag(moved);
        return;
    }
    view->Drag(delta);
}

void Input::PointerUp(Vector2 screen) {
    if (!pointerHeld_) {
        return;
    }
    pointerHeld_ = false;
    pointerCanvas_ = viewport_.ScreenToCanvas(screen);
    // The end of a drag only lets go of the view; no control is clicked, whatever lies under the
    // release.
    if (dragging_) {
        dragging_ = false;
        if (ScrollView* view = scroll_.Get()) {
            view->EndDrag();
        }
        scroll_.Reset();
        return;
    }
    scroll_.Reset();
    // Tested before any listener runs, so what a PointerUp listener hides or moves cannot change
    // which control the release landed on.
    SceneObject* hit = HitTest(pointerCanvas_);
    Component* control = hit ? ControlOf(hit) : nullptr;
    if (Button* button = pressedButton_.Get()) {
        // Cleared before the callbacks, so a listener that calls back into the input finds no
        // press still pending.
        pressedButton_.Reset();
        button->PointerUp();
        // The click only when the release lands on the button that was pressed.
        if (control == button) {
            button->Click();
        }
    } else if (Toggle* toggle = pressedToggle_.Get()) {
        pressedToggle_.Reset();
        if (control == toggle) {
            toggle->Click();
        }
    } else if (InputField* field = pressedField_.Get()) {
        pressedField_.Reset();
        if (control == field && field->Focus()) {
            focused_ = field;
        }
    }
}

void Input::Wheel(float notches) {
    SceneObject* hit = HitTest(pointerCanvas_);
    ScrollView* view = hit ? Nearest<ScrollView>(hit) : nullptr;
    // While the pointer is held the wheel is ignored, since the press may own a drag on the same
    // view.
    if (!view || pointerHeld_) {
        return;
    }
    view->BeginDrag();
    view->Drag({0, -notches * kWheelStep});
    // Zeroed before EndDrag so that it sees no speed from the jump, and again after it so that
    // none is left: a notch moves the view by a fixed step instead of flinging it.
    view->velocity = {};
    view->EndDrag();
    view->velocity = {};
}

// ---------------------------------------------------------------- keys

bool Input::GetKeyDown(Key key) {
    return Instance().down_.count(key) > 0;
}

bool Input::GetKey(Key key) {
    return Instance().held_.count(key) > 0;
}

bool Input::GetKeyUp(Key key) {
    // A key pressed and released within one frame is reported by both GetKeyDown and GetKeyUp,
    // though GetKey is already false.
    return Instance().up_.count(key) > 0;
}

// The order of the names is their priority: KeyDown presses the first one that can take input. A
// new list replaces the key's earlier one.
void Input::BindKey(Key key, std::vector<std::string> controlNames) {
    bindings_[key] = std::move(controlNames);
}

void Input::KeyDown(Key key, bool repeat) {
    // Repeats are dropped for editing too, so holding Backspace deletes once.
    if (repeat) {
        return;
    }
    held_.insert(key);
    down_.insert(key);

    // A field with the keyboard takes the editing keys; the rest of the game does not see them.
    InputField* field = focused_.Get();
    // The field may have lost its editing state or stopped accepting input since it was focused.
    // The stale focus is dropped and the key goes on to the bindings.
    if (field && (!field->focused || !field->Accepts())) {
        focused_.Reset();
        field = nullptr;
    }
    if (field) {
        if (key == Key::Backspace) {
            field->Backspace();
        } else if (key == Key::Enter) {
            field->Submit();
            focused_.Reset();
        } else if (key == Key::Escape) {
            // Escape leaves the field without Submit, unlike Enter or a press elsewhere.
            field->focused = false;
            focused_.Reset();
        }
        // Every other key stops here as well: a space typed into a field does not press a button
        // bound to Space. The character itself arrives through TextInput.
        return;
    }

    if (auto it = bindings_.find(key); it != bindings_.end()) {
        for (const std::string& name : it->second) {
            SceneObject* o = FindControl(name);
            Button* button = o ? o->GetComponent<Button>() : nullptr;
            // Only a button the pointer could reach: one under an open panel stays put.
            if (button && Reachable(*o) && button->PointerDown()) {
                // The button itself is remembered, not its name, so KeyUp releases the one that
                // was pressed even if the name would now find another. Returning here also keeps a
                // bound Escape from calling onBack.
                keyPressed_[key] = button;
                return;
            }
        }
    }
    if (key == Key::Escape && onBack) {
        onBack();
    }
}

void Input::KeyUp(Key key) {
    held_.erase(key);
    up_.insert(key);
    auto it = keyPressed_.find(key);
    if (it == keyPressed_.end()) {
        return;
    }
    // Copied out because erase destroys the entry, and erased before the callbacks so that they
    // find the key already released.
    Ref<Button> pressed = it->second;
    keyPressed_.erase(it);
    if (Button* button = pressed.Get()) {
        button->PointerUp();
        // Click checks again that the button accepts input, so one disabled during the hold is
        // released without a click.
        button->Click();
    }
}

void Input::TextInput(std::string_view utf8) {
    if (InputField* field = focused_.Get(); field && field->focused && field->Accepts()) {
        field->TypeText(utf8);
    }
}

// ---------------------------------------------------------------- by name

bool Input::Click(const std::string& nameOrPath, std::string* error) {
    // Finds the control by name only and does not ask Reachable, so a control covered by a panel
    // can still be clicked this way.
    SceneObject* o = FindControl(nameOrPath);
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!o) {
        return fail("no active control named \"" + nameOrPath + "\"");
    }
    if (Button* button = o->GetComponent<Button>()) {
        if (!button->PointerDown()) {
            return fail("\"" + nameOrPath + "\" does not take input now");
        }
        // Plays the full sequence of a real press, so listeners on all three events run in the
        // usual order.
        button->PointerUp();
        button->Click();
        return true;
    }
    if (Toggle* toggle = o->GetComponent<Toggle>()) {
        if (!toggle->interactable || !toggle->IsActiveAndEnabled()) {
            return fail("\"" + nameOrPath + "\" does not take input now");
        }
        toggle->Click();
        return true;
    }
    InputField* field = o->GetComponent<InputField>();
    if (!field || !field->Focus()) {
        return fail("\"" + nameOrPath + "\" does not take input now");
    }
    // The new field has already agreed to take the focus, so a refusal above leaves the old one
    // editing. Unfocus acts on focused_, which therefore has to be reassigned after it.
    if (focused_ && focused_.Get() != field) {
        Unfocus();
    }
    focused_ = field;
    return true;
}

// Leaves the button held until Release. The press is not stored as the pointer's own, so pointer
// events do not end it.
bool Input::Press(const std::string& nameOrPath, std::string* error) {
    SceneObject* o = FindControl(nameOrPath);
    Button* button = o ? o->GetComponent<Button>() : nullptr;
    if (!button || !button->PointerDown()) {
        if (error) {
            *error = "no button named \"" + nameOrPath + "\" takes input now";
        }
        return false;
    }
    return true;
}

bool Input::Release(const std::string& nameOrPath, bool click, std::string* error) {
    // The button may have been hidden during the hold: its release still has to arrive.
    Engine* engine = Engine::Current();
    SceneObject* o = FindControl(nameOrPath);
    if (!o && engine) {
        o = engine->FindObject(nameOrPath, true);
    }
    Button* button = o ? o->GetComponent<Button>() : nullptr;
    if (!button) {
        if (error) {
            *error = "no button named \"" + nameOrPath + "\"";
        }
        return false;
    }
    // The result is not used: releasing a button that was not held still succeeds, and the return
    // value only says that a button was found.
    button->PointerUp();
    if (click) {
        button->Click();
    }
    return true;
}

// ---------------------------------------------------------------- SDL events

bool Input::HandleEvent(const SDL_Event& e) {
    auto keyOf = [](SDL_Keycode code, Key* key) {
        switch (code) {
            case SDLK_SPACE:
                *key = Key::Space;
                return true;
            case SDLK_ESCAPE:
            // Android's back button arrives as this key code, so it shares Escape's path to
            // onBack.
            case SDLK_AC_BACK:
                *key = Key::Escape;
                return true;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                *key = Key::Enter;
                return true;
            case SDLK_BACKSPACE:
                *key = Key::Backspace;
                return true;
            case SDLK_TAB:
                *key = Key::Tab;
                return true;
            case SDLK_LEFT:
                *key = Key::Left;
                return true;
            case SDLK_RIGHT:
                *key = Key::Right;
                return true;
            case SDLK_UP:
                *key = Key::Up;
                return true;
            case SDLK_DOWN:
                *key = Key::Down;
                return true;
            default:
                return false;
        }
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive as finger events; SDL's mouse copies of them are left out.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) {
                return true;
            }
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                // -1 means the mouse owns the pointer. Any finger still down no longer matches, so
                // its later movement and release are ignored.
                fingerId_ = -1;
                PointerDown(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            } else if (fingerId_ < 0) {
                PointerUp(ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            }
            return true;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID && fingerId_ < 0) {
                PointerMove(ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            }
            return true;
        case SDL_MOUSEWHEEL:
            if (e.wheel.which != SDL_TOUCH_MOUSEID) {
                Wheel(e.wheel.preciseY);
            }
            return true;
        case SDL_FINGERDOWN:
            // Only one press is followed at a time: a second finger, or a finger landing while the
            // mouse button is held, is ignored.
            if (!pointerHeld_) {
                fingerId_ = static_cast<long long>(e.tfinger.fingerId);
                // SDL gives finger positions as fractions of the window, so they scale directly to
                // output pixels without ToScreen: 0.5 on an output 1920 wide is 960.
                PointerDown({e.tfinger.x * static_cast<float>(outputWidth_),
                             e.tfinger.y * static_cast<float>(outputHeight_)});
            }
            return true;
        case SDL_FINGERMOTION:
            if (static_cast<long long>(e.tfinger.fingerId) == fingerId_) {
                PointerMove({e.tfinger.x * static_cast<float>(outputWidth_),
                             e.tfinger.y * static_cast<float>(outputHeight_)});
            }
            return true;
        case SDL_FINGERUP:
            if (static_cast<long long>(e.tfinger.fingerId) == fingerId_) {
                PointerUp({e.tfinger.x * static_cast<float>(outputWidth_),
                           e.tfinger.y * static_cast<float>(outputHeight_)});
                // Hands the pointer back to the mouse, whose movement and release are ignored
                // while a finger owns it.
                fingerId_ = -1;
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Key key;
            if (!keyOf(e.key.keysym.sym, &key)) {
                return true;
            }
            if (e.type == SDL_KEYDOWN) {
                KeyDown(key, e.key.repeat != 0);
            } else {
                KeyUp(key);
            }
            return true;
        }
        case SDL_TEXTINPUT:
            TextInput(e.text.text);
            return true;
        default:
            return false;
    }
}

}  // namespace nl
