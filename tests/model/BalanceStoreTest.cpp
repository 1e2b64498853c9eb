// The persisted balance through its one store: exact text written and read back, the texts of
// earlier versions, a text that is no amount kept aside, and the jackpot contribution summed
// exactly.
#include <gtest/gtest.h>

#include "CoinsForTests.h"
#include "content/BundleFixture.h"
#include "model/BalanceStore.h"
#include "model/JackpotService.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

class BalanceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Prefs::Open(dir_ / "prefs.sqlite3")); }
    void TearDown() override { Prefs::Close(); }
    void Reopen() {
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir_ / "prefs.sqlite3"));
    }

    test::TempDir dir_;
};

TEST_F(BalanceStoreTest, ANewPlayerHasTenMillion) {
    EXPECT_EQ(BalanceStore::Stored(), 10'000'000_coins);
    EXPECT_EQ(BalanceStore::Text(), "0");  // what the game server is told before any balance
}

TEST_F(BalanceStoreTest, TheLargestBalanceWithAJackpotFractionComesBackExactly) {
    // 999,999,999,999,999 coins and the pool of one contribution: 17 significant digits before
    // the point alone, beyond what a double or a 15-digit text holds.
    const Coins balance = 999'999'999'999'999_coins + Coins::Parse("4500.00006705523").value();
    BalanceStore::Store(balance);
    EXPECT_EQ(Prefs::GetString("mm"), "1000000000004499.00006705523");
    Reopen();
    EXPECT_EQ(BalanceStore::Stored(), balance);
    const BalanceStore::Reading read = BalanceStore::Load();
    EXPECT_FALSE(read.setAside);
}

TEST_F(BalanceStoreTest, TextsOfEarlierVersionsStillRead) {
    const struct {
        const char* text;
        const char* exact;
    } cases[] = {
        {"1E+15", "1000000000000000"},
        {"999999999999999", "999999999999999"},
        {"10000000", "10000000"},
        {"12345.5", "12345.5"},
        {"4500.00006705523", "4500.00006705523"},
        {"1.23456789012345E+17", "123456789012345000"},
    };
    for (const auto& c : cases) {
        Prefs::SetString("mm", c.text);
        const BalanceStore::Reading read = BalanceStore::Load();
        EXPECT_EQ(read.balance.ToString(), c.exact) << c.text;
        EXPECT_FALSE(read.setAside) << c.text;
    }
}

TEST_F(BalanceStoreTest, ATextThatIsNoAmountIsKeptAsideNeverTakenAsZeroInSilence) {
    for (const char* text : {"NaN", "abc", "", "inf", "-Infinity", "-5", "1e300", "12abc"}) {
        Prefs::DeleteAll();
        Prefs::SetString("mm", text);
        const BalanceStore::Reading read = BalanceStore::Load();
        EXPECT_TRUE(read.setAside) << text;
        EXPECT_EQ(read.balance, 0_coins) << text;
        EXPECT_EQ(Prefs::GetString(BalanceStore::kUnreadableKey, "<none>"), text);
        // Once kept aside the balance reads (0) without reporting it again.
        EXPECT_FALSE(BalanceStore::Load().setAside) << text;
    }
}

TEST_F(BalanceStoreTest, AMillionContributionsSumExactly) {
    const Coins one = JackpotService::Contribution(45'000_coins);
    EXPECT_EQ(one.ToString(), "4500.00006705523");  // as the game has always sent it
    Coins pool;
    double drifting = 0;  // the sum as doubles, for contrast
    for (int i = 0; i < 1'000'000; ++i) {
        pool += one;
        drifting += one.ToDouble();
    }
    EXPECT_EQ(pool.ToString(), "4500000067.05523");
    EXPECT_EQ(pool, one * 1'000'000);
    EXPECT_NE(Coins::FromDouble(drifting), pool);  // what a double sum would have kept
}

TEST_F(BalanceStoreTest, APoolReplyIsAnAmountAboveZeroOrNothing) {
    EXPECT_EQ(JackpotService::ReadPool(" 1500.25\n").ToString(), "1500.25");
    for (const char* text : {"abc", "", "-5", "Infinity", "1e300", "12abc"}) {
        EXPECT_TRUE(JackpotService::ReadPool(text).IsZero()) << text;
    }
}

}  // namespace
}  // namespace nl
