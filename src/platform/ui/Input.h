#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.h"
#include "platform/core/Ref.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toggle.h"

union SDL_Event;

namespace nl {

class SceneObject;

// The player's input: one pointer (the mouse, or the first finger on a touch screen) that
// reaches buttons, toggles, input fields and scroll views by hit testing the canvas, and
// the keyboard. Pointer down and up reach a button as its PointerDown/PointerUp (its hold
// actions), and a release over the button it pressed clicks it. A press that moves further
// than kDragThreshold inside a scroll view becomes a drag of that view instead.
// Keys can press named controls (Space: the spin button); Escape goes back. Headless runs
// and tests press and click controls by object name through the same paths.
class Input {
public:
    enum class Key { Space, Escape, Enter, Backspace, Tab, Left, Right, Up, Down };

    // Canvas units a press may move before it becomes a drag.
    static constexpr float kDragThreshold = 10.0f;
    // Canvas units one notch of the mouse wheel scrolls.
    static constexpr float kWheelStep = 40.0f;

    static Input& Instance();

    // --- the frame: the program starts each input phase with BeginFrame(), then feeds events

    void BeginFrame();
    // The output the pointer is over: its size in pixels and in window points (they differ
    // on high-density screens). Pointer positions are in output pixels.
    void SetScreen(int outputWidth, int outputHeight, int windowWidth, int windowHeight);
    const CanvasViewport& Viewport() const { return viewport_; }

    void PointerDown(Vector2 screen);
    void PointerMove(Vector2 screen);
    void PointerUp(Vector2 screen);
    // Wheel notches at the pointer (positive: away from the player, scrolling up).
    void Wheel(float notches);
    void KeyDown(Key key, bool repeat = false);
    void KeyUp(Key key);
    void TextInput(std::string_view utf8);
    // Feeds one SDL event (mouse, touch, keyboard, text); false when it is not input.
    bool HandleEvent(const SDL_Event& event);

    // --- what game code reads during a frame

    // The key went down / is held / went up in this frame.
    static bool GetKeyDown(Key key);
    static bool GetKey(Key key);
    static bool GetKeyUp(Key key);
    bool PointerHeld() const { return pointerHeld_; }
    Vector2 PointerCanvasPosition() const { return pointerCanvas_; }
    // The field that has the keyboard, if any.
    InputField* FocusedField() const { return focused_.Get(); }

    // --- controls

    // The object a press at this canvas point reaches: the topmost drawn element under it
    // (an image or a control, as drawn), or nullptr over nothing. Inactive objects, disabled
    // components and the parts of a scroll view's content outside the view are not hit.
    SceneObject* HitTest(Vector2 canvasPoint) const;
    // Whether a press at the centre of this control's box would reach its button (nothing
    // drawn over it takes the press).
    bool Reachable(SceneObject& control) const;
    // The first active object with this name ("Spin") or path suffix ("Ranking/Close")
    // carrying a button, toggle or input field, in the active scene, then the persistent one.
    static SceneObject* FindControl(const std::string& nameOrPath);
    // A whole press of the named control: a button is pressed, released and clicked, a toggle
    // flipped, an input field focused. False, with the reason, when no such control takes
    // input now.
    bool Click(const std::string& nameOrPath, std::string* error = nullptr);
    // Holding a named button down and letting it go (its hold actions); Release clicks it
    // when `click` is set.
    bool Press(const std::string& nameOrPath, std::string* error = nullptr);
    bool Release(const std::string& nameOrPath, bool click, std::string* error = nullptr);

    // A key that presses the first active control among these names that takes input; the
    // press lasts as long as the key is held, as a pointer's would.
    void BindKey(Key key, std::vector<std::string> controlNames);
    // What Escape (and a phone's back key) does when no field has the keyboard; the game's
    // BackKey sets it, and without it the key does nothing of its own.
    std::function<void()> onBack;

    // Forgets all state, bindings included (tests).
    void Reset();

private:
    Input() = default;
    void Unfocus();
    Vector2 ToScreen(float windowX, float windowY) const;

    CanvasViewport viewport_;
    Vector2 pointScale_{1, 1};
    int outputWidth_ = 0;
    int outputHeight_ = 0;

    bool pointerHeld_ = false;
    Vector2 pointerCanvas_;
    Vector2 downCanvas_;
    bool dragging_ = false;
    long long fingerId_ = -1;  // the finger that owns the pointer; -1: the mouse or none
    Ref<Button> pressedButton_;
    Ref<Toggle> pressedToggle_;
    Ref<InputField> pressedField_;
    Ref<ScrollView> scroll_;
    Ref<InputField> focused_;

    std::set<Key> held_;
    std::set<Key> down_;
    std::set<Key> up_;
    std::map<Key, std::vector<std::string>> bindings_;
    std::map<Key, Ref<Button>> keyPressed_;
};

}  // namespace nl
