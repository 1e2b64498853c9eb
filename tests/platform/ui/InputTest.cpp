// The player's input: hit testing of the canvas, presses and clicks, drags of scroll views,
// fields and keys, and controls driven by name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

// One button's tallies. MakeButton's listeners hold them by reference, so a Counts has to outlive
// every press that can still reach its button.
struct Counts {
    int down = 0;
    int up = 0;
    int clicks = 0;
};

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        // Input::Instance() is one object shared by the whole test run, so each test starts from a
        // reset state and TearDown leaves one behind.
        input.Reset();
        input.SetScreen(800, 480, 800, 480);  // one pixel per canvas unit; canvas (0, 0) at (400, 240)
        canvas = engine.ActiveScene()->CreateObject("Canvas");
        canvas->AddComponent<UiRect>()->size = {800, 480};
    }
    // googletest calls this before the fixture's members are destroyed, so Input is reset while
    // the engine still exists.
    void TearDown() override { input.Reset(); }

    // The position is relative to the parent. Only a rect is added; a test that wants the element
    // itself to catch presses gives it an Image.
    static SceneObject* Element(SceneObject* parent, const char* name, Vector2 at, Vector2 size) {
        SceneObject* o = parent->CreateChild(name);
        o->localPosition = {at.x, at.y, 0};
        o->AddComponent<UiRect>()->size = size;
        return o;
    }
    // The rect is centred on the given point, so a button at (0, 0) takes presses for x -50..50
    // and y -20..20.
    Button* MakeButton(SceneObject* parent, const char* name, Vector2 at, Counts& counts) {
        SceneObject* o = Element(parent, name, at, {100, 40});
        o->AddComponent<Image>();
        Button* b = o->AddComponent<Button>();
        b->onPointerDown.AddListener([&counts] { ++counts.down; });
        b->onPointerUp.AddListener([&counts] { ++counts.up; });
        b->AddListener([&counts] { ++counts.clicks; });
        return b;
    }
    // Screen pixel of a canvas point.
    static Vector2 Px(Vector2 canvasPoint) { return {400 + canvasPoint.x, 240 - canvasPoint.y}; }
    // Press and release share one point with no move between them, so this cannot become a drag.
    // Tap({0, 100}) lands on pixel (400, 140).
    void Tap(Vector2 canvasPoint) {
        input.PointerDown(Px(canvasPoint));
        input.PointerUp(Px(canvasPoint));
    }

    Engine engine;
    Input& input = Input::Instance();
    SceneObject* canvas = nullptr;
};

TEST_F(InputTest, AReleaseOnThePressedButtonClicksItAndAReleaseElsewhereOnlyLetsGo) {
    Counts counts;
    Button* button = MakeButton(canvas, "Spin", {0, 0}, counts);
    input.PointerDown(Px({10, 5}));
    EXPECT_TRUE(button->pressed);
    EXPECT_EQ(counts.down, 1);
    input.PointerUp(Px({10, 5}));
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(counts.up, 1);
    EXPECT_EQ(counts.clicks, 1);

    // The button ends at x = 50, so the release at 200 is off it: the up count still rises from 1
    // to 2, while the clicks stay at 1.
    input.PointerDown(Px({0, 0}));
    input.PointerMove(Px({200, 0}));
    input.PointerUp(Px({200, 0}));
    EXPECT_EQ(counts.up, 2);
    EXPECT_EQ(counts.clicks, 1);
    EXPECT_FALSE(button->pressed);
}

TEST_F(InputTest, ThePressGoesToWhatIsDrawnOnTop) {
    struct Case {
        const char* what;
        // Runs once both the button and the panel exist. The panel is added last, so if nothing is
        // changed it is drawn on top and takes the tap.
        std::function<void(SceneObject* cover)> arrange;
        bool reachesButton;
    };
    const Case cases[] = {
        {"a panel drawn over it", [](SceneObject*) {}, false},
        {"an inactive panel", [](SceneObject* c) { c->SetActive(false); }, true},
        {"a panel whose image is disabled",
         [](SceneObject* c) { c->GetComponent<Image>()->SetEnabled(false); }, true},
        {"a panel drawn first", [](SceneObject* c) { c->SetSiblingIndex(0); }, true},
        {"a panel on a canvas below",
         [](SceneObject* c) {
             // Without a parent the panel becomes a root with its own Canvas, so the sorting order
             // decides instead of the sibling order.
             c->SetParent(nullptr);
             c->AddComponent<Canvas>()->sortingOrder = -5;
         },
         true},
    };
    for (const Case& c : cases) {
        SceneObject* root = engine.ActiveScene()->CreateObject("CaseCanvas");
        root->AddComponent<UiRect>()->size = {800, 480};
        // The listeners refer to this iteration's Counts, but the old root stays in the scene.
        // Switching it off at the end keeps later taps from reaching them.
        Counts counts;
        MakeButton(root, "Spin", {0, 0}, counts);
        SceneObject* cover = Element(root, "Panel", {0, 0}, {300, 300});
        cover->AddComponent<Image>();
        c.arrange(cover);
        Tap({0, 0});
        EXPECT_EQ(counts.clicks, c.reachesButton ? 1 : 0) << c.what;
        root->SetActive(false);  // out of the way of the next case
        // The last case detaches the panel from root, so deactivating root alone would not cover
        // it.
        cover->SetActive(false);
    }
}

