/*
 * Exercises exact decimal amounts: text becomes a value with up to 20 digits before the point and
 * 18 after it, and is printed back in one plain form. Parsing and checked addition give an empty
 * result when the amount does not fit, so the tests either check for that or dereference where
 * success is expected. Long sums are then compared with double arithmetic and with the same total
 * reached another way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Coins.h"

namespace nl {
namespace {

TEST(CoinsTest, ReadsAndPrintsExactDecimals) {
    // Each pair is the input and its printed form: exponents are written out, while trailing
    // zeros, a bare point and the sign of zero are dropped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"-0", "0"},
        {"10", "10"},
        {"1000010.", "1000010"},
        {"4500.00006705523", "4500.00006705523"},
        {"0.100000001490116", "0.100000001490116"},
        {"-12.50", "-12.5"},
        {"1E+3", "1000"},
        {"1.5e-3", "0.0015"},
        {"1e-18", "0.000000000000000001"},
        {".5", "0.5"},
        {"99999999999999999999.999999999999999999", "99999999999999999999.999999999999999999"},
        {"9008000000001000000", "9008000000001000000"},
        {"0.000000000000000001000", "0.000000000000000001"},
        // around the 64-bit and 10^19 edges of the whole part
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616.5", "18446744073709551616.5"},
        {"10000000000000000000", "10000000000000000000"},
        {"-10000000000000000001.000000000000000001", "-10000000000000000001.000000000000000001"},
        {"9999999999999999999", "9999999999999999999"},
    };
    for (const auto& [text, printed] : cases) {
        std::optional<Coins> coins = Coins::Parse(text);
        ASSERT_TRUE(coins) << text;
        EXPECT_EQ(coins->ToString(), printed) << text;
    }
    // A nonzero 19th decimal is refused rather than rounded, so 1e-19 fails although extra zeros
    // after the 18th place parse. 1e20 fails because it needs 21 whole digits.
    for (const char* bad : {"", "-", ".", "1e", "1e+", "abc", "1,5", " 1", "1 ", "0x10", "inf", "nan",
                            "1e-19", "0.0000000000000000001", "100000000000000000000", "1e20", "1e99999"}) {
        EXPECT_FALSE(Coins::Parse(bad)) << bad;
    }
}

TEST(CoinsTest, ToTheNearestDouble) {
    EXPECT_EQ(Coins::Whole(45'000).ToDouble(), 45000.0);
    EXPECT_EQ(Coins::Whole(-7).ToDouble(), -7.0);
    // Doubles are 2 apart here, so this value lies halfway between two of them and goes to the
    // even one, 2^53.
    EXPECT_EQ(Coins::Parse("9007199254740993")->ToDouble(), 9007199254740992.0);  // 2^53 + 1
    EXPECT_EQ(Coins::Parse("4500.00006705523")->ToDouble(), 4500.00006705523);
    EXPECT_EQ(Coins::Parse("-0.5")->ToDouble(), -0.5);
}

TEST(CoinsTest, SumsStayExactWhereDoublesDoNot) {
    // 9,008 contributions of 10^12 on a seed of a million, then a hundred of 0.9.
    Coins pool = Coins::Whole(1'000'000);
    double approximate = 1e6;
    for (int i = 0; i < 9008; ++i) {
        pool = *pool.Plus(Coins::Whole(1'000'000'000'000));
        approximate += 1e12;
    }
    const Coins before = pool;
    const double approximateBefore = approximate;
    for (int i = 0; i < 100; ++i) {
        pool = *pool.Plus(*Coins::Parse("0.9"));
        approximate += 0.9;
    }
    EXPECT_EQ(pool.ToString(), "9008000001000090");
    EXPECT_EQ(*before.Plus(Coins::Whole(90)), pool);
    // The double total is above 2^53, where neighbours are 2 apart: adding 0.9 is less than half a
    // step and rounds straight back, a hundred times over.
    EXPECT_NE(approximate - approximateBefore, 90.0) << "doubles lose some of it";

    // The largest whole part plus one needs a 21st digit, so the sum comes back empty.
    EXPECT_FALSE(Coins::Parse("99999999999999999999")->Plus(Coins::Whole(1)));
    EXPECT_EQ(Coins::FromDouble(5000.00006705523)->ToString(), "5000.00006705523");
    EXPECT_EQ(Coins::FromDouble(1e6)->ToString(), "1000000");
    EXPECT_DOUBLE_EQ(Coins::Parse("4500.00006705523")->ToDouble(), 4500.00006705523);
}

TEST(CoinsTest, ArithmeticOfTheGamesAmountsIsExact) {
    const Coins balance = Coins::Whole(999'999'999'999'999) + *Coins::Parse("0.000000067055225");
    EXPECT_EQ(balance.ToString(), "999999999999999.000000067055225");
    EXPECT_EQ(*Coins::Parse(balance.ToString()), balance);
    EXPECT_EQ(balance.WholeCoins(), 999'999'999'999'999);
    EXPECT_FALSE(balance.IsWhole());
    EXPECT_TRUE(Coins::Whole(5).IsWhole());

    Coins sum;
    const Coins contribution = *Coins::Parse("4500.000067");
    for (int i = 0; i < 1'000'000; ++i) {
        sum += contribution;
    }
    EXPECT_EQ(sum.ToString(), "4500000067");
    EXPECT_EQ(sum, contribution * 1'000'000);
    EXPECT_EQ((Coins::Whole(45'000).MulDiv(10, 100)).ToString(), "4500");
    // The endless 0.333... ends at the 18th decimal.
    EXPECT_EQ(Coins::Whole(1).MulDiv(1, 3).ToString(), "0.333333333333333333");
    EXPECT_EQ((Coins::Whole(3) - Coins::Whole(5)).ToString(), "-2");
    EXPECT_EQ((-Coins::Whole(3)).WholeCoins(), -3);
    EXPECT_TRUE(Coins().IsZero());
}

}  // namespace
}  // namespace nl
