/*
 * Steps the virtual clock to set moments and checks that a floating child's world height follows a
 * sine wave while its x and z stay put.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "effects/Floating.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

class SmallEffectsTest : public ::testing::Test {
protected:
    SceneObject* Object(const char* name, SceneObject* parent = nullptr) {
        return engine.ActiveScene()->CreateObject(name, parent);
    }
    Engine engine;
};

TEST_F(SmallEffectsTest, FloatingBobsAboutItsWorldRestHeight) {
    engine.Virtual()->SetFrameRate(4);  // frames every quarter second
    SceneObject* parent = Object("parent");
    parent->localPosition = {0, 1, 0};
    SceneObject* child = Object("float", parent);
    // The parent's 1 plus this 1 gives a world rest height of 2, so mixing up local and world
    // height would fail.
    child->localPosition = {3, 1, 5};
    auto* floating = child->AddComponent<Floating>();
    floating->floatStrength = 0.5f;
    floating->speed = std::numbers::pi_v<float>;  // half a turn per second

    struct Case {
        double time;
        float height;  // world
    };
    // Heights are 2 + 0.5 * sin(pi * time): at 1.5 s the sine is -1, giving 1.5.
    for (const Case& c : std::vector<Case>{{0.0, 2.0f}, {0.5, 2.5f}, {1.0, 2.0f}, {1.5, 1.5f}, {2.5, 2.5f}}) {
        // Time 0 alone would run no frame, hence the frame count test; the 1e-6 keeps clock
        // rounding from adding an extra frame.
        while (engine.FrameCount() == 0 || engine.Now() < c.time - 1e-6) {
            engine.Frame();
        }
        const Vector3 world = child->WorldPosition();
        EXPECT_NEAR(world.y, c.height, 1e-4) << "at " << c.time;
        EXPECT_NEAR(world.x, 3.0f, 1e-5);
        EXPECT_NEAR(world.z, 5.0f, 1e-5);
    }
}

}  // namespace
}  // namespace nl
