// The level-up popup in the game as a player meets it during auto-play: one spin reaching several
// levels shows them all, auto-play waits under the popup, and its one COLLECT puts every
// level's reward into the balance and lets auto-play go on.
#include <gtest/gtest.h>

#include <string>

#include "GameContentFixture.h"
#include "engine/SlotMachine.h"
#include "model/OutcomeJournal.h"
#include "platform/base/Format.h"
#include "platform/ui/Text.h"
#include "progress/Experience.h"

namespace nl {
namespace {

class LevelUpScreenTest : public test::GameContentFixture {
protected:
    std::string TextOf(const std::string& path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }
};

TEST_F(LevelUpScreenTest, LevelsReachedInAutoPlayAreEveryOnePaidAndAutoPlayWaitsForCollect) {
    OpenGame();
    SlotMachine* m = SlotMachine::Instance;
    Experience* x = Experience::Instance;
    ASSERT_TRUE(m && x);
    // One point short of level 6, with the top bet: 90,000,000 a spin, 9,000,000 experience;
    // the levels it reaches stay short of the tenth, whose wheel would open after COLLECT.
    x->vLevel = 5;
    x->vExpLeft = x->ExperiencePoints(5);
    x->vCurrExp = x->vExpLeft - 1;
    m->SetMoney(Coins::Whole(10'000'000'000));
    m->betIndex = 7;
    m->Bets().SetBet(false);
    ASSERT_EQ(m->totalBet, Coins::Whole(90'000'000));

    SceneObject* popup = engine->ActiveScene()->Find("Canvas/LevelUp");
    ASSERT_NE(popup, nullptr);
    const int spinsBefore = m->totalSpin;
    m->Cycle().ToggleAuto();
    // The first spin covers several levels at once; auto-play then waits for the player.
    ASSERT_TRUE(RunUntil([&] { return popup->ActiveInHierarchy(); }));
    ASSERT_TRUE(RunUntil([&] { return !m->IsSpinning(); }));
    RunSeconds(6);
    EXPECT_FALSE(m->IsSpinning());
    EXPECT_EQ(m->totalSpin, spinsBefore + 1) << "auto-play went on under the level-up popup";
    Shot("game_level_up_over_auto_play");
    const int level = x->vLevel;
    ASSERT_GE(level, 7);
    ASSERT_LT(level, 10);
    ASSERT_TRUE(popup->ActiveInHierarchy());
    int64_t owed = 0;
    for (int l = 6; l <= level; ++l) {
        owed += Experience::LevelReward(l);
    }
    EXPECT_EQ(TextOf("Canvas/LevelUp/Reward"), Format::Grouped(owed));
    EXPECT_EQ(TextOf("Canvas/LevelUp/RewardCaption"), "REWARD FOR LEVELS 6 TO " + std::to_string(level));
    EXPECT_EQ(TextOf("Canvas/LevelUp/Level"), std::to_string(level));
    // The experience text is whole and never fuller than the level.
    EXPECT_LT(x->vCurrExp, x->vExpLeft);
    EXPECT_EQ(TextOf("Canvas/MainGame/LevelProcess"),
              Format::Grouped(x->vCurrExp) + "/" + Format::Grouped(x->vExpLeft));
    Shot("game_level_up_several");

    const Coins before = m->Money();
    ASSERT_TRUE(Input::Instance().Click("Collect"));
    Input::Instance().Click("Collect");  // a second tap while it closes pays nothing
    RunSeconds(0.15);                    // still closing: the next spin has not started
    EXPECT_EQ(m->totalSpin, spinsBefore + 1);
    EXPECT_EQ(m->Money(), before + Coins::Whole(owed));
    EXPECT_TRUE(OutcomeJournal(Experience::kJournalKind).Pending().empty());
    EXPECT_EQ(Prefs::GetString("mm", ""), (before + Coins::Whole(owed)).ToString());
    // Collected, the popup lets auto-play go on.
    EXPECT_TRUE(RunUntil([&] { return m->totalSpin > spinsBefore + 1; }));
    m->Cycle().ToggleAuto();
}

}  // namespace
}  // namespace nl