TEST_F(InputTest, TheLabelOfAButtonDoesNotStopItsPress) {
    Counts counts;
    Button* button = MakeButton(canvas, "Spin", {0, 0}, counts);
    // As large as the button and its child, the label lies over every point of it, so the tap hits
    // both.
    SceneObject* label = Element(button->GetObject(), "Text", {0, 0}, {100, 40});
    label->AddComponent<Text>()->text = "SPIN";
    Tap({0, 0});
    EXPECT_EQ(counts.clicks, 1);
}

TEST_F(InputTest, ADragInAScrollViewMovesItsContentInsteadOfPressing) {
    SceneObject* view = Element(canvas, "View", {0, 0}, {200, 100});
    view->AddComponent<Image>();
    ScrollView* scroll = view->AddComponent<ScrollView>();
    scroll->inertia = false;
    // The content is 400 tall in a view of 100, both centred, so it can move 150 either way and
    // the drag of 30 stays within bounds.
    SceneObject* content = Element(view, "Content", {0, 0}, {200, 400});
    scroll->content = content;
    scroll->horizontal = false;
    Counts counts;
    Counts hidden;
    Button* inside = MakeButton(content, "Row", {0, 0}, counts);
    MakeButton(content, "Far", {0, 150}, hidden);  // in the content, outside the view

    input.PointerDown(Px({0, 0}));
    EXPECT_TRUE(inside->pressed);
    input.PointerMove(Px({0, 30}));
    input.PointerUp(Px({0, 30}));
    EXPECT_FLOAT_EQ(content->localPosition.y, 30);
    EXPECT_EQ(counts.up, 1);  // the press was let go without a click
    EXPECT_EQ(counts.clicks, 0);

    Tap({0, 150});
    EXPECT_EQ(hidden.clicks, 0);
}

TEST_F(InputTest, FieldsTakeTheKeyboardAndTogglesFlip) {
    SceneObject* box = Element(canvas, "Name", {0, 100}, {200, 40});
    box->AddComponent<Image>();
    InputField* field = box->AddComponent<InputField>();
    std::string ended;
    field->onEndEdit.AddListener([&ended](std::string t) { ended = t; });
    SceneObject* check = Element(canvas, "Sound", {0, -100}, {40, 40});
    check->AddComponent<Image>();
    Toggle* toggle = check->AddComponent<Toggle>();
    Counts counts;
    MakeButton(canvas, "Spin", {0, 0}, counts);
    // Gives Space something to press, so the zero clicks below show that the focused field kept
    // the key from the button.
    input.BindKey(Input::Key::Space, {"Spin"});

    Tap({0, 100});
    ASSERT_EQ(input.FocusedField(), field);
    // Characters arrive through TextInput and editing through KeyDown, so the Space key itself
    // adds nothing: "abc" becomes "abc d", and Backspace leaves "abc ".
    input.TextInput("abc");
    input.KeyDown(Input::Key::Space);  // typing a blank does not spin
    input.KeyUp(Input::Key::Space);
    input.TextInput(" d");
    input.KeyDown(Input::Key::Backspace);
    input.KeyUp(Input::Key::Backspace);
    EXPECT_EQ(field->text, "abc ");
    EXPECT_EQ(counts.clicks, 0);
    // Enter submits: the listener receives the final text and the field gives up the keyboard.
    input.KeyDown(Input::Key::Enter);
    EXPECT_EQ(ended, "abc ");
    EXPECT_EQ(input.FocusedField(), nullptr);

    Tap({0, -100});
    EXPECT_TRUE(toggle->isOn);
    Tap({0, -100});
    EXPECT_FALSE(toggle->isOn);
}

