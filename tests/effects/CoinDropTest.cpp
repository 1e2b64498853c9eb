/*
 * Runs a coin drop through overlapping two-second shows on an engine's clock and checks its
 * renderer, animator trigger and title object together. The component has to go through an engine
 * step before it reacts to a show. After that a show turns the picture and title on, and the end
 * of its time turns both off and fires the stop trigger.
 */
#include <gtest/gtest.h>

#include "effects/CoinDrop.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Animator.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {
namespace {

TEST(CoinDropTest, ShowsForItsTimeWithTheTitleThenStops) {
    Engine engine;
    Scene& scene = *engine.ActiveScene();
    SceneObject* o = scene.CreateObject("Drop");
    SpriteRenderer* r = o->AddComponent<SpriteRenderer>();
    r->visible = false;
    Animator* animator = o->AddComponent<Animator>();
    CoinDrop* drop = o->AddComponent<CoinDrop>();
    drop->delayTime = 2;
    SceneObject* title = scene.CreateObject("Title");
    drop->fxTitleObject = title;

    drop->ShowMotion();  // before it has taken its renderer: nothing
    EXPECT_FALSE(r->visible);
    engine.Step();
    EXPECT_FALSE(title->ActiveSelf()) << "the title effect starts hidden";

    drop->ShowMotion();
    EXPECT_TRUE(r->visible);
    EXPECT_EQ(animator->LastTrigger(), "CoinDrop");
    EXPECT_TRUE(title->ActiveSelf());
    engine.RunFor(1);
    drop->ShowMotion();  // a show during a show lasts its own full time
    // This reaches 2.5 s after the first show, past that show's own end at 2 s but short of the
    // second's at 3 s; the next 0.6 s cross it.
    engine.RunFor(1.5);
    EXPECT_TRUE(r->visible);
    engine.RunFor(0.6);
    EXPECT_FALSE(r->visible);
    EXPECT_EQ(animator->LastTrigger(), "Stop");
    EXPECT_FALSE(title->ActiveSelf());

    drop->fxTitleObject.Reset();
    drop->DisplayFxTitle(true);  // without a title: nothing
    drop->StopMotion();
    EXPECT_EQ(animator->LastTrigger(), "Stop");
}

}  // namespace
}  // namespace nl
