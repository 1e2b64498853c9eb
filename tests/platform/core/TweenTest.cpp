/*
 * Checks the easing curves as plain arithmetic first, then lets an Engine play tweens for
 * simulated seconds and looks at what reached the object or the callback. A tween is built, left
 * to the engine and moved on by RunFor or Step, so each check belongs to a point on the engine's
 * clock. The fixture gives every such test a new engine and one object in its active scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/core/Ease.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Tween.h"

namespace nl {
namespace {

TEST(EaseTest, CurvesAtFractions) {
    struct Case {
        Ease ease;
        double t;
        double expected;
    };
    // Out-quad at 0.25 is 1 - 0.75 * 0.75 = 0.4375. In-out-bounce at 0.25 mirrors out-bounce: (1 -
    // 0.765625) / 2 = 0.1171875.
    const Case cases[] = {
        {Ease::Linear, 0.25, 0.25},
        {Ease::Linear, 0.5, 0.5},
        {Ease::OutQuad, 0.5, 0.75},
        {Ease::OutQuad, 0.25, 0.4375},
        {Ease::InSine, 0.5, 1 - std::cos(M_PI / 4)},
        {Ease::InSine, 0.25, 1 - std::cos(M_PI / 8)},
        {Ease::InOutQuad, 0.25, 0.125},
        {Ease::InOutQuad, 0.5, 0.5},
        {Ease::InOutQuad, 0.75, 0.875},
        {Ease::InOutBounce, 0.5, 0.5},
        {Ease::InOutBounce, 0.25, 0.1171875},  // half of in-bounce at 0.5
        {Ease::OutBounce, 0.5, 0.765625},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ApplyEase(c.ease, c.t), c.expected, 1e-9) << static_cast<int>(c.ease) << " at " << c.t;
    }
    // The ends are compared exactly, not within a tolerance: a curve that stopped at 0.9999 would
    // leave a finished tween short of its target.
    for (Ease e : {Ease::Linear, Ease::OutQuad, Ease::InSine, Ease::InOutQuad, Ease::InOutBounce}) {
        EXPECT_EQ(ApplyEase(e, 0.0), 0.0);
        EXPECT_EQ(ApplyEase(e, 1.0), 1.0);
    }
}

class TweenTest : public ::testing::Test {
protected:
    Engine engine;
    // Needs engine to be declared above it, since members are initialized in the order of their
    // declaration.
    SceneObject* obj = engine.ActiveScene()->CreateObject("o");
};

TEST_F(TweenTest, MoveWithDefaultEaseDelayAndCallbacks) {
    int updates = 0;
    bool done = false;
    // With the delay the move runs from 0.5 s to 1.5 s. No ease is set, so the value at half-way
    // also pins the default curve.
    Tween::MoveLocal(obj, {10, 0, 0}, 1.0).SetDelay(0.5).OnUpdate([&] { ++updates; }).OnComplete([&] {
        done = true;
    });
    engine.RunFor(0.45);
    EXPECT_EQ(obj->localPosition.x, 0.0f);
    EXPECT_EQ(updates, 0);
    engine.RunFor(0.55);  // half-way through: out-quad gives 0.75
    EXPECT_NEAR(obj->localPosition.x, 7.5f, 0.3f);
    // Now at 1.6 s, past the end. The end position must be exact, and more than 50 updates in one
    // second of motion means about one call per frame.
    engine.RunFor(0.6);
    EXPECT_TRUE(done);
    EXPECT_EQ(obj->localPosition.x, 10.0f);
    EXPECT_GT(updates, 50);
}

TEST_F(TweenTest, RotationKeepsTurnsBeyond360OrTakesTheShortWay) {
    SceneObject* wheel = engine.ActiveScene()->CreateObject("wheel");
    std::vector<float> seen;
    Tween::RotateTo(wheel, {0, 0, 1080 + 90}, 2.0, RotateMode::KeepTurns).SetEase(Ease::Linear).OnUpdate([&] {
        seen.push_back(wheel->localEulerAngles.z);
    });
    // Half of 1170 degrees is 585; the tolerance of 10 degrees covers about 17 ms at this speed.
    engine.RunFor(1.0);
    EXPECT_NEAR(wheel->localEulerAngles.z, 585.0f, 10.0f);  // really turning, not wrapped
    engine.RunFor(1.1);
    EXPECT_EQ(wheel->localEulerAngles.z, 1170.0f);
    // A single wrap back to 0 would break the rising order.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    obj->localEulerAngles = {0, 0, 350};
    // Without a mode the short way is taken: 350 to 370 is 20 degrees, so half-way is 360. The end
    // may read 370 or 10, hence the fmod below.
    Tween::RotateTo(obj, {0, 0, 10}, 1.0).SetEase(Ease::Linear);
    engine.RunFor(0.5);
    EXPECT_NEAR(obj->localEulerAngles.z, 360.0f, 1.0f);  // through 360, not back through 180
    engine.RunFor(0.6);
    EXPECT_NEAR(std::fmod(obj->localEulerAngles.z, 360.0f), 10.0f, 1e-3);
}

TEST_F(TweenTest, SequenceOfTwoMovesPlaysOneAfterTheOther) {
    obj->localPosition = {0, 0, 0};
    bool done = false;
    Tween::Sequence(obj)
        .Append(Tween::MoveLocal(obj, {0, 1, 0}, 0.1).SetEase(Ease::Linear))
        .Append(Tween::MoveLocal(obj, {0, 0.5f, 0}, 0.1).SetEase(Ease::Linear))
        .OnComplete([&] { done = true; });
    engine.RunFor(0.1);
    EXPECT_NEAR(obj->localPosition.y, 1.0f, 0.1f);
    // At 0.15 s the second move is half done, near 0.75. Had it started from 0 instead of where
    // the first one ended, y would be about 0.25.
    engine.RunFor(0.05);
    EXPECT_GT(obj->localPosition.y, 0.5f);
    EXPECT_LT(obj->localPosition.y, 1.0f);
    engine.RunFor(0.07);
    EXPECT_TRUE(done);
    EXPECT_EQ(obj->localPosition.y, 0.5f);
}

TEST_F(TweenTest, ValueTweenAndDeathWithItsObject) {
    double value = 0;
    bool completed = false;
    Tween t =
        Tween::Value(obj, 100, 200, 1.0, [&](double v) { value = v; }).OnComplete([&] { completed = true; });
    engine.RunFor(0.5);
    EXPECT_GT(value, 100);
    EXPECT_TRUE(t.IsActive());
    Destroy(obj);
    engine.Step();  // the object lives to the end of this frame
    // Read after the last frame of the object, because that frame may still have moved the value.
    const double seen = value;
    engine.RunFor(1.0);
    EXPECT_EQ(value, seen);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
    double value = 0;
    bool completed = false;
    Tween t =
        Tween::Value(obj, 0, 5, 10.0, [&](double v) { value = v; }).OnComplete([&] { completed = true; });
    engine.Step();
    // The final value and the completion callback come inside this call, without waiting for a
    // step.
    t.Kill(true);
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(completed);
    engine.Step();
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, FastForwardLandsOnTweenEnds) {
    engine.Virtual()->SetFastForward(true);
    bool done = false;
    Tween::Value(obj, 0, 1, 3.0, [](double) {}).SetDelay(1.0).OnComplete([&] { done = true; });
    engine.Step(3);  // t = 0, the start at 1 s, the end at 4 s
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(engine.Now(), 4.0);
}

}  // namespace
}  // namespace nl