TEST_F(InputTest, KeysPressTheFirstReachableBoundControlAndEscapeGoesBack) {
    Counts autoCounts;
    Counts spinCounts;
    Button* autoSpin = MakeButton(canvas, "AutoSpin", {0, 0}, autoCounts);
    autoSpin->GetObject()->SetActive(false);
    Button* spin = MakeButton(canvas, "Spin", {0, 0}, spinCounts);
    // The names are tried in order. AutoSpin is inactive, so the key falls through to Spin, which
    // sits at the same place.
    input.BindKey(Input::Key::Space, {"AutoSpin", "Spin"});
    int backs = 0;
    input.onBack = [&backs] { ++backs; };

    input.KeyDown(Input::Key::Space);
    EXPECT_TRUE(spin->pressed);  // held like a pointer: the hold actions run
    EXPECT_TRUE(Input::GetKeyDown(Input::Key::Space));
    input.KeyDown(Input::Key::Space, true);  // the key's repeat presses nothing more
    input.KeyUp(Input::Key::Space);
    EXPECT_EQ(spinCounts.down, 1);
    EXPECT_EQ(spinCounts.clicks, 1);
    EXPECT_EQ(autoCounts.clicks, 0);
    // GetKeyDown reports a press only during the frame it came in; BeginFrame starts the next one.
    input.BeginFrame();
    EXPECT_FALSE(Input::GetKeyDown(Input::Key::Space));

    // Added last, the panel is drawn over Spin. A bound key obeys the same covering rule as a
    // pointer, so the click count stays at 1.
    SceneObject* panel = Element(canvas, "Panel", {0, 0}, {400, 300});
    panel->AddComponent<Image>();
    input.KeyDown(Input::Key::Space);
    input.KeyUp(Input::Key::Space);
    EXPECT_EQ(spinCounts.clicks, 1);  // covered by the open panel

    input.KeyDown(Input::Key::Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(InputTest, ControlsAreClickedByNameOrPath) {
    Counts spin;
    Counts first;
    Counts second;
    MakeButton(canvas, "Spin", {0, 0}, spin);
    SceneObject* a = Element(canvas, "Store", {0, 100}, {300, 100});
    SceneObject* b = Element(canvas, "Ranking", {0, -100}, {300, 100});
    MakeButton(a, "Close", {100, 0}, first);
    MakeButton(b, "Close", {100, 0}, second);
    std::string error;
    EXPECT_TRUE(input.Click("Spin", &error)) << error;
    // A click by name goes through the whole press: one down, one up and one click.
    EXPECT_EQ(spin.down + spin.up + spin.clicks, 3);
    // Two controls are called Close; the parent's name in the path picks the one meant.
    EXPECT_TRUE(input.Click("Ranking/Close", &error)) << error;
    EXPECT_EQ(second.clicks, 1);
    EXPECT_EQ(first.clicks, 0);

    a->SetActive(false);
    EXPECT_TRUE(input.Click("Close", &error));  // the active one of the two
    EXPECT_EQ(second.clicks, 2);
    // The message separates a control that is not active from an active one that refuses input,
    // which is checked next.
    EXPECT_FALSE(input.Click("Store/Close", &error));
    EXPECT_NE(error.find("no active control"), std::string::npos) << error;
    Engine::Current()->FindObject("Spin")->GetComponent<Button>()->interactable = false;
    EXPECT_FALSE(input.Click("Spin", &error));
    EXPECT_NE(error.find("does not take input"), std::string::npos) << error;
}

TEST_F(InputTest, WindowEventsAreMappedThroughTheLetterboxAndScreenDensity) {
    Counts counts;
    MakeButton(canvas, "Spin", {-300, 0}, counts);  // from -350 to -250 across
    // A 1000 x 480 output (bars of 100 pixels at each side) in a window of half its points.
    input.SetScreen(1000, 480, 500, 240);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // Output pixel 200 is the 100-pixel bar plus 100 into the 800-wide picture, so canvas x is 100
    // - 400 = -300. Window points are half of that pixel.
    down.button.x = (100 + 100) / 2;  // canvas x = -300
    down.button.y = 120;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    EXPECT_TRUE(input.HandleEvent(down));
    EXPECT_TRUE(input.HandleEvent(up));
    EXPECT_EQ(counts.clicks, 1);

    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 7;
    // SDL gives finger positions as fractions of the window, so 0.2 of 1000 is pixel 200, the same
    // spot as the mouse press.
    finger.tfinger.x = 200.0f / 1000.0f;
    finger.tfinger.y = 0.5f;
    input.HandleEvent(finger);
    SDL_Event mouseCopy = down;  // SDL's mouse copy of the touch is ignored
    mouseCopy.button.which = SDL_TOUCH_MOUSEID;
    // Sent while the finger is still down. If it counted as a press of its own, the down count
    // would end at 3 instead of 2.
    input.HandleEvent(mouseCopy);
    finger.type = SDL_FINGERUP;
    input.HandleEvent(finger);
    EXPECT_EQ(counts.clicks, 2);
    EXPECT_EQ(counts.down, 2);
}

}  // namespace
}  // namespace nl
