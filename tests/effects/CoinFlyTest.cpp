// The coin shower on the virtual clock with scripted draws: how many coins, from where, how
// long each flies, and what a second shower during the first does.
#include <gtest/gtest.h>

#include <vector>

#include "effects/CoinFly.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioClip.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/SceneObject.h"

namespace nl {
namespace {

// The shower sits away from the origin and is scaled, so a mix-up between its own space and the
// world's would show in the coin positions.
class CoinFlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Random::SetSource(&random);
        Audio::Init(true);
        // The record of played sounds belongs to the class, not to the engine, so it is emptied
        // before each test that counts its entries.
        Audio::ClearRecentOneShots();
        Scene& scene = *engine.ActiveScene();
        SceneObject* o = scene.CreateObject("Shower");
        o->localPosition = {100, 0, 0};
        o->localScale = {2, 2, 2};  // the scatter is in the shower's own units
        shower = o->AddComponent<CoinFly>();
        // Counts copies as they are made, so the total stays valid after the coins themselves are
        // destroyed.
        shower->objFly = Template("Coin", [this](SceneObject&) { ++coins; });
        SceneObject* start = scene.CreateObject("Start");
        start->localPosition = {110, 20, 0};
        SceneObject* end = scene.CreateObject("End");
        end->localPosition = {0, 50, 0};
        shower->startPos = start;
        shower->endPos = end;
        shower->scale = {3, 3, 1};
        engine.Step();
    }
    // The draw source is set for the whole class while the scripted one dies with the fixture, so
    // it has to be taken out here.
    void TearDown() override { Random::SetSource(nullptr); }

    Engine engine;
    ScriptedRandom random;
    CoinFly* shower = nullptr;
    int coins = 0;
};

TEST_F(CoinFlyTest, AShowerReleasesACoinEveryTwentiethOfASecondForItsLength) {
    struct Case {
        float seconds;
        int coins;
    };
    for (const Case& c : std::vector<Case>{{3, 61}, {0.5f, 10}, {0, 1}}) {
        coins = 0;
        shower->RunAnim(c.seconds);
        EXPECT_EQ(coins, 1) << "the first coin leaves at once";
        engine.RunFor(c.seconds * 0.5);
        EXPECT_GT(shower->Obj().ChildCount(), 0u);
        // Together with the half length above this makes 1.5 times the length plus 1 s, so even
        // the single coin of a zero-length shower gets 1 s to land.
        engine.RunFor(c.seconds + 1);
        EXPECT_EQ(coins, c.coins) << c.seconds << " s";
        EXPECT_EQ(shower->Obj().ChildCount(), 0u) << "every coin is gone once it has arrived";
    }
    // UpdatePos ignores its points: five seconds.
    coins = 0;
    shower->UpdatePos(nullptr, nullptr);
    engine.RunFor(8);
    EXPECT_EQ(coins, 100);
    EXPECT_EQ(shower->inTime, 5);
}

TEST_F(CoinFlyTest, ACoinStartsNearTheStartAndFliesToTheEndSpinningTwice) {
    random.PushFloats({4, -6, 1.5f});  // scatter x, scatter y, flight time in [0.5, 2]
    shower->RunAnim(4);
    ASSERT_EQ(shower->Obj().ChildCount(), 1u);
    SceneObject* coin = shower->Obj().Child(0);
    EXPECT_EQ(coin->localScale, (Vector3{3, 3, 1}));
    // The start point in the shower's space, (5, 10), moved by the scatter.
    EXPECT_NEAR(coin->localPosition.x, 5 + 4, 1e-4);
    // With the shower at (100, 0) and scale 2, the start (110, 20) becomes (10 / 2, 20 / 2) = (5,
    // 10). The scatter is added after the division, which gives (9, 4).
    EXPECT_NEAR(coin->localPosition.y, 10 - 6, 1e-4);
    Ref<SceneObject> ref(coin);
    engine.RunFor(1.4);
    ASSERT_TRUE(ref);
    const Vector3 near = coin->WorldPosition();
    // The coin left from world x 118 and is 1.4 s into a 1.5 s flight. At constant speed it would
    // still be near x 7.9 and turned by only 672 degrees, so these bounds need a flight that slows
    // towards its end.
    EXPECT_NEAR(near.x, 0, 1);
    EXPECT_NEAR(near.y, 50, 1);
    EXPECT_GT(coin->localEulerAngles.x, 700) << "two turns, not the shortest way to 720";
    engine.RunFor(0.2);
    EXPECT_FALSE(ref) << "destroyed on arrival";
    EXPECT_EQ(Audio::RecentOneShots().size(), 0u) << "no sound given, none played";
}

TEST_F(CoinFlyTest, ASecondShowerRestartsTheCountWhileTheFirstChainGoesOn) {
    shower->sound = AudioClip::Silent("coin-shower", 1.6);
    shower->RunAnim(3);
    engine.RunFor(1);
    const int first = coins;
    shower->RunAnim(3);
    EXPECT_LT(shower->CountTime(), 0.1f);
    engine.RunFor(1);
    EXPECT_NEAR(coins - first, 2 * first, 3) << "two chains: twice the rate";
    engine.RunFor(5);
    // 122 is what two separate showers of 3 s would release, 61 each.
    EXPECT_LT(coins, 2 * 61) << "the chains share the count, so they end sooner";
    ASSERT_EQ(Audio::RecentOneShots().size(), 2u) << "one sound per shower";
    EXPECT_EQ(Audio::RecentOneShots()[0].clip, "coin-shower");
}

}  // namespace
}  // namespace nl
