/*
 * Drives an Engine frame by frame and checks when lifecycle hooks run, when destruction and scene
 * changes take effect, and how activity and transforms pass from parent to child. Most tests
 * attach Recorder components, which append to one global log, then clear the log and compare it
 * whole after a Step, so an extra or missing hook fails as surely as a wrong order. The clear must
 * come after the setup steps, or their entries end up in the comparison. Ref handles are used to
 * ask whether an object is gone, since a raw pointer must not be read after its destruction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"

namespace nl {
namespace {

// Shared by the recorders of all objects, so the order of entries shows the order between objects
// as well as within one. SetUp empties it before each test.
std::vector<std::string> gLog;

// Writes every lifecycle step it receives into the log, tagged with its object's name.
class Recorder : public Component {
public:
    // Keeps the first recorder to be created; later ones leave it alone. SetUp resets it, because
    // the pointer would otherwise refer to a component of an earlier test's engine.
    static Recorder* Instance;
    void OnCreate() override {
        if (!Instance) {
            Instance = this;
        }
        Log("create");
    }
    void OnFirstActive() override { Log("first"); }
    void OnEnable() override { Log("enable"); }
    void OnDisable() override { Log("disable"); }
    void OnUpdate() override {
        if (logUpdates) {
            Log("update");
        }
    }
    void OnAfterUpdate() override {
        if (logUpdates) {
            Log("after");
        }
    }
    void OnPause(bool p) override { Log(p ? "pause" : "resume"); }
    void OnFocus(bool f) override { Log(f ? "focus" : "blur"); }
    void OnDestroy() override { Log("destroy"); }
    // Silences only the two per-frame entries; create, enable, disable and the rest are logged
    // regardless.
    bool logUpdates = true;

private:
    void Log(const std::string& what) { gLog.push_back(GetObject()->name + ":" + what); }
};
Recorder* Recorder::Instance = nullptr;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        Recorder::Instance = nullptr;
    }
    Engine engine;
};

TEST_F(EngineTest, SceneLifecycleRunsInOrderAcrossObjects) {
    engine.RegisterScene("S", [](Scene& s) {
        s.CreateObject("a")->AddComponent<Recorder>();
        SceneObject* b = s.CreateObject("b");
        b->AddComponent<Recorder>();
        SceneObject* hidden = s.CreateObject("hidden");
        // Switched off before the component is added, so its creation happens on an object that is
        // already inactive.
        hidden->SetActive(false);
        hidden->AddComponent<Recorder>();
    });
    ASSERT_TRUE(engine.LoadSceneNow("S"));
    // Every component is created (even on inactive objects) before any is enabled.
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"a:create", "b:create", "hidden:create", "a:enable", "b:enable"}));
    // The first object's OnCreate claimed the instance. With creation finished before the first
    // enable, any OnEnable in the scene can rely on it being set.
    EXPECT_EQ(Recorder::Instance->GetObject()->name, "a");

    gLog.clear();
    engine.Step();
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"a:first", "b:first", "a:update", "b:update", "a:after", "b:after"}));

    gLog.clear();
    SceneObject* hidden = engine.ActiveScene()->Find("hidden");
    hidden->SetActive(true);
    // Activation calls OnEnable inside SetActive itself, without a Step; OnFirstActive waits for
    // the next frame.
    EXPECT_EQ(gLog, (std::vector<std::string>{"hidden:enable"}));
    gLog.clear();
    for (auto* r : {engine.ActiveScene()->Find("a"), engine.ActiveScene()->Find("b")}) {
        r->GetComponent<Recorder>()->logUpdates = false;
    }
    engine.Step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"hidden:first", "hidden:update", "hidden:after"}));

    gLog.clear();
    // Both switches are logged although no frame passes between them: they are not merged into no
    // change. The notifications below are delivered at once too, with pause reaching every object
    // before focus is sent.
    hidden->SetActive(false);
    hidden->SetActive(true);
    engine.NotifyPause(true);
    engine.NotifyFocus(false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"hidden:disable", "hidden:enable", "a:pause", "b:pause",
                                              "hidden:pause", "a:blur", "b:blur", "hidden:blur"}));
}

TEST_F(EngineTest, ParentDeactivationDisablesChildrenButKeepsTheirOwnFlag) {
    SceneObject* parent = engine.ActiveScene()->CreateObject("parent");
    SceneObject* child = parent->CreateChild("child");
    child->AddComponent<Recorder>();
    engine.Step();
    gLog.clear();
    parent->SetActive(false);
    // Two separate states: the child's own flag stays on, while its effective state needs every
    // ancestor on as well.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_EQ(gLog, (std::vector<std::string>{"child:disable"}));
    gLog.clear();
    engine.Step();
    EXPECT_TRUE(gLog.empty());
    // No disable is logged, since the child was already off through its parent. Switching the
    // parent back on then changes nothing for it.
    child->SetActive(false);
    parent->SetActive(true);
    EXPECT_TRUE(gLog.empty());  // the child is still off by its own flag
}

TEST_F(EngineTest, ComponentEnabledFlagSwitchesItAlone) {
    SceneObject* o = engine.ActiveScene()->CreateObject("o");
    auto* r = o->AddComponent<Recorder>();
    engine.Step();
    gLog.clear();
    r->SetEnabled(false);
    // Nothing is logged for the frame spent disabled, and after re-enabling there is no second
    // "first": that hook runs once in a component's life, not once for each enable.
    engine.Step();
    r->SetEnabled(true);
    engine.Step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"o:disable", "o:enable", "o:update", "o:after"}));
}

TEST_F(EngineTest, DestroyIsDeferredToTheEndOfTheFrameAndEmptiesReferences) {
    SceneObject* o = engine.ActiveScene()->CreateObject("o");
    SceneObject* child = o->CreateChild("child");
    auto* r = child->AddComponent<Recorder>();
    Ref<SceneObject> ref(o);
    Ref<Recorder> compRef(r);
    engine.Step();
    gLog.clear();

    // Only the parent is named, yet the log below holds the child's entries: destruction takes the
    // whole subtree.
    Destroy(o);
    EXPECT_TRUE(ref);  // still there until the frame ends
    EXPECT_TRUE(compRef);
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(ref.Get(), nullptr);
    // It still ran its last frame, then was disabled and destroyed.
    EXPECT_EQ(gLog,
              (std::vector<std::string>{"child:update", "child:after", "child:disable", "child:destroy"}));
}

TEST_F(EngineTest, DestroyAfterADelay) {
    SceneObject* o = engine.ActiveScene()->CreateObject("o");
    Ref<SceneObject> ref(o);
    engine.Step();
    Destroy(o, 0.5);
    // 0.45 s is short of the 0.5 s delay, and the further 0.1 s brings the total to 0.55 s, past
    // it.
    engine.RunFor(0.45);
    EXPECT_TRUE(ref);
    engine.RunFor(0.1);
    EXPECT_FALSE(ref);
}

TEST_F(EngineTest, DestroyingOneComponentLeavesTheObject) {
    SceneObject* o = engine.ActiveScene()->CreateObject("o");
    auto* r = o->AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    engine.Step();
    // After the Step the raw pointer r dangles, so the check goes through ref; o itself stays
    // valid and must merely have lost the component.
    Destroy(r);
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(o->Components().size(), 0u);
}

TEST_F(EngineTest, TemplateCopiesRunTheRecipeUnderTheParent) {
    Template cell("Cell", [](SceneObject& o) {
        o.CreateChild("face");
        o.AddComponent<Recorder>();
    });
    SceneObject* parent = engine.ActiveScene()->CreateObject("column");
    SceneObject* a = cell.Instantiate(parent);
    SceneObject* b = cell.Instantiate(parent);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->Parent(), parent);
    EXPECT_EQ(parent->ChildCount(), 2u);
    EXPECT_NE(a->Find("face"), b->Find("face"));
    // Each copy is created and enabled before the next one starts, unlike a scene load, where all
    // components are created first.
    EXPECT_EQ(gLog, (std::vector<std::string>{"Cell:create", "Cell:enable", "Cell:create", "Cell:enable"}));
    // A default-made template has no recipe and gives null instead of an empty object.
    EXPECT_EQ(Template().Instantiate(parent), nullptr);
}

TEST_F(EngineTest, SceneLoadTakesEffectAtTheEndOfTheFrameAndKeepsPersistentObjects) {
    engine.RegisterScene("One", [](Scene& s) {
        s.CreateObject("first")->AddComponent<Recorder>();
        SceneObject* keeper = s.CreateObject("keeper");
        keeper->AddComponent<Recorder>()->logUpdates = false;
        // Called while the scene is still being built, so the move to the persistent scene has to
        // work from inside a recipe.
        Engine::Current()->KeepAcrossScenes(keeper);
    });
    engine.RegisterScene("Two", [](Scene& s) { s.CreateObject("second")->AddComponent<Recorder>(); });
    engine.LoadSceneNow("One");
    engine.Step();
    Ref<SceneObject> first(engine.FindObject("first"));
    Ref<SceneObject> keeper(engine.FindObject("keeper"));
    ASSERT_TRUE(first && keeper);
    gLog.clear();

    engine.LoadScene("Two");
    EXPECT_EQ(engine.ActiveScene()->Name(), "One");  // not yet
    engine.Step();
    EXPECT_EQ(engine.ActiveScene()->Name(), "Two");
    EXPECT_FALSE(first);
    EXPECT_TRUE(keeper);
    EXPECT_EQ(keeper->GetScene(), engine.PersistentScene());
    // The old scene runs its last frame and is torn down before the new one is built, so objects
    // of the two never exist side by side. The new object is enabled in this frame but has its
    // first update in the next.
    EXPECT_EQ(gLog, (std::vector<std::string>{"first:update", "first:after", "first:disable", "first:destroy",
                                              "second:create", "second:enable"}));
    gLog.clear();
    engine.Step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"second:first", "second:update", "second:after"}));
    EXPECT_NE(engine.FindObject("keeper"), nullptr);
}

TEST_F(EngineTest, UnknownSceneIsRefused) {
    EXPECT_FALSE(engine.LoadSceneNow("Nowhere"));
    // The deferred form returns no result, so refusal shows only in the scene that stays active
    // after the Step.
    engine.LoadScene("Nowhere");
    engine.Step();
    EXPECT_EQ(engine.ActiveScene()->Name(), "(empty)");
}

TEST_F(EngineTest, WorldTransformFollowsParents) {
    SceneObject* parent = engine.ActiveScene()->CreateObject("p");
    parent->localPosition = {10, 0, 0};
    parent->localScale = {2, 2, 2};
    parent->localEulerAngles = {0, 0, 90};
    SceneObject* child = parent->CreateChild("c");
    child->localPosition = {1, 0, 0};
    // Scale, then rotation, then translation: (1, 0, 0) doubles to (2, 0, 0), turns 90 degrees
    // about z to (0, 2, 0), and moves by 10 in x to (10, 2, 0).
    const Vector3 w = child->WorldPosition();
    EXPECT_NEAR(w.x, 10, 1e-5);
    EXPECT_NEAR(w.y, 2, 1e-5);
    // The inverse path: subtracting the parent's position gives (0, -4, 0), turning back by 90
    // degrees gives (-4, 0, 0), and halving gives (-2, 0, 0).
    child->SetWorldPosition({10, -4, 0});
    EXPECT_NEAR(child->localPosition.x, -2, 1e-5);
    EXPECT_NEAR(child->localPosition.y, 0, 1e-5);
    // A null parent means the scene's root, and the true flag keeps the world position, so the
    // local y becomes the world value -4.
    child->SetParent(nullptr, true);
    EXPECT_NEAR(child->localPosition.y, -4, 1e-5);
    EXPECT_EQ(child->Parent(), engine.ActiveScene()->Root());
}

TEST_F(EngineTest, ComponentsAddedDuringUpdateStartNextFrame) {
    class Spawner : public Component {
    public:
        void OnUpdate() override {
            // Without this guard a new child would be spawned each frame and the second log would
            // hold more entries than expected.
            if (!done) {
                done = true;
                GetObject()->CreateChild("late")->AddComponent<Recorder>();
            }
        }
        bool done = false;
    };
    engine.ActiveScene()->CreateObject("s")->AddComponent<Spawner>();
    engine.Step();  // Spawner starts and spawns during its update
    EXPECT_EQ(gLog, (std::vector<std::string>{"late:create", "late:enable"}));
    gLog.clear();
    engine.Step();
    EXPECT_EQ(gLog, (std::vector<std::string>{"late:first", "late:update", "late:after"}));
}

// Classes that keep one per-frame hook each, and one that keeps none: the engine stops calling
// the hooks a class leaves as the base's, and keeps calling the others in activation order
// through any number of switches.
TEST_F(EngineTest, PerFrameHooksRunForTheClassesThatHaveThemInActivationOrder) {
    class UpdateOnly : public Component {
    public:
        void OnUpdate() override { gLog.push_back(GetObject()->name + ":update"); }
    };
    class AfterOnly : public Component {
    public:
        void OnAfterUpdate() override { gLog.push_back(GetObject()->name + ":after"); }
    };
    class Silent : public Component {};
    Scene* scene = engine.ActiveScene();
    scene->CreateObject("s1")->AddComponent<Silent>();
    auto* a = scene->CreateObject("a")->AddComponent<UpdateOnly>();
    scene->CreateObject("s2")->AddComponent<Silent>();
    auto* b = scene->CreateObject("b")->AddComponent<AfterOnly>();
    auto* c = scene->CreateObject("c")->AddComponent<UpdateOnly>();
    engine.Step(3);
    gLog.clear();
    engine.Step();
    // c updates before b's after-hook although b was added earlier: a phase finishes for all
    // components before the next begins.
    EXPECT_EQ(gLog, (std::vector<std::string>{"a:update", "c:update", "b:after"}));

    // Switched off and on again, a component runs after those that stayed on.
    for (int round = 0; round < 3; ++round) {
        a->GetObject()->SetActive(false);
        b->SetEnabled(false);
        // The frame right after a switch is cleared away and only the following one is compared.
        engine.Step();
        gLog.clear();
        engine.Step();
        EXPECT_EQ(gLog, (std::vector<std::string>{"c:update"})) << round;
        a->GetObject()->SetActive(true);
        b->SetEnabled(true);
        engine.Step();
        gLog.clear();
        engine.Step();
        EXPECT_EQ(gLog, (std::vector<std::string>{"c:update", "a:update", "b:after"})) << round;
        // Off and on with no frame between still moves c behind a. That restores the starting
        // order a, c, so each round begins from the same state.
        c->SetEnabled(false);
        c->SetEnabled(true);
        engine.Step();
        gLog.clear();
        engine.Step();
        EXPECT_EQ(gLog, (std::vector<std::string>{"a:update", "c:update", "b:after"})) << round;
    }
}

}  // namespace
}  // namespace nl
