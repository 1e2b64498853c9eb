/*
 * Drives an Animator on a hidden panel through its triggers and watches what the panel shows:
 * whether it is active, its scale, and the state and triggers recorded. The fixture builds a small
 * scene, and the tests advance engine time with Step and RunFor, since opening and closing take
 * time while a trigger takes effect at once. The standard triggers show or hide the panel, and
 * named states can take their place. The object and its component belong to the engine's scene, so
 * the test holds plain pointers that are valid until the object is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"

namespace nl {
namespace {

// A scene with a panel that starts hidden, at a resting scale of 2, as popups are built.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder runs when the scene is loaded. The scale is set before the Animator is
        // added, and the panel is hidden last.
        engine.RegisterScene("T", [](Scene& s) {
            SceneObject* built = s.CreateObject("Canvas")->CreateChild("Panel");
            built->localScale = {2, 2, 1};
            built->AddComponent<Animator>();
            built->SetActive(false);
        });
        ASSERT_TRUE(engine.LoadSceneNow("T"));
        // The second argument lets the search find inactive objects, which the panel is at this
        // point.
        panel = engine.FindObject("Panel", true);
        ASSERT_NE(panel, nullptr);
        anim = panel->GetComponent<Animator>();
        engine.Step();
    }

    Engine engine;
    SceneObject* panel = nullptr;
    Animator* anim = nullptr;
    // Equals the scale given in the builder; the two must be changed together.
    const Vector3 rest{2, 2, 1};
};

TEST_F(AnimatorTest, AppearTriggersShowTheObjectAndGrowItToItsRestingScale) {
    for (const char* trigger : {"Open", "Show"}) {
        // Hides the panel again, so the second trigger starts from the same place as the first.
        panel->SetActive(false);
        anim->SetTrigger(trigger);
        EXPECT_TRUE(panel->ActiveSelf()) << trigger;
        // Checked before any engine step: the trigger itself shows the panel and sets the small
        // starting scale.
        EXPECT_EQ(panel->localScale, rest * Animator::kSmallScale) << trigger;
        engine.RunFor(0.1);
        // After 0.1 s the scale must be past 80% of its resting value of 2 but not yet there.
        EXPECT_GT(panel->localScale.x, 1.6f) << trigger;
        EXPECT_LT(panel->localScale.x, 2.0f) << trigger;
        engine.RunFor(0.15);
        // After 0.25 s in total the match is exact, so the end of the opening has to set the
        // resting scale itself and not stop close to it.
        EXPECT_EQ(panel->localScale, rest) << trigger;
        EXPECT_FALSE(anim->IsOpening()) << trigger;
        EXPECT_EQ(anim->CurrentState(), trigger);
    }
}

TEST_F(AnimatorTest, DisappearTriggersHideTheObjectAfterTheCloseTime) {
    for (const char* trigger : {"Close", "Hide"}) {
        panel->SetActive(true);
        anim->SetTrigger(trigger);
        engine.RunFor(0.15);
        EXPECT_TRUE(panel->ActiveSelf()) << trigger;
        EXPECT_LT(panel->localScale.x, 2.0f) << trigger;
        // Brings the total to the close time plus 0.02 s, a margin for the length of a frame.
        engine.RunFor(Animator::kCloseSeconds - 0.15 + 0.02);
        EXPECT_FALSE(panel->ActiveSelf()) << trigger;
        EXPECT_EQ(panel->localScale, rest) << trigger;  // ready for the next appearance
    }
    // Closing what is already hidden changes nothing.
    anim->SetTrigger("Close");
    EXPECT_FALSE(anim->IsClosing());
    EXPECT_FALSE(panel->ActiveSelf());
}

TEST_F(AnimatorTest, AppearDuringAPendingCloseCancelsIt) {
    panel->SetActive(true);
    anim->SetTrigger("Close");
    engine.RunFor(0.1);
    const float shrunk = panel->localScale.x;
    anim->SetTrigger("Open");
    EXPECT_EQ(panel->localScale.x, shrunk);  // grows back from where it got to
    // Runs well past the close time, so a hide still pending from the cancelled close would show
    // up.
    engine.RunFor(1.0);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->localScale, rest);

    // And a close during an opening still ends hidden, at the resting scale.
    panel->SetActive(false);
    anim->SetTrigger("Show");
    engine.RunFor(0.05);
    anim->SetTrigger("Hide");
    // The close needs its full time although the opening had run for just 0.05 s, and it must
    // restore the scale of 2, not the one it started from.
    engine.RunFor(0.25);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->localScale, rest);
}

TEST_F(AnimatorTest, WithoutScaleEffectOnlyActivityChanges) {
    anim->animateScale = false;
    anim->SetTrigger("Open");
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->localScale, rest);
    anim->SetTrigger("Close");
    // The panel still waits out the close time without the scale effect: visible at 0.15 s, hidden
    // by 0.25 s.
    engine.RunFor(0.15);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->localScale, rest);
    engine.RunFor(0.1);
    EXPECT_FALSE(panel->ActiveSelf());
}

TEST_F(AnimatorTest, TriggersAreRecordedAlwaysButActedOnOnlyWhenEnabled) {
    anim->SetEnabled(false);
    anim->SetTrigger("Open");
    anim->SetTrigger("Open-Step1");
    EXPECT_FALSE(panel->ActiveSelf());  // recorded on an inactive object, not acted on
    EXPECT_EQ(anim->triggers, (std::vector<std::string>{"Open", "Open-Step1"}));
    EXPECT_EQ(anim->LastTrigger(), "Open-Step1");
    // Recording a trigger and entering a state are separate: while disabled, the list grows but
    // the state stays empty.
    EXPECT_EQ(anim->CurrentState(), "");

    anim->SetEnabled(true);
    // Gives the enabled component a frame in which it could act on old triggers.
    engine.Step();
    EXPECT_FALSE(panel->ActiveSelf());  // nothing missed is replayed
    anim->SetTrigger("Show");
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(anim->CurrentState(), "Show");

    anim->SetTrigger("cheer1");  // no such state: recorded only
    EXPECT_EQ(anim->CurrentState(), "Show");
    EXPECT_EQ(anim->LastTrigger(), "cheer1");
    anim->ClearTriggers();
    EXPECT_TRUE(anim->triggers.empty());
    EXPECT_EQ(anim->LastTrigger(), "");
}

TEST_F(AnimatorTest, NamedStatesReplaceTheStandardBehaviour) {
    std::vector<std::string> played;
    anim->AddState("CoinDrop", [&](SceneObject& o) { played.push_back("CoinDrop:" + o.name); });
    anim->AddState("Open", [&](SceneObject& o) {
        // Runs inside the "Open" handler, so "CoinDrop" is entered before "Open" has returned. Its
        // name must still be the current state afterwards, which means the state is set before its
        // handler is called.
        played.push_back("Open:" + o.name);
        anim->SetTrigger("CoinDrop");  // a state may chain to another
    });
    anim->Play("Open");
    // The named "Open" takes over completely: the panel is neither shown nor scaled.
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->localScale, rest);
    EXPECT_EQ(played, (std::vector<std::string>{"Open:Panel", "CoinDrop:Panel"}));
    EXPECT_EQ(anim->CurrentState(), "CoinDrop");
    EXPECT_TRUE(anim->HasState("CoinDrop"));
    // The standard close works without being registered, so it does not count as a named state.
    EXPECT_FALSE(anim->HasState("Close"));
}

TEST_F(AnimatorTest, DestroyingTheObjectDuringACloseIsSafe) {
    panel->SetActive(true);
    anim->SetTrigger("Close");
    // Lets the close get under way, so the panel is destroyed with a hide still pending.
    engine.Step();
    Destroy(panel);
    // Runs past the close time; the pending hide must not reach the destroyed object. The panel
    // and anim pointers are not used after Destroy.
    engine.RunFor(0.5);
    EXPECT_EQ(engine.FindObject("Panel", true), nullptr);
}

}  // namespace
}  // namespace nl
