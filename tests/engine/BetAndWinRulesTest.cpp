/*
 * Checks the bet and win rules as plain functions of their arguments, with no scene or machine
 * running. The cases sit mostly on the borders where a result changes, so a shifted comparison or
 * a lost wrap shows up here first.
 */
#include <gtest/gtest.h>

#include "CoinsForTests.h"
#include "engine/BetRules.h"
#include "engine/WinRules.h"
#include "model/PayData.h"

namespace nl {
namespace {

// Going down skips the single line: 2 leads to 9, as 1 does. One line is reached by going up from
// 9.
TEST(BetRulesTest, LineControlsWrap) {
    const struct { int lanes, plus, minus; } cases[] = {{9, 1, 8}, {3, 4, 2}, {2, 3, 9}, {1, 2, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(BetRules::NextLines(c.lanes), c.plus) << c.lanes;
        EXPECT_EQ(BetRules::PreviousLines(c.lanes), c.minus) << c.lanes;
    }
}

TEST(BetRulesTest, BetControlsWrapAndResetWhenUnaffordable) {
    EXPECT_EQ(BetRules::PreviousBet(0), 7);
    EXPECT_EQ(BetRules::NextBet(7, 1e12_coins, 0_coins), 0);
    EXPECT_EQ(BetRules::NextBet(3, 1e12_coins, 900000_coins), 4);
    EXPECT_EQ(BetRules::NextBet(5, 100_coins, 900000_coins), 0);
}

// The multiplier is 1 up to level 19, 2 from 20 and 5 from 30, so index 0 gives 5,000, 10,000 and
// 25,000.
TEST(BetRulesTest, LevelMultiplierOfTheLineBet) {
    const struct {
        int level, index;
        int64_t bet;
    } cases[] = {{1, 0, 5000},   {19, 7, 10000000}, {20, 0, 10000},   {25, 3, 100000},
                 {29, 1, 20000}, {30, 0, 25000},    {80, 7, 50000000}};
    for (const auto& c : cases) {
        EXPECT_EQ(BetRules::LineBet(c.index, c.level), Coins::Whole(c.bet)) << "level " << c.level;
    }
}

TEST(BetRulesTest, FitsToAShortBalance) {
    EXPECT_EQ(BetRules::FitBet(100000_coins, 9), 1);  // 20,000 x 9 > 100,000
    // With no money the answer is still index 0, not nullopt, which is kept for a balance that
    // needs no lower bet.
    EXPECT_EQ(BetRules::FitBet(0_coins, 9), 0);
    EXPECT_EQ(BetRules::FitBet(1e12_coins, 9), std::nullopt);  // even the top level fits
    // Whole base bets of 5,000 are counted and the rest dropped: 7,000 gives 1, and 100,000 would
    // give 20 but is capped at 9.
    EXPECT_EQ(BetRules::FitLines(30000_coins, 0), 6);
    EXPECT_EQ(BetRules::FitLines(4999_coins, 0), 0);
    EXPECT_EQ(BetRules::FitLines(7000_coins, 0), 1);
    // at level 30 the unaffordable total can leave room for more base bets than there are lines
    EXPECT_EQ(BetRules::FitLines(100000_coins, 0), 9);
}

TEST(BetRulesTest, LowBalanceAtTheLeastTotalBet) {
    EXPECT_TRUE(BetRules::IsLowBalance(45000_coins));
    EXPECT_TRUE(BetRules::IsLowBalance(0_coins));
    EXPECT_FALSE(BetRules::IsLowBalance(45001_coins));
}

// The threshold of 100,000,000 is itself enough, while a win equal to the total bet is not.
TEST(WinRulesTest, BigWinNeedsALineWinAboveTheBetAndTheThreshold) {
    EXPECT_TRUE(WinRules::IsBigWin(10, false, 1e8_coins, 1e7_coins));
    EXPECT_FALSE(WinRules::IsBigWin(10, false, 1e8_coins, 1e8_coins));  // no more than the total bet
    EXPECT_FALSE(WinRules::IsBigWin(10, false, 99999999_coins, 1_coins));
    EXPECT_FALSE(WinRules::IsBigWin(10, true, 1e9_coins, 1_coins));
    EXPECT_FALSE(WinRules::IsBigWin(0, false, 1e9_coins, 1_coins));
    EXPECT_EQ(WinRules::Mode(true, false, 10), WinRules::Presentation::FreeSpinTotal);
    EXPECT_EQ(WinRules::Mode(false, true, 0), WinRules::Presentation::BigWin);
    EXPECT_EQ(WinRules::Mode(false, true, 1), WinRules::Presentation::None);
}

TEST(WinRulesTest, SoundTiersAndHandBackDelay) {
    EXPECT_EQ(WinRules::SoundTier(499999999_coins), 0);
    EXPECT_EQ(WinRules::SoundTier(5e8_coins), 1);
    EXPECT_EQ(WinRules::SoundTier(1e9_coins), 1);
    EXPECT_EQ(WinRules::SoundTier(1e9_coins + 1_coins), 2);
    // A zero amount means no delay even with both flags set; otherwise it is 1 with neither flag
    // and 11 with both.
    EXPECT_EQ(WinRules::HandBackDelay(true, true, 0_coins), 0);
    EXPECT_EQ(WinRules::HandBackDelay(false, false, 45000_coins), 1);
    EXPECT_EQ(WinRules::HandBackDelay(true, true, 5_coins), 11);
}

}  // namespace
}  // namespace nl
