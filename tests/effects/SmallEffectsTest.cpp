/*
 * Exercises small scene effects by running them inside a live Engine rather than calling their
 * internals. The engine tests create an object in the active scene, attach a component, set its
 * public fields, and then advance the clock with Frame, Step or RunFor, or switch the object on
 * and off. Results are read back from the object's transform, its lifetime or the mesh it was
 * given. Fields are set before the first frame or activation that will use them. The final test
 * needs no engine and checks Mesh validity directly.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "effects/DelayDestroy.h"
#include "effects/Floating.h"
#include "effects/ReverseNormals.h"
#include "effects/randomParticleRotation.h"
#include "effects/rotation.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Mesh.h"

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
    // The sample times below are multiples of 0.25 s, so a frame falls on each of them and no
    // interpolation is needed.
    engine.Virtual()->SetFrameRate(4);  // frames every quarter second
    SceneObject* parent = Object("parent");
    parent->localPosition = {0, 1, 0};
    SceneObject* child = Object("float", parent);
    child->localPosition = {3, 1, 5};
    auto* floating = child->AddComponent<Floating>();
    floating->floatStrength = 0.5f;
    floating->speed = std::numbers::pi_v<float>;  // half a turn per second

    struct Case {
        double time;
        float height;  // world
    };
    // Rest height is 2 in the world, 1 from the parent plus 1 local. With strength 0.5 the height
    // is 2 + 0.5 * sin(pi * t): 2.5 at half a second, back to 2 at one second, 1.5 at one and a
    // half.
    for (const Case& c : std::vector<Case>{{0.0, 2.0f}, {0.5, 2.5f}, {1.0, 2.0f}, {1.5, 1.5f}, {2.5, 2.5f}}) {
        // The first case asks for time 0, which the clock test alone would accept before the
        // component had run, so the frame count forces one frame. The small tolerance keeps
        // rounding in the clock from adding an extra frame.
        while (engine.FrameCount() == 0 || engine.Now() < c.time - 1e-6) {
            engine.Frame();
        }
        const Vector3 world = child->WorldPosition();
        EXPECT_NEAR(world.y, c.height, 1e-4) << "at " << c.time;
        EXPECT_NEAR(world.x, 3.0f, 1e-5);
        EXPECT_NEAR(world.z, 5.0f, 1e-5);
    }
}

TEST_F(SmallEffectsTest, DelayDestroyCountsFromFirstActive) {
    struct Case {
        double inactiveFor;  // seconds before the object is switched on
    };
    for (const Case& c : std::vector<Case>{{0.0}, {1.0}}) {
        SCOPED_TRACE(testing::Message() << "inactive for " << c.inactiveFor);
        SceneObject* object = Object("doomed");
        // The object is switched off before the component is added, so the delay cannot begin
        // during the inactive stretch.
        object->SetActive(c.inactiveFor == 0.0);
        object->AddComponent<DelayDestroy>()->delayTime = 1.5f;
        // The Ref turns false when the object is destroyed, which the raw pointer could not show.
        Ref<SceneObject> ref(object);
        engine.RunFor(c.inactiveFor);
        object->SetActive(true);
        // In the second case 2.4 s have passed in total by the next check, more than the delay of
        // 1.5 s, so surviving it proves that inactive time is not counted. The further 0.2 s
        // brings the active time to 1.6 s.
        engine.RunFor(1.4);
        EXPECT_TRUE(ref) << "still there before its time";
        engine.RunFor(0.2);
        EXPECT_FALSE(ref) << "gone once its time has passed";
    }
}

TEST_F(SmallEffectsTest, RotationTurnsAboutSixtyStepsASecondWhileSwitchedOn) {
    SceneObject* object = Object("wheel");
    auto* turn = object->AddComponent<rotation>();
    turn->xRotation = 1;
    turn->zRotation = -2;
    engine.Step();
    EXPECT_EQ(object->localEulerAngles, (Vector3{1, 0, -2})) << "the first step comes at once";

    // Steps per second, from the x angle (one degree a step).
    auto stepsOver = [&](double seconds) {
        const float before = object->localEulerAngles.x;
        engine.RunFor(seconds);
        return object->localEulerAngles.x - before;
    };
    const float running = stepsOver(1.0);
    EXPECT_GE(running, 58.0f);
    EXPECT_LE(running, 61.0f);
    // Both axes move in the same step, so z stays at minus two times x however many steps have
    // run.
    EXPECT_FLOAT_EQ(object->localEulerAngles.z, -2.0f * object->localEulerAngles.x);

    turn->clickOff();
    EXPECT_EQ(stepsOver(1.0), 0.0f);

    // Switching on twice does not turn twice as fast.
    turn->clickOn();
    // If this second call started another repeating turn, about 120 steps would be counted in the
    // next second, well above the upper bound.
    turn->clickOn();
    const float again = stepsOver(1.0);
    EXPECT_GE(again, 58.0f);
    EXPECT_LE(again, 62.0f);

    // Disabling the component must stop the turning by itself, without clickOff.
    turn->SetEnabled(false);
    EXPECT_EQ(stepsOver(0.5), 0.0f);
}

TEST_F(SmallEffectsTest, RandomParticleRotationTurnsTheChosenAxesOnEveryEnable) {
    struct Case {
        bool x, y, z;
        std::vector<float> draws;
        Vector3 angles;  // from a start of (10, 20, 30)
    };
    // A draw of 0 to 1 is scaled to 360 degrees and added to the chosen axis, with draws used in
    // x, y, z order. So 0.25 takes x from 10 to 100 and 0.5 takes z from 30 to 210. A draw of 1
    // takes y from 20 to 380, as the sum is not wrapped.
    for (const Case& c : std::vector<Case>{
             {true, false, false, {0.25f}, {100, 20, 30}},
             {true, false, true, {0.25f, 0.5f}, {100, 20, 210}},
             {false, true, true, {1.0f, 0.0f}, {10, 380, 30}},
             {false, false, false, {}, {10, 20, 30}},
         }) {
        SCOPED_TRACE(testing::Message() << c.x << c.y << c.z);
        ScriptedRandom random;
        random.PushFloats(c.draws);
        Random::SetSource(&random);
        SceneObject* object = Object("particle");
        object->localEulerAngles = {10, 20, 30};
        // Kept inactive while the axes are chosen, so that the first enable already sees them and
        // uses the scripted draws.
        object->SetActive(false);
        auto* turn = object->AddComponent<randomParticleRotation>();
        turn->x = c.x;
        turn->y = c.y;
        turn->z = c.z;
        object->SetActive(true);
        EXPECT_EQ(object->localEulerAngles, c.angles);
        EXPECT_EQ(random.Remaining(), 0u) << "one draw per chosen axis";

        // Every enable adds another turn.
        random.PushFloats(c.draws);
        object->SetActive(false);
        object->SetActive(true);
        // The same draws are queued again, so the same turn is added a second time: x goes from 10
        // to 100 and then to 190.
        EXPECT_EQ(object->localEulerAngles, c.angles + (c.angles - Vector3{10, 20, 30}));
        // The source is shared by the whole program and points at a local of this iteration, so it
        // must be cleared before that local goes out of scope.
        Random::SetSource(nullptr);
    }
}

TEST_F(SmallEffectsTest, ReverseNormalsTurnsTheMeshInsideOutOnce) {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    mesh->subMeshes = {{0, 1, 2, 0, 2, 3}, {1, 2, 3, 3}};  // the second ends in a partial triangle
    // A second pointer to the same mesh, to show that the effect changes the shared mesh in place
    // instead of giving the object a copy.
    MeshPtr sharedWith = mesh;

    SceneObject* object = Object("sky");
    object->AddComponent<ReverseNormals>()->mesh = mesh;
    object->AddComponent<ReverseNormals>();  // without a mesh: nothing to do
    engine.Step();

    EXPECT_EQ(sharedWith->normals, (std::vector<Vector3>{{0, 0, -1}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}));
    // The first two indices of each whole triangle are swapped, which reverses its winding: 0, 1,
    // 2 becomes 1, 0, 2. The leftover index 3 of the second list stays where it is.
    EXPECT_EQ(sharedWith->subMeshes, (std::vector<std::vector<int32_t>>{{1, 0, 2, 2, 0, 3}, {2, 1, 3, 3}}));
    EXPECT_EQ(sharedWith->vertices[2], (Vector3{1, 1, 0}));
    EXPECT_TRUE(sharedWith->IsValid());
    // Two whole triangles in the first list and one in the second; the leftover index does not
    // count.
    EXPECT_EQ(sharedWith->TriangleCount(), 3u);

    // Only the first activation turns it.
    object->SetActive(false);
    object->SetActive(true);
    engine.Step();
    // A second pass would swap the indices back to 0, 1, 2, so the unchanged list shows that it
    // did not run.
    EXPECT_EQ(sharedWith->subMeshes[0], (std::vector<int32_t>{1, 0, 2, 2, 0, 3}));
}

TEST(MeshTest, ValidOnlyWithANormalPerVertexAndIndicesInRange) {
    struct Case {
        std::vector<Vector3> normals;
        std::vector<std::vector<int32_t>> subMeshes;
        bool valid;
    };
    // There are three vertices, so indices 0 to 2 are in range. A mesh without any index lists is
    // still valid. The failing cases are a missing normal, an index equal to the vertex count, and
    // a negative index in the second list, which shows that checking stops neither at the first
    // list nor at the upper limit.
    for (const Case& c : std::vector<Case>{
             {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 1, 2}}, true},
             {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {}, true},
             {{{0, 0, 1}, {0, 0, 1}}, {{0, 1, 2}}, false},
             {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 1, 3}}, false},
             {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 1, 2}, {-1, 0, 1}}, false},
         }) {
        Mesh mesh;
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.normals = c.normals;
        mesh.subMeshes = c.subMeshes;
        EXPECT_EQ(mesh.IsValid(), c.valid);
    }
}

}  // namespace
}  // namespace nl
