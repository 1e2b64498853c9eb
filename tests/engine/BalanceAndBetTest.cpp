/*
 * Drives a started machine through balance changes, the line and bet controls, a spin's experience
 * and the rewarded video, and compares what the player sees with what the machine holds. SetMoney
 * changes the balance and the "mm" preference at once, but the label can lag behind, so tests move
 * time on with Run before reading it after a rise. The usual bet is 5,000 a line on 9 lines,
 * 45,000 in all.
 */
#include "CoinsForTests.h"
#include "GameFixture.h"
#include "model/Catalogue.h"
#include "platform/base/Format.h"
#include "platform/system/Device.h"
#include "progress/Experience.h"
#include "store/VideoCoins.h"

namespace nl::test {
namespace {

class BalanceAndBetTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Start();
        // Received looks at recorded triggers, so an "Open" left from the start-up could pass for
        // one caused by the test.
        machine->hud.animIAP->GetComponent<Animator>()->ClearTriggers();
    }
};

TEST_F(BalanceAndBetTest, ARiseShowsTheOldBalanceForASecondThenCountsUp) {
    float shower = 0;
    machine->coinShower = [&](float seconds) { shower = seconds; };
    machine->SetMoney(1000000_coins);
    machine->SetMoney(1300000_coins);
    EXPECT_EQ(machine->Money(), 1300000_coins);
    EXPECT_EQ(shower, 3);
    EXPECT_EQ(Prefs::GetString("mm", ""), "1300000");
    // Times add up from the rise: the old amount at 0.95 s, part way at 2.45 s, and the new one by
    // 4.05 s, after a second's hold and three of counting.
    Run(0.95);
    EXPECT_EQ(Shown(machine->hud.moneyLabel), "1,000,000");
    Run(1.5);
    const double shown = Format::ParseDouble(Shown(machine->hud.moneyLabel));
    EXPECT_GT(shown, 1000000);
    EXPECT_LT(shown, 1300000);
    Run(1.6);
    EXPECT_EQ(Shown(machine->hud.moneyLabel), "1,300,000");
    EXPECT_FALSE(Received(machine->hud.animIAP.Get(), "Open"));
}

TEST_F(BalanceAndBetTest, ANegativeBalanceIsZeroAndLowBalancesOpenTheStorePrompt) {
    const struct {
        Coins set, money;
        bool prompt;
    } cases[] = {
        {-5_coins, 0_coins, true}, {45000_coins, 45000_coins, true}, {45001_coins, 45001_coins, false}};
    for (const auto& c : cases) {
        // The high balance makes each case a fall, and clearing the triggers afterwards leaves
        // "Open" to the SetMoney under test. No Run follows, so the label has to be right in the
        // same frame.
        machine->SetMoney(1e9_coins);
        machine->hud.animIAP->GetComponent<Animator>()->ClearTriggers();
        machine->SetMoney(c.set);
        EXPECT_EQ(machine->Money(), c.money) << c.set.ToString();
        EXPECT_EQ(Shown(machine->hud.moneyLabel), Format::Grouped(c.money))
            << c.set.ToString();  // a fall shows at once
        EXPECT_EQ(Prefs::GetString("mm", ""), c.money.ToString());
        EXPECT_EQ(Received(machine->hud.animIAP.Get(), "Open"), c.prompt) << c.set.ToString();
    }
}

TEST_F(BalanceAndBetTest, LineAndBetControlsWithTheLevelMultiplier) {
    Experience* level = Experience::Instance;
    ASSERT_NE(level, nullptr);
    level->vLevel = 25;
    machine->betIndex = 2;
    machine->Bets().PlusBet();
    EXPECT_EQ(machine->betIndex, 3);
    EXPECT_EQ(machine->bet, 100000_coins);
    EXPECT_EQ(machine->totalBet, 900000_coins);
    EXPECT_EQ(Shown(machine->hud.lineBetLabel), "100,000");
    EXPECT_EQ(Shown(machine->hud.betLabel), "900,000");
    level->vLevel = 30;  // a level-up changes nothing until the bet or the lines change
    EXPECT_EQ(machine->bet, 100000_coins);
    // Three steps lead from index 3 to 0, where level 30 now counts: 5,000 x 5 = 25,000 a line,
    // 225,000 on 9 lines.
    machine->Bets().MinusBet();
    machine->Bets().MinusBet();
    machine->Bets().MinusBet();
    EXPECT_EQ(machine->bet, 25000_coins);
    EXPECT_EQ(machine->totalBet, 225000_coins);
    machine->Bets().MinusBet();
    EXPECT_EQ(machine->betIndex, 7);
    machine->Bets().PlusLine();
    EXPECT_EQ(machine->lanes, 1);
    EXPECT_EQ(Shown(machine->hud.lineLabel), "1");
    machine->Bets().MinusLine();
    EXPECT_EQ(machine->lanes, 9);
}

