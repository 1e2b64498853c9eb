/*
 * Checks the UI elements by calling their own methods, without routing pointer or key events
 * through Input. Apart from the static rich text calls, each element is a component on an object
 * in the active scene of a fresh Engine. Listeners append what they hear to vectors, so one
 * comparison covers the content, the number and the order of notifications. Effects that take
 * time, such as coasting, need engine.Step() or RunFor() before they are checked. Return values
 * matter as much as state here: they tell whether an element accepted the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/RichText.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace nl {
namespace {

// "{RRGGBBAA bi s30:text}" per run, so a whole parse compares as one string.
std::string Describe(const std::vector<RichText::Run>& runs) {
    std::string out;
    for (const auto& r : runs) {
        // Eight hex digits and the terminator.
        char hex[9];
        // Rounds instead of truncating, so that a channel stored as 128/255 prints as 80 even if
        // the float product falls just below 128.
        const auto byte = [](float v) { return static_cast<unsigned>(std::lround(v * 255)); };
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", byte(r.color.r), byte(r.color.g), byte(r.color.b),
                      byte(r.color.a));
        out += "{" + std::string(hex);
        if (r.bold || r.italic) {
            out += std::string(" ") + (r.bold ? "b" : "") + (r.italic ? "i" : "");
        }
        // A size of 0 means that no size tag applies, so it is left out of the description.
        if (r.size) {
            out += " s" + std::to_string(r.size);
        }
        out += ":" + r.text + "}";
    }
    return out;
}

TEST(RichTextTest, ParsesTagsAndShowsWhatItDoesNotUnderstandLiterally) {
    // Opaque black, so text outside any colour tag shows up as 000000FF.
    const Color base{0, 0, 0, 1};
    // The expected side is Describe's output for the parsed markup; an empty string means no runs
    // at all.
    struct Case {
        const char* markup;
        const char* runs;
    };
    // A tag counts only with its matching close; otherwise both stay as text. In
    // "<b>a<i>b</b>c</i>" the </b> closes the <b> across the open <i>, so <i> becomes text, and
    // the later </i> finds nothing to close. Neighbouring runs of equal style are joined, which is
    // why grey "g" and gray "g" give one "gg". Three-digit colours double each digit, a colour
    // without alpha is opaque, and a tag pair around nothing yields no run.
    const Case cases[] = {
        {"<color=yellow>JACKPOT:</color> 1,000", "{FFFF00FF:JACKPOT:}{000000FF: 1,000}"},
        {"<color=red>a<color=#00FF00>b</color>c</color>d",
         "{FF0000FF:a}{00FF00FF:b}{FF0000FF:c}{000000FF:d}"},
        {"<color=#11223344>x</color><color=#f00>y</color>", "{11223344:x}{FF0000FF:y}"},
        {"<COLOR=\"Orange\">o</color><color=grey>g</color><color=gray>g</color>",
         "{FFA500FF:o}{808080FF:gg}"},
        {"<color=cyan>c</color><color=magenta>m</color><color=white>w</color><color=blue>b</color>",
         "{00FFFFFF:c}{FF00FFFF:m}{FFFFFFFF:w}{0000FFFF:b}"},
        {"<b>B<i>BI</i></b><size=30>big</size>", "{000000FF b:B}{000000FF bi:BI}{000000FF s30:big}"},
        // Not understood: unknown tag, bad colour value, bad size.
        {"<foo>x</foo>", "{000000FF:<foo>x</foo>}"},
        {"<color=nocolour>x</color>", "{000000FF:<color=nocolour>x</color>}"},
        {"<color=#12345>x</color>", "{000000FF:<color=#12345>x</color>}"},
        {"<size=big>x</size>", "{000000FF:<size=big>x</size>}"},
        // Unbalanced: never closed, closed without an opening, crossed by another close.
        {"<color=red>x", "{000000FF:<color=red>x}"},
        {"x</b>y", "{000000FF:x</b>y}"},
        {"<b>a<i>b</b>c</i>", "{000000FF b:a<i>b}{000000FF:c</i>}"},
        {"<color=red>a<b>b</color>", "{FF0000FF:a<b>b}"},
        {"<b>x<i>y</b>z</b>", "{000000FF b:x<i>y}{000000FF:z</b>}"},
        // Brackets that are not tags.
        {"1 < 2 and 3 > 2", "{000000FF:1 < 2 and 3 > 2}"},
        {"a<<b>c</b>", "{000000FF:a<}{000000FF b:c}"},
        {"a <b", "{000000FF:a <b}"},
        {"", ""},
        {"<b></b>", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(RichText::Parse(c.markup, base)), c.runs) << c.markup;
    }
}

TEST(RichTextTest, PlainTextDropsOnlyUnderstoodTags) {
    EXPECT_EQ(RichText::PlainText("<color=yellow>JACKPOT:</color> 1,000"), "JACKPOT: 1,000");
    // The <b> pair is dropped, while the unknown <foo> and the never closed <i> stay in the text.
    EXPECT_EQ(RichText::PlainText("<b>x</b> <foo> <i>y"), "x <foo> <i>y");

    Engine engine;
    Text* label = engine.ActiveScene()->CreateObject("label")->AddComponent<Text>();
    label->SetText("<color=yellow>WIN</color>");
    EXPECT_EQ(label->PlainText(), "WIN");
    // Set after the text, yet it takes effect at once: PlainText and Runs follow the current flag
    // and not the one in force at SetText.
    label->richText = false;
    EXPECT_EQ(label->PlainText(), "<color=yellow>WIN</color>");
    ASSERT_EQ(label->Runs().size(), 1u);
    EXPECT_EQ(label->Runs()[0].text, "<color=yellow>WIN</color>");
}

TEST(UiRectTest, ContainsUsesWorldPositionScaleAndPivot) {
    Engine engine;
    SceneObject* canvas = engine.ActiveScene()->CreateObject("canvas");
    // The parent's scale doubles both the box's offset and its size: x 10 becomes 20, and 100 x 30
    // becomes 200 x 60.
    canvas->localScale = {2, 2, 1};
    SceneObject* box = canvas->CreateChild("box");
    box->localPosition = {10, 0, 0};  // world (20, 0)
    UiRect* rect = box->AddComponent<UiRect>();
    rect->size = {100, 30};
    rect->pivot = {0, 0};  // box spans x 20..220, y 0..60

    struct Case {
        Vector2 point;
        bool inside;
    };
    // The edges belong to the rect: both corners, (20, 0) and (220, 60), are inside, and a tenth
    // of a unit beyond any side is outside.
    const Case cases[] = {{{20, 0}, true},      {{220, 60}, true},     {{120, 30}, true},
                          {{19.9f, 30}, false}, {{220.1f, 30}, false}, {{120, -0.1f}, false},
                          {{120, 60.1f}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(rect->Contains(c.point), c.inside) << c.point.x << "," << c.point.y;
    }

    // The combined x scale is now -2, so the box runs 200 to the left of its pivot at 20. Contains
    // has to work with a far edge that is smaller than the near one.
    box->localScale = {-1, 1, 1};  // mirrored about the pivot: x -180..20
    EXPECT_TRUE(rect->Contains({-170, 30}));
    EXPECT_FALSE(rect->Contains({120, 30}));
}

TEST(ImageTest, FillAmountAndAlphaAreClamped) {
    Engine engine;
    Image* image = engine.ActiveScene()->CreateObject("bar")->AddComponent<Image>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with any bound, so an ordinary range check could let it through; the rule
    // here is that it becomes 0. Values within 0..1 are stored unchanged, which allows the exact
    // comparison.
    const std::pair<float, float> cases[] = {{-1, 0}, {0.3f, 0.3f}, {1, 1}, {2, 1}, {nan, 0}};
    for (const auto& [in, out] : cases) {
        image->SetFillAmount(in);
        EXPECT_EQ(image->fillAmount, out) << in;
        image->SetAlpha(in);
        EXPECT_EQ(image->color.a, out) << in;
    }
}

// The members initialise each other, so their order matters: the engine first, then parent, obj
// and button.
class ButtonTest : public ::testing::Test {
protected:
    Engine engine;
    SceneObject* parent = engine.ActiveScene()->CreateObject("panel");
    SceneObject* obj = parent->CreateChild("button");
    Button* button = obj->AddComponent<Button>();
    std::vector<std::string> log;
};

TEST_F(ButtonTest, ClickRunsListenersInOrderOnlyWhenItAcceptsInput) {
    for (const char* name : {"a", "b", "c"}) {
        button->AddListener([this, name] { log.push_back(name); });
    }
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

    struct Case {
        const char* why;
        std::function<void()> block;
        std::function<void()> unblock;
    };
    // Each case blocks the button in one way and then undoes it, so that every refusal has a
    // single cause.
    const Case blocked[] = {
        {"not interactable", [&] { button->interactable = false; }, [&] { button->interactable = true; }},
        {"object inactive", [&] { obj->SetActive(false); }, [&] { obj->SetActive(true); }},
        {"parent inactive", [&] { parent->SetActive(false); }, [&] { parent->SetActive(true); }},
        {"disabled", [&] { button->SetEnabled(false); }, [&] { button->SetEnabled(true); }},
    };
    for (const auto& c : blocked) {
        log.clear();
        c.block();
        EXPECT_FALSE(button->Click()) << c.why;
        EXPECT_FALSE(button->PointerDown()) << c.why;
        EXPECT_TRUE(log.empty()) << c.why;
        c.unblock();
    }

    button->RemoveAllListeners();
    EXPECT_EQ(button->ListenerCount(), 0u);
    log.clear();
    // The result tells whether the button accepted the click, not whether a listener ran, so it is
    // true even with none left.
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(log.empty());
}

TEST_F(ButtonTest, ListenersChangedDuringAClickTakeEffectFromTheNextClick) {
    // This listener adds another each time it runs. The second click therefore runs one "added",
    // not the one it has just added itself.
    button->AddListener([this] {
        log.push_back("first");
        button->AddListener([this] { log.push_back("added"); });
    });
    button->AddListener([this] { log.push_back("second"); });
    button->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    log.clear();
    button->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "added"}));

    // A listener that replaces every action: the rest of this click still runs.
    button->RemoveAllListeners();
    log.clear();
    // The listener removes itself while it is running and then goes on using its capture. Click
    // therefore has to keep the callbacks of the current click alive, whatever happens to the
    // list. The first click logs "replace" and "old", the second only "new".
    button->AddListener([this] {
        log.push_back("replace");
        button->RemoveAllListeners();
        button->AddListener([this] { log.push_back("new"); });
    });
    button->AddListener([this] { log.push_back("old"); });
    button->Click();
    button->Click();
    EXPECT_EQ(log, (std::vector<std::string>{"replace", "old", "new"}));
}

TEST_F(ButtonTest, PressIsAlwaysReleasedButNotAfterTheButtonWasHidden) {
    button->onPointerDown.AddListener([this] { log.push_back("down"); });
    button->onPointerUp.AddListener([this] { log.push_back("up"); });

    EXPECT_FALSE(button->PointerUp());  // nothing held
    EXPECT_TRUE(button->PointerDown());
    EXPECT_TRUE(button->pressed);
    button->interactable = false;  // e.g. a spin starts while the finger is down
    // The release depends on a press being held and not on interactable; otherwise the button
    // would stay pressed and "up" would never be heard.
    EXPECT_TRUE(button->PointerUp());
    EXPECT_FALSE(button->pressed);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));

    button->interactable = true;
    log.clear();
    button->PointerDown();
    // Hiding the button drops the press silently: pressed is cleared, "up" does not run, and the
    // later PointerUp finds nothing held.
    obj->SetActive(false);
    EXPECT_FALSE(button->pressed);
    EXPECT_FALSE(button->PointerUp());
    EXPECT_EQ(log, (std::vector<std::string>{"down"}));
}

// Three toggles in one group, all off at the start. The log names each change by index and
// direction: "1+" means that toggle 1 went on.
class ToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneObject* root = engine.ActiveScene()->CreateObject("days");
        group = root->AddComponent<ToggleGroup>();
        for (int i = 0; i < 3; ++i) {
            SceneObject* cell = root->CreateChild("day" + std::to_string(i));
            Toggle* t = cell->AddComponent<Toggle>();
            t->graphic = cell->CreateChild("check");
            // Done before SetGroup, because a group can refuse to switch its last toggle off, and
            // before the listener is added, so that the setup leaves the log empty.
            t->SetIsOn(false);
            t->SetGroup(group);
            t->onValueChanged.AddListener(
                [this, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
            toggles.push_back(t);
        }
    }
    // Also checks that each toggle's check mark is active exactly when the toggle is on, so every
    // state comparison covers the graphic too.
    std::vector<bool> States() const {
        std::vector<bool> out;
        for (Toggle* t : toggles) {
            out.push_back(t->isOn);
            EXPECT_EQ(t->graphic->ActiveSelf(), t->isOn);
        }
        return out;
    }

    Engine engine;
    ToggleGroup* group = nullptr;
    std::vector<Toggle*> toggles;
    std::vector<std::string> log;
};

TEST_F(ToggleTest, GroupKeepsOneOnAndReportsEachChange) {
    // A group may start with none on; it only limits what happens once one has been switched on.
    EXPECT_FALSE(group->AnyTogglesOn());
    toggles[0]->SetIsOn(true);
    EXPECT_TRUE(toggles[1]->Click());
    EXPECT_EQ(States(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(log, (std::vector<std::string>{"0+", "0-", "1+"}));  // the old one turns off first

    // The one that is on cannot be switched off, by a tap or by code.
    log.clear();
    EXPECT_FALSE(toggles[1]->Click());
    toggles[1]->SetIsOn(false);
    EXPECT_EQ(States(), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(log.empty());

    // Read at the time of the click, so the same tap that was refused above now works.
    group->allowSwitchOff = true;
    EXPECT_TRUE(toggles[1]->Click());
    EXPECT_EQ(States(), (std::vector<bool>{false, false, false}));

    // Without notification nothing is heard, but the group still applies.
    log.clear();
    toggles[2]->SetIsOn(true, false);
    // Turning 0 on makes the group turn 2 off, and that change is silent as well.
    toggles[0]->SetIsOn(true, false);
    EXPECT_EQ(States(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(log.empty());
}

TEST_F(ToggleTest, MembershipAndInteractability) {
    toggles[0]->SetIsOn(true);
    toggles[2]->interactable = false;
    EXPECT_FALSE(toggles[2]->Click());
    EXPECT_EQ(States(), (std::vector<bool>{true, false, false}));

    // Leaving the group frees a toggle; joining while on turns the others off.
    toggles[2]->SetGroup(nullptr);
    // This toggle is still not interactable: that stops clicks, but not SetIsOn.
    toggles[2]->SetIsOn(true);
    EXPECT_EQ(States(), (std::vector<bool>{true, false, true}));
    // In the group this would be refused, since nothing else would take its place.
    toggles[2]->SetIsOn(false);
    EXPECT_FALSE(toggles[2]->isOn);
    toggles[2]->SetIsOn(true);
    toggles[2]->SetGroup(group);
    EXPECT_EQ(States(), (std::vector<bool>{false, false, true}));
    // Leaving and joining again counts the toggle once, not twice.
    EXPECT_EQ(group->Toggles().size(), 3u);

    // A destroyed member leaves the group.
    Destroy(toggles[1]->GetObject());
    // The toggles vector still lists the destroyed member, so States() must not be called after
    // this.
    engine.Step();
    EXPECT_EQ(group->Toggles().size(), 2u);
}

// Both lists keep the text passed to the listener at that moment, so later edits do not alter what
// was recorded.
class InputFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        field = engine.ActiveScene()->CreateObject("name")->AddComponent<InputField>();
        field->onValueChanged.AddListener([this](std::string s) { changes.push_back(std::move(s)); });
        field->onEndEdit.AddListener([this](std::string s) { ends.push_back(std::move(s)); });
    }
    Engine engine;
    InputField* field = nullptr;
    std::vector<std::string> changes;
    std::vector<std::string> ends;
};

TEST_F(InputFieldTest, LimitCountsCodePointsAndNeverCutsOne) {
    field->characterLimit = 5;
    // Eleven code points are typed and five fit. Returns true because part of the text was taken;
    // é counts as one although it has two bytes.
    EXPECT_TRUE(field->TypeText("h\xC3\xA9llo w\xC3\xB6rld"));  // "héllo wörld"
    EXPECT_EQ(field->text, "h\xC3\xA9llo");
    EXPECT_FALSE(field->TypeText("!"));  // full
    // The refused "!" sent no notification, and the first call sent one for the whole string.
    EXPECT_EQ(changes, (std::vector<std::string>{"h\xC3\xA9llo"}));

    for (int i = 0; i < 3; ++i) {
        field->Backspace();
    }
    EXPECT_EQ(field->text, "h\xC3\xA9");
    field->Backspace();  // the two bytes of é go together
    EXPECT_EQ(field->text, "h");
    // A four-byte emoji and three-byte characters: 🎰日本語テ, of which four fit.
    EXPECT_TRUE(field->TypeText("\xF0\x9F\x8E\xB0\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86"));
    EXPECT_EQ(field->text, "h\xF0\x9F\x8E\xB0\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    // One for h, one for the emoji and three for the characters after it, in 14 bytes.
    EXPECT_EQ(InputField::CodePointCount(field->text), 5u);

    // The limit holds for text set by code as well: three characters are cut to two whole ones.
    field->characterLimit = 2;
    field->SetText("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // 日本語
    EXPECT_EQ(field->text, "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(InputFieldTest, TypingCleansInputAndSubmitEndsTheEdit) {
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and b is one. The same goes for "bc" after \xBD.
    EXPECT_TRUE(
        field->TypeText("a\xFF"
                        "b\nc\t"));  // a bad byte becomes U+FFFD; control characters are left out
    EXPECT_EQ(field->text,
              "a\xEF\xBF\xBD"
              "bc");
    // Typing alone gives the field focus; Submit takes it away again and reports the final text.
    EXPECT_TRUE(field->focused);
    EXPECT_TRUE(field->Submit());
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(ends, (std::vector<std::string>{"a\xEF\xBF\xBD"
                                              "bc"}));

    field->SetText(
        "a\xEF\xBF\xBD"
        "bc");  // unchanged: no notification
    EXPECT_EQ(changes.size(), 1u);
    field->SetTextWithoutNotify("quiet");
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(field->text, "quiet");

    // Every edit and the submit are refused, so neither the text nor the two lists change.
    field->interactable = false;
    EXPECT_FALSE(field->TypeText("x"));
    EXPECT_FALSE(field->Backspace());
    EXPECT_FALSE(field->Submit());
    EXPECT_EQ(field->text, "quiet");
    EXPECT_EQ(ends.size(), 1u);

    field->interactable = true;
    // Adds "quie" to the changes and SetText adds "". The Backspace on the empty field returns
    // false and adds nothing.
    field->Backspace();
    field->SetText("");
    EXPECT_FALSE(field->Backspace());
    EXPECT_EQ(changes, (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                 "bc",
                                                 "quie", ""}));
}

// The content and view pointers are null until Build runs, so each test calls it first.
class ScrollViewTest : public ::testing::Test {
protected:
    // A 200 x 100 view over content of the given size, content's pivot at its left
    // middle, starting at normalized (0, 0).
    void Build(Vector2 contentSize, Vector2 contentPivot = {0, 0.5f}) {
        SceneObject* viewObj = engine.ActiveScene()->CreateObject("view");
        viewObj->AddComponent<UiRect>()->size = {200, 100};
        content = viewObj->CreateChild("content");
        UiRect* box = content->AddComponent<UiRect>();
        box->size = contentSize;
        box->pivot = contentPivot;
        view = viewObj->AddComponent<ScrollView>();
        view->content = content;
        view->SetNormalizedPosition({0, 0});
        engine.Step();
    }
    Engine engine;
    SceneObject* content = nullptr;
    ScrollView* view = nullptr;
};

TEST_F(ScrollViewTest, DragMovesContentAlongEnabledAxesWithinBounds) {
    // The view spans x -100..100 and the content's pivot is its left edge. Normalized 0 is x =
    // -100, and normalized 1 is x = 100 - 600 = -500, so there are 400 units of travel.
    Build({600, 100});
    view->vertical = false;
    EXPECT_EQ(content->localPosition.x, -100.0f);  // left edges line up

    view->Drag({-50, 0});  // not dragging yet
    EXPECT_EQ(content->localPosition.x, -100.0f);

    view->BeginDrag();
    // The 30 upward is ignored because the vertical axis is off; x goes from -100 to -250, which
    // is 150 of the 400 units.
    view->Drag({-150, 30});
    EXPECT_EQ(content->localPosition.x, -250.0f);
    EXPECT_EQ(content->localPosition.y, 0.0f);
    EXPECT_FLOAT_EQ(view->NormalizedPosition().x, 150.0f / 400.0f);
    // Would reach -1250, but the content is held at -500; the drag back is held at -100 in the
    // same way.
    view->Drag({-1000, 0});
    EXPECT_EQ(content->localPosition.x, -500.0f);  // right edges line up
    EXPECT_FLOAT_EQ(view->NormalizedPosition().x, 1.0f);
    view->Drag({2000, 0});
    EXPECT_FLOAT_EQ(view->NormalizedPosition().x, 0.0f);
    view->EndDrag();

    view->SetNormalizedPosition({0.5f, 0.7f});
    EXPECT_EQ(content->localPosition.x, -300.0f);
    EXPECT_EQ(content->localPosition.y, 0.0f);  // content no taller than the view
    // Normalized positions outside 0..1 are clamped too, so 7 counts as 1.
    view->SetNormalizedPosition({7, 0});
    EXPECT_FLOAT_EQ(view->NormalizedPosition().x, 1.0f);

    view->movementType = ScrollView::MovementType::Unrestricted;
    view->BeginDrag();
    // With no bounds the full distance counts: -500 - 1000 = -1500.
    view->Drag({-1000, 0});
    EXPECT_EQ(content->localPosition.x, -1500.0f);
}

TEST_F(ScrollViewTest, VerticalPositionCountsFromTheBottom) {
    Build({200, 500}, {0.5f, 1});  // content hangs from its top edge
    view->horizontal = false;
    view->SetNormalizedPosition({0, 1});
    EXPECT_EQ(content->localPosition.y, 50.0f);  // top edges line up
    view->BeginDrag();
    // The top edge goes from 50 to 150, so the bottom edge is at -350, 300 below the view's. Of
    // the 400 units of travel 300 are left, hence 0.75.
    view->Drag({40, 100});  // pulling up shows more of the bottom
    EXPECT_EQ(content->localPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(view->NormalizedPosition().y, 0.75f);
}

TEST_F(ScrollViewTest, ReleaseCoastsSlowingDownAndStopsAtAnEdge) {
    // Leaves 99800 units of travel, far more than the coasting covers, so no edge disturbs the
    // slowdown.
    Build({100000, 100});
    view->vertical = false;
    view->BeginDrag();
    view->Drag({-30, 0});
    // The velocity is measured over a frame: 30 units in a sixtieth of a second is 1800 per
    // second.
    engine.Step();
    EXPECT_NEAR(view->velocity.x, -30 * 60.0f, 1.0f);
    view->EndDrag();

    float lastX = content->localPosition.x;
    float lastSpeed = std::fabs(view->velocity.x);
    for (int i = 0; i < 10; ++i) {
        engine.Step();
        EXPECT_LT(content->localPosition.x, lastX);
        EXPECT_LT(std::fabs(view->velocity.x), lastSpeed);
        lastX = content->localPosition.x;
        lastSpeed = std::fabs(view->velocity.x);
    }
    engine.RunFor(10);
    // Pure exponential decay never gets to zero, so an exact 0 requires a cutoff at low speed.
    EXPECT_EQ(view->velocity.x, 0.0f);
    // Coasting distance of v0 decaying by 0.135 per second: v0 / -ln(0.135), about 900.
    EXPECT_NEAR(content->localPosition.x - (-100 - 30), -1800 / std::log(1 / 0.135f), 40.0f);

    // Flung toward the far edge, it stops there.
    view->SetNormalizedPosition({0.99999f, 0});
    // About one unit is left before the edge, less than the 30 of the drag.
    view->BeginDrag();
    view->Drag({-30, 0});
    engine.Step();
    view->EndDrag();
    engine.Step(3);
    EXPECT_FLOAT_EQ(view->NormalizedPosition().x, 1.0f);
    EXPECT_EQ(view->velocity.x, 0.0f);
}

TEST_F(ScrollViewTest, NoFlingAfterHoldingStillOrWithoutInertia) {
    Build({100000, 100});
    view->BeginDrag();
    view->Drag({-30, 0});
    engine.Step();
    // A frame without a Drag brings the velocity down to zero, so EndDrag has nothing left to
    // coast with.
    engine.Step();  // held still for a frame
    view->EndDrag();
    const float x = content->localPosition.x;
    engine.Step(5);
    EXPECT_EQ(content->localPosition.x, x);

    view->inertia = false;
    view->BeginDrag();
    view->Drag({-30, 0});
    engine.Step();
    view->EndDrag();
    engine.Step(5);
    // Only the drag itself moved the content; without inertia the five frames after the release
    // add nothing.
    EXPECT_EQ(content->localPosition.x, x - 30);
}

TEST(LineRendererTest, PositionsGrowAndShrink) {
    Engine engine;
    LineRenderer* line = engine.ActiveScene()->CreateObject("line")->AddComponent<LineRenderer>();
    // Writing past the end grows the line to three points and fills the skipped ones with zero
    // vectors.
    EXPECT_TRUE(line->SetPosition(2, {1, 2, 3}));
    EXPECT_EQ(line->points, (std::vector<Vector3>{{}, {}, {1, 2, 3}}));
    EXPECT_FALSE(line->SetPosition(-1, {9, 9, 9}));
    // Indices stop one below kMaxPoints. A refused call leaves the line as it was, still with
    // three points.
    EXPECT_FALSE(line->SetPosition(LineRenderer::kMaxPoints, {9, 9, 9}));
    EXPECT_EQ(line->PositionCount(), 3);
    line->SetPositionCount(1);
    EXPECT_EQ(line->points, (std::vector<Vector3>{{}}));
    // Reading past the end gives a zero vector and does not grow the line.
    EXPECT_EQ(line->GetPosition(5), Vector3{});
    // A negative count is taken as zero and empties the line.
    line->SetPositionCount(-4);
    EXPECT_EQ(line->PositionCount(), 0);
}

}  // namespace
}  // namespace nl
