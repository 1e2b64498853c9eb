// The burst emitter on the virtual clock with scripted draws: when objects leave, where they
// start, how they move, and the class-wide registry of emitters by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/BurstEmitter.h"
#include "effects/EffectNodeBase.h"
#include "effects/MovingObject.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {
namespace {

class BurstEmitterTest : public ::testing::Test {
protected:
    void SetUp() override { Random::SetSource(&random); }
    void TearDown() override { Random::SetSource(nullptr); }

    // An emitter whose template counts its copies; built as a scene set-up would, so it
    // registers under its name.
    BurstEmitter* Emitter(const std::string& name = "burst", bool active = true) {
        engine.BeginBuild();
        SceneObject* o = engine.ActiveScene()->CreateObject(name);
        o->SetActive(active);
        BurstEmitter* a = o->AddComponent<BurstEmitter>();
        a->Name = name;
        a->ObjectTemplate = Template("Coin", [this](SceneObject& coin) {
            ++copies;
            coin.AddComponent<SpriteRenderer>();
        });
        a->LifeTime = 100;
        engine.EndBuild();
        return a;
    }

    Engine engine;
    ScriptedRandom random;
    int copies = 0;
};

TEST_F(BurstEmitterTest, ARunReleasesByElapsedTimeTheFirstAtOnceAndNeverMoreThanCount) {
    engine.Virtual()->SetFrameRate(2);  // each frame spans two release intervals
    BurstEmitter* a = Emitter();
    a->Count = 8;
    a->Duration = 2;  // one every 0.25 s
    engine.Step();
    a->Run();
    const double start = engine.Now();
    struct Case {
        double elapsed;
        int released;
    };
    for (const Case& c : std::vector<Case>{{0.5, 3}, {1.0, 5}, {1.5, 7}, {2.0, 8}, {3.0, 8}}) {
        while (engine.Now() - start < c.elapsed - 1e-9) {
            engine.Frame();
        }
        EXPECT_EQ(copies, c.released) << "after " << c.elapsed << " s";
        EXPECT_EQ(a->LaunchedCount(), c.released);
    }
    EXPECT_FALSE(a->IsRunning());
    EXPECT_EQ(a->Obj().ChildCount(), 8u) << "the objects are children of the emitter";

    // The first object leaves in the first frame of a run.
    engine.Virtual()->SetFrameRate(60);
    copies = 0;
    a->Run();
    engine.Frame();
    EXPECT_EQ(copies, 1);
    // A run started during a run begins again from zero.
    engine.RunFor(0.5);
    a->Run();
    EXPECT_EQ(a->LaunchedCount(), 0);
    engine.Frame();
    EXPECT_EQ(a->LaunchedCount(), 1);
}

TEST_F(BurstEmitterTest, NoCountReleasesNothingAndNoDurationReleasesEverythingAtOnce) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int count;
        float duration;
        int firstFrame;  // released in the run's first frame
        int later;       // released after five more seconds
        bool running;    // still running then
    };
    for (const Case& c : std::vector<Case>{{0, 16, 0, 0, false},
                                           {-3, 16, 0, 0, false},
                                           {0, 0, 0, 0, false},
                                           {5, 0, 5, 5, false},
                                           {5, -2, 5, 5, false},
                                           {5, nan, 5, 5, false},
                                           {5, inf, 1, 1, true},
                                           {400, 16, 1, 126, true}}) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << ", duration " << c.duration);
        BurstEmitter* a = Emitter();
        copies = 0;
        a->Count = c.count;
        a->Duration = c.duration;
        a->Run();
        engine.Frame();
        EXPECT_EQ(copies, c.firstFrame);
        engine.RunFor(5);
        EXPECT_EQ(copies, c.later);
        EXPECT_EQ(a->IsRunning(), c.running);
        Destroy(a->GetObject());
        engine.Frame();
    }
}

TEST_F(BurstEmitterTest, AReleasedObjectStartsInTheEllipsoidAndFliesWithItsDrawnMotion) {
    engine.Virtual()->SetFrameRate(10);
    engine.Step();
    BurstEmitter* a = Emitter();
    a->Obj().localPosition = {10, 0, 0};
    a->SpawnEllipsoid = {2, 4, 0};
    a->MinStartRotation = {0, 0, 0};
    a->MaxStartRotation = {360, 360, 360};
    a->MinVelocity = {-1, 0, 0};
    a->MaxVelocity = {1, 10, 0};
    a->MinRotation = {-90, -90, -90};
    a->MaxRotation = {90, 90, 90};
    a->Acceleration = {0, -10, 0};
    a->StartSpeed = 2;
    a->LifeTime = 1;
    // Draws in order: a point in the unit ball (a first try outside it is drawn again), the
    // start rotation, the velocity, the spin.
    random.PushFloats({1, 1, 1, 0.5f, -0.5f, 0.25f, 10, 20, 30, 0.5f, 4, 0, 45, -90, 0});
    SceneObject* o = a->Launch();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(random.Remaining(), 0u);
    EXPECT_EQ(o->Parent(), a->GetObject());
    EXPECT_EQ(o->localPosition, (Vector3{1, -2, 0}));
    EXPECT_EQ(o->localEulerAngles, (Vector3{10, 20, 30}));
    MovingObject* m = o->GetComponent<MovingObject>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Velocity, (Vector3{0.5f, 4, 0}));
    EXPECT_EQ(m->Rotation, (Vector3{45, -90, 0}));
    EXPECT_EQ(m->Acceleration, (Vector3{0, -10, 0}));
    EXPECT_EQ(m->Speed, 2);
    EXPECT_FALSE(m->RenderDelay.has_value());

    // One frame of 0.1 s at speed 2: moved by the velocity over 0.2 s, turned by the spin over
    // 0.2 s, and the velocity changed by the acceleration over 0.2 s.
    engine.Frame();  // the mover's first frame
    const Vector3 before = o->WorldPosition();
    engine.Frame();
    const Vector3 after = o->WorldPosition();
    EXPECT_NEAR(after.x - before.x, 0.5f * 0.2f, 1e-5);
    EXPECT_NEAR(after.y - before.y, (4 - 10 * 0.2f) * 0.2f, 1e-5);  // slowed in the first frame
    EXPECT_NEAR(m->Velocity.y, 4 - 2 * 10 * 0.2f, 1e-5);
    EXPECT_NEAR(o->localEulerAngles.x, 10 + 2 * 45 * 0.2f, 1e-4);

    Ref<SceneObject> ref(o);
    engine.RunFor(1.0);
    EXPECT_FALSE(ref) << "removed after its life time";
}