TEST_F(BalanceAndBetTest, ControlsAreLockedDuringFreeSpinsExceptTheLineFit) {
    machine->totalFreeSpins = 2;
    // Unlocked, these two calls would wrap to 1 line and bet index 7.
    machine->Bets().PlusLine();
    machine->Bets().MinusBet();
    EXPECT_EQ(machine->lanes, 9);
    EXPECT_EQ(machine->betIndex, 0);
    machine->SetMoney(30000_coins);
    machine->Bets().AutoLine();
    EXPECT_EQ(machine->lanes, 6);
    EXPECT_EQ(machine->totalBet, 30000_coins);
}

TEST_F(BalanceAndBetTest, PlusBetFallsBackToTheFirstLevelWhenUnaffordable) {
    machine->betIndex = 4;
    // Writing betIndex alone does not refresh the bet; SetBet works out the total for index 4,
    // which 100,000 coins then cannot cover.
    machine->Bets().SetBet(false);
    machine->SetMoney(100000_coins);
    machine->Bets().PlusBet();
    EXPECT_EQ(machine->betIndex, 0);
}

TEST_F(BalanceAndBetTest, LevelDisplayComesFromTheExperienceSeam) {
    // Level 3, filled by the spin's gain to 13 of 50.
    Experience* level = Experience::Instance;
    ASSERT_NE(level, nullptr);
    level->vLevel = 3;
    level->vExpLeft = 50;
    // Starts at -8,987 so that the gain of 9,000 ends at 13, inside the 50 of this level; a start
    // at 0 would overrun it.
    level->vCurrExp = 13 - 2 * 4500;
    const int64_t before = level->AllExp();
    std::vector<std::string> requests;
    machine->rankingRequest = [&](const std::string& type) { requests.push_back(type); };
    machine->timeCounter = 10;  // the booster doubles a spin's experience
    machine->Spin();
    const int64_t gained = level->AllExp() - before;
    EXPECT_EQ(gained, 2 * 4500);  // a tenth of the 45,000 bet, doubled
    EXPECT_EQ(Shown(machine->hud.LevelName), "3");
    EXPECT_EQ(Shown(machine->hud.LevelProcess), "13/50");
    EXPECT_FLOAT_EQ(machine->hud.processLevel->fillAmount, 13.0f / 50.0f);
    EXPECT_EQ(requests, std::vector<std::string>{"update"});
}

TEST_F(BalanceAndBetTest, FreeCoinsOnlyOnAMobileDevice) {
    // Without a provider for the desktop (the scene's store attaches the sandbox's videos).
    VideoCoins* video = machine->GetObject()->GetComponent<VideoCoins>();
    ASSERT_NE(video, nullptr);
    video->onDesktop = false;
    std::function<void(bool)> answer;
    video->showRewardedVideo = [&](std::function<void(bool)> result) { answer = std::move(result); };
    const Coins before = machine->Money();
    video->GetFreeCoin();
    EXPECT_FALSE(answer);
    Device::SetPhone(true);
    video->GetFreeCoin();
    // Reset before an ASSERT can leave the test, or the phone setting would carry over into later
    // tests.
    Device::SetPhone(false);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(Received(video->loadingADS.Get(), "Show"));
    answer(true);
    EXPECT_TRUE(Received(video->loadingADS.Get(), "Hide"));
    // The panel hides with the answer, but the coins come about half a second later: not at 0.45
    // s, paid by 0.55 s.
    Run(0.45);
    EXPECT_EQ(machine->Money(), before);
    Run(0.1);
    EXPECT_EQ(machine->Money(), before + Coins::Whole(Catalogue::kVideoCoins));
}

}  // namespace
}  // namespace nl::test
