// The fairy of a game scene on the virtual clock: its moods, the spell's timing and a set-up
// with fewer characters or sounds than it can use.
#include <gtest/gtest.h>

#include <string>

#include "CoinsForTests.h"
#include "bonus/FairyController.h"
#include "bonus/WheelController.h"
#include "engine/GameFixture.h"
#include "platform/audio/Audio.h"

namespace nl {
namespace {

class FairyTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Start();
        fairy = FairyController::Instance;
        ASSERT_NE(fairy, nullptr);
        ASSERT_EQ(fairy->animator.size(), 2u);
        fairy->random = &moods;
        fairy->clipaction = {nullptr, AudioClip::Silent("spell", 1)};
    }
    std::string FairyTrigger() const { return fairy->animator[0]->LastTrigger(); }
    bool SpellShown() const { return fairy->efSpell->ActiveSelf(); }
    bool SpellSoundPlayed() const {
        for (const OneShotRecord& r : Audio::RecentOneShots()) {
            if (r.clip == "spell") {
                return true;
            }
        }
        return false;
    }

    ScriptedRandom moods;
    FairyController* fairy = nullptr;
};

TEST_F(FairyTest, EachMoodStepPlaysWhatItsDrawSays) {
    struct Case {
        float v;
        float w;
        const char* trigger;  // "" when the fairy does nothing
    };
    const Case cases[] = {{0.05f, 0, ""},         {0.15f, 0, "ohoh"},     {0.3f, 0.4f, "cheer1"},
                          {0.3f, 0.6f, "cherr2"}, {0.5f, 0.5f, "cheer1"}, {0.9f, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        fairy->animator[0]->ClearTriggers();
        fairy->CancelInvoke("RandomState");
        moods.PushFloat(c.v);
        if (c.v > 0.2f && c.v <= 0.5f) {
            moods.PushFloat(c.w);
        }
        moods.PushFloat(6);  // the next step's delay
        fairy->RandomState();
        EXPECT_EQ(FairyTrigger(), c.trigger);
        EXPECT_TRUE(fairy->IsInvoking("RandomState"));
        EXPECT_EQ(moods.Remaining(), 0u);
    }
}

TEST_F(FairyTest, WithTheWizardBackTheFairyHasNoMoodsButAJackpotStillCastsTheSpell) {
    fairy->WirzadMoveOut(false);
    EXPECT_FALSE(fairy->wirzarState);
    fairy->animator[0]->ClearTriggers();
    fairy->CancelInvoke("RandomState");
    moods.PushFloat(6);  // only the next step's delay is drawn
    fairy->RandomState();
    EXPECT_EQ(FairyTrigger(), "");
    EXPECT_EQ(moods.Remaining(), 0u);
    machine->jackpotFairy();
    EXPECT_EQ(FairyTrigger(), "ohoh");
}

// The reward wheel sends the wizard away when its spin is over, two seconds after it paid,
// and the fairy's moods come back with that.
TEST_F(FairyTest, TheRewardWheelSendsTheWizardAwayWhenItsSpinIsOver) {
    fairy->WirzadMoveOut(false);
    Run(1.5);
    SceneObject* wizard = fairy->animator[1]->GetObject();
    ASSERT_GT(wizard->localScale.x, 0.9f);
    fairy->CancelInvoke();
    fairy->HideFxSpell();
    // A wheel of one reward without a part that turns: it pays as soon as it is spun.
    WheelController* wheel = engine->ActiveScene()->CreateObject("Wheel")->AddComponent<WheelController>();
    wheel->wheelRewards = {{"100", 100}};
    Coins paid;
    wheel->payReward = [&paid](Coins coins) { paid += coins; };
    Run(0.1);

    wheel->OpenWheel(1);
    wheel->Wheel();
    EXPECT_EQ(paid, 100_coins);
    Run(1.9);
    EXPECT_FALSE(fairy->wirzarState) << "not before the wheel closes";
    Run(0.2);
    EXPECT_TRUE(fairy->wirzarState);
    EXPECT_TRUE(SpellShown());
    Run(0.6);
    EXPECT_LT(wizard->localScale.x, 0.01f);
}

TEST_F(FairyTest, TwoSpellsASecondApartShowTheEffectFromOneToNineSeconds) {
    fairy->CancelInvoke();
    fairy->HideFxSpell();
    Audio::ClearRecentOneShots();
    fairy->ChangeStateAtk();
    Run(1);
    fairy->ChangeStateAtk();
    EXPECT_TRUE(SpellShown());  // from the first spell, at 1 s
    Run(0.45);
    EXPECT_FALSE(SpellSoundPlayed());
    Run(0.1);
    EXPECT_TRUE(SpellSoundPlayed());  // 1.5 s after the first
    Run(6.4);                         // 7.95 s
    EXPECT_TRUE(SpellShown());
    Run(0.1);
    EXPECT_FALSE(SpellShown());  // the first hide, at 8 s; the second spell showed it at 2 s
    Run(1);
    EXPECT_FALSE(SpellShown());
    EXPECT_FALSE(fairy->IsInvoking("HideFxSpell"));
}

TEST_F(FairyTest, FewerCharactersAndSoundsAreSkipped) {
    fairy->animator.resize(1);
    fairy->clipaction.clear();
    fairy->WirzadCastSpell();
    fairy->WirzadMoveOut(true);
    fairy->SoundAtk();
    fairy->MoveToRightCompleted();
    EXPECT_EQ(fairy->fairyState, FairyState::OnRight);
    Run(1.1);
    EXPECT_EQ(FairyTrigger(), "idle");
    fairy->animator.clear();
    fairy->ChangeStateAtk();
    fairy->MoveToLeftCompleted();
    Run(2);
    EXPECT_EQ(fairy->fairyState, FairyState::OnLeft);
}

}  // namespace
}  // namespace nl
