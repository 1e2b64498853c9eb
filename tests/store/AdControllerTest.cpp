#include <gtest/gtest.h>

#include <memory>

#include "CoinsForTests.h"
#include "engine/BetRules.h"
#include "engine/GameFixture.h"
#include "model/Catalogue.h"
#include "model/OutcomeJournal.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "scenes/SandboxVideo.h"
#include "store/AdController.h"
#include "store/Purchaser.h"
#include "store/VideoCoins.h"

namespace nl::test {
namespace {

TEST(AdControllerTest, TheFirstControllerSurvivesAndACallbackPaysOnce) {
    Engine engine;
    engine.RegisterScene("A", [](Scene& s) { s.CreateObject("Ads")->AddComponent<AdController>(); });
    ASSERT_TRUE(engine.LoadSceneNow("A"));
    AdController* first = AdController::Instance;
    ASSERT_NE(first, nullptr);
    first->CallbackSuccessReward(true);  // nothing registered: nothing happens
    int paid = 0;
    first->SetCallbackAction([&](bool st) { paid += st ? 1 : 100; });
    // A later scene's controller removes itself; the first keeps its callback.
    ASSERT_TRUE(engine.LoadSceneNow("A"));
    engine.Step(1);
    EXPECT_EQ(AdController::Instance, first);
    EXPECT_TRUE(first->HasCallback());
    first->CallbackSuccessReward(true);
    first->CallbackSuccessReward(true);  // a provider reporting twice
    EXPECT_EQ(paid, 1);
    // With autoshow, a loaded video drops the callback.
    first->RequestReward(true, [&](bool) { paid += 10; });
    first->CallbackLoadedReward();
    first->CallbackSuccessReward(true);
    EXPECT_EQ(paid, 1);
}

// FREE COINS in a game scene on a desktop: the sandbox video counts down, then pays the video's
// coins half a second later, once; skipped, it pays nothing.
class FreeCoinsTest : public GameFixture {
protected:
    void TearDown() override {
        engine.reset();
        Purchaser::ResetForTests();
    }
};

const Coins kVideo = Coins::Whole(Catalogue::kVideoCoins);

TEST_F(FreeCoinsTest, AWatchedVideoPaysOnceAndASkippedOneNothing) {
    Start();
    const Coins before = machine->Money();
    machine->GetObject()->GetComponent<VideoCoins>()->GetFreeCoin();
    engine->Step(1);
    SceneObject* video = engine->ActiveScene()->Find("RewardedVideo");
    ASSERT_NE(video, nullptr);
    Run(4.5);
    EXPECT_EQ(machine->Money(), before);
    Run(1.2);
    EXPECT_EQ(machine->Money(), before + kVideo);
    EXPECT_EQ(engine->ActiveScene()->Find("RewardedVideo"), nullptr);
    AdController::Instance->CallbackSuccessReward(true);  // a late second report
    Run(1);
    EXPECT_EQ(machine->Money(), before + kVideo);

    machine->GetObject()->GetComponent<VideoCoins>()->GetFreeCoin();
    engine->Step(1);
    SceneObject* second = engine->ActiveScene()->Find("RewardedVideo");
    ASSERT_NE(second, nullptr);
    second->GetComponent<SandboxVideo>()->Skip();
    Run(7);
    EXPECT_EQ(machine->Money(), before + kVideo);
    EXPECT_TRUE(Received(machine->GetObject()->GetComponent<VideoCoins>()->loadingADS.Get(), "Hide"));
}

// A watched video is drawn on the journal when it ends: a scene left within the half second
// before the payment leaves it open, and the next scene with free coins pays it on its first
// frame, once.
TEST_F(FreeCoinsTest, AVideoLeftUnpaidIsPaidOnceByTheNextScene) {
    Start();
    const Coins before = machine->Money();
    machine->GetObject()->GetComponent<VideoCoins>()->GetFreeCoin();
    engine->Step(1);
    ASSERT_NE(engine->ActiveScene()->Find("RewardedVideo"), nullptr);
    Run(5.2);  // watched: drawn, not yet paid
    ASSERT_EQ(machine->Money(), before);
    const std::vector<OutcomeJournal::Entry> open = OutcomeJournal(VideoCoins::kKind).Pending();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open.front().owed, kVideo);

    NewEngine();
    Start();
    EXPECT_EQ(machine->Money(), before + kVideo);
    EXPECT_TRUE(OutcomeJournal(VideoCoins::kKind).Pending().empty());
    NewEngine();
    Start();
    Run(1);
    EXPECT_EQ(machine->Money(), before + kVideo);
}

// The video pays ten spins of the least total bet: the lowest line bet on every payline.
TEST(VideoCoinsValueTest, AVideoBuysTenSpinsAtTheLowestBet) {
    EXPECT_GE(Coins::Whole(Catalogue::kVideoCoins), BetRules::LineBet(0, 1) * BetRules::Paylines() * 10);
}

}  // namespace
}  // namespace nl::test