TEST_F(BurstEmitterTest, ARenderDelayHidesTheObjectUntilItsTime) {
    engine.Virtual()->SetFrameRate(10);
    engine.Step();
    BurstEmitter* a = Emitter();
    a->RenderDelay = 0.5f;
    SceneObject* o = a->Launch();
    SpriteRenderer* r = o->GetComponent<SpriteRenderer>();
    EXPECT_FALSE(r->visible);
    engine.RunFor(0.4);
    EXPECT_FALSE(r->visible);
    engine.RunFor(0.2);
    EXPECT_TRUE(r->visible);
    EXPECT_FALSE(o->GetComponent<MovingObject>()->RenderDelay.has_value());

    // No delay (0, less, not a number): the object stays as it is and nothing is pending.
    for (float d : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        MovingObject* m = o->GetComponent<MovingObject>();
        m->SetRenderDelay(d);
        EXPECT_TRUE(r->visible);
        EXPECT_FALSE(m->RenderDelay.has_value());
    }
}

TEST_F(BurstEmitterTest, EmittersStartByNameAndLeaveTheRegistryWhenDestroyed) {
    BurstEmitter* first = Emitter("jackpot");
    first->Count = 3;
    BurstEmitter::Run("jackpot");
    EXPECT_TRUE(first->IsRunning());

    // A later emitter of the same name takes the name over.
    BurstEmitter* second = Emitter("jackpot");
    second->Count = 3;
    EXPECT_EQ(BurstEmitter::Find("jackpot"), second);
    Destroy(first->GetObject());
    engine.Frame();
    EXPECT_EQ(BurstEmitter::Find("jackpot"), second) << "the older one leaves without taking the name along";
    BurstEmitter::Run("jackpot");
    EXPECT_TRUE(second->IsRunning());

    Destroy(second->GetObject());
    engine.Frame();
    EXPECT_EQ(BurstEmitter::Find("jackpot"), nullptr);
    for (const char* name : {"jackpot", "nobody"}) {
        testing::internal::CaptureStderr();
        BurstEmitter::Run(name);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("effects: no burst emitter is named \"") + name + "\"\n");
    }
}

TEST_F(BurstEmitterTest, RunOnStartRunsEachTimeTheEmitterIsSwitchedOn) {
    BurstEmitter* a = Emitter("auto", false);
    a->runOnStart = true;
    a->Count = 2;
    a->Duration = 0;
    engine.Frame();
    EXPECT_EQ(copies, 0);
    a->Obj().SetActive(true);
    engine.Frame();
    EXPECT_EQ(copies, 2);
    a->Obj().SetActive(false);
    a->Obj().SetActive(true);
    engine.Frame();
    EXPECT_EQ(copies, 4);
}

TEST_F(BurstEmitterTest, TypedCopiesGiveTheWantedComponentOrNothing) {
    SceneObject* parent = engine.ActiveScene()->CreateObject("parent");
    const Template withRenderer("Coin", [](SceneObject& o) { o.AddComponent<SpriteRenderer>(); });
    const Template plain("Plain", [](SceneObject&) {});

    SpriteRenderer* r = EffectNodeBase::InstantiateAs<SpriteRenderer>(withRenderer, parent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Obj().Parent(), parent);
    EXPECT_NE(EffectNodeBase::InstantiateAs<SceneObject>(plain, parent), nullptr);
    EXPECT_EQ(EffectNodeBase::InstantiateAs<SceneObject>(Template(), parent), nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(EffectNodeBase::InstantiateAs<SpriteRenderer>(plain, parent), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"Plain\""), std::string::npos);
    engine.Frame();
    EXPECT_EQ(parent->ChildCount(), 2u) << "the copy of the wrong kind is removed";

    BurstEmitter* a = Emitter();
    EXPECT_EQ(a->Transform(), a->GetObject());
}

}  // namespace
}  // namespace nl
