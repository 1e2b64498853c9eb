/*
 * Checks how numbers, tick counts and durations become text and are read back, mostly through
 * tables of inputs and expected results. Round trips and a comparison with printf cover values
 * that the tables don't list. The calls under test need no setup and no order; the state the tests
 * share is the C library's numeric locale, which two of them set.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/base/Format.h"
#include "platform/base/Random.h"

namespace nl {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Serves the tables of both Grouped and General, despite its name.
struct GroupedCase {
    double value;
    const char* text;
};

// Rounding comes before grouping and before the sign: 999.6 becomes 1000 and so gains a comma,
// while -0.4 becomes 0 and loses its minus. N0 must give the same text as Grouped throughout.
TEST(FormatTest, GroupedRoundsHalvesAwayFromZeroAndGroupsThousands) {
    const GroupedCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.4, "0"},
        {-0.4, "0"},
        {0.5, "1"},
        {-0.5, "-1"},
        {2.5, "3"},
        {-2.5, "-3"},
        {999.0, "999"},
        {999.6, "1,000"},
        {1000.0, "1,000"},
        {-1234.5, "-1,235"},
        {1234567.5, "1,234,568"},
        {10000000.0, "10,000,000"},
        {123456789012.0, "123,456,789,012"},
        {9007199254740993.0, "9,007,199,254,740,992"},  // the nearest double is 2^53
        {1e20, "100,000,000,000,000,000,000"},
        {-1e20, "-100,000,000,000,000,000,000"},
        {std::ldexp(1.0, 70), "1,180,591,620,717,411,303,424"},  // exact digits, not 17 and zeros
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::Grouped(c.value), c.text) << "value " << c.value;
        EXPECT_EQ(Format::N0(c.value), c.text) << "value " << c.value;
    }
    // The largest double has 309 integer digits, and a comma before each group of three after the
    // first adds (309 - 1) / 3 = 102.
    EXPECT_EQ(Format::Grouped(std::numeric_limits<double>::max()).size(), 309u + 102u);
}

TEST(FormatTest, GroupedIntegers) {
    // The smallest value has no positive counterpart in int64_t, so plain negation before
    // extracting digits would overflow.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-999, "-999"},
        {1000, "1,000"},
        {-100000, "-100,000"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Format::Grouped(value), text);
    }
    // A plain int argument must compile without being ambiguous between the double and 64-bit
    // forms.
    EXPECT_EQ(Format::Grouped(250000), "250,000");
}

TEST(FormatTest, GeneralText) {
    // General keeps at most 15 significant digits and drops trailing zeros. The exponent form
    // starts at 1E+15 and below 0.0001, with at least two exponent digits. Widened floats show
    // their binary error: 0.1f gives 0.100000001490116.
    const GroupedCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {10000000.0, "10000000"},
        {Format::Widen(0.1f), "0.100000001490116"},
        {Format::Widen(1.15f), "1.14999997615814"},
        {4500.000067055225, "4500.00006705523"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {-1.5e-7, "-1.5E-07"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.9, "1E+15"},  // rounding to 15 digits carries into the exponent
        {1e15, "1E+15"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {1e100, "1E+100"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-kInf, "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format::General(c.value), c.text);
    }
}

// "%.15G" in the C locale is the reference for every finite non-zero value.
TEST(FormatTest, GeneralMatchesFifteenDigitPrintfOverManyMagnitudes) {
    // snprintf takes its decimal point from this locale, so the reference text would change under
    // another one.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    SeededRandom rng(2024);
    for (int i = 0; i < 20000; ++i) {
        // Two 32-bit draws fill all 64 bits of a double, exponent included, which spreads the
        // values over very large and very small magnitudes.
        const uint64_t bits = (static_cast<uint64_t>(rng.NextUInt32()) << 32) | rng.NextUInt32();
        double v = 0;
        std::memcpy(&v, &bits, sizeof(v));
        // These texts differ from printf by design: General writes "Infinity" and "NaN", and gives
        // "0" for negative zero. The table above covers them.
        if (!std::isfinite(v) || v == 0) {
            continue;
        }
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%.15G", v);
        ASSERT_EQ(Format::General(v), expected) << "bits " << bits;
    }
}

TEST(FormatTest, ParseDoubleTolerantSyntax) {
    // The whole text has to be a number, apart from white space around it, or the result is 0;
    // "12abc" does not yield 12. A caller therefore can't tell a failure from a real zero. Commas
    // are accepted between digits but not at either end or doubled.
    const std::pair<const char*, double> cases[] = {
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"12abc", 0},
        {"1.2.3", 0},
        {"-", 0},
        {".", 0},
        {"1e", 0},
        {"1e+", 0},
        {"e5", 0},
        {",1", 0},
        {"1,", 0},
        {"1,,2", 0},
        {"1 2", 0},
        {"0x10", 0},
        {"inf", 0},
        {"NaN", 0},
        {"Infinity", 0},
        {"1e400", 0},  // beyond the double range
        {"12.5", 12.5},
        {" 7 ", 7},
        {"\t-7\n", -7},
        {"+3", 3},
        {".5", 0.5},
        {"5.", 5},
        {"1E+15", 1e15},
        {"1.5e-7", 1.5e-7},
        {"1,234", 1234},
        {"-1,234,567.25", -1234567.25},
        {"10000000", 10000000},
        {"0.100000001490116", 0.100000001490116},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Format::ParseDouble(text), value) << "text \"" << text << "\"";
    }
    // Widen keeps the float's exact value and does not round to the shorter decimal 0.1.
    EXPECT_EQ(Format::Widen(0.1f), 0.10000000149011612);
}

TEST(FormatTest, GeneralReadsBack) {
    // Values with at most 15 significant digits come back exactly.
    const double exact[] = {0, 10000000, -2.5, 1234567.25, 1e15, 1.5e-7, 0.1, 123456789012345.0, 1e-300};
    for (double v : exact) {
        EXPECT_EQ(Format::ParseDouble(Format::General(v)), v) << Format::General(v);
    }
    // Others come back within the 15th digit.
    const double rounded[] = {Format::Widen(0.1f), 4500.000067055225, 123456789012345678.0, 1.0 / 3};
    for (double v : rounded) {
        // Rounding to 15 digits shifts a value by at most 5e-15 of its size, so a relative limit
        // of 1e-14 leaves room for that and little more.
        EXPECT_NEAR(Format::ParseDouble(Format::General(v)), v, std::fabs(v) * 1e-14) << Format::General(v);
    }
}

TEST(FormatTest, ParseIntegers) {
    // Fractions and exponents are refused even when the value is whole, as in "1E+3". One past the
    // largest int64_t gives 0 and is not clamped to the limit.
    const std::pair<const char*, int64_t> cases[] = {
        {"", 0},
        {"x", 0},
        {"12.5", 0},
        {"1E+3", 0},
        {" 42 ", 42},
        {"-17", -17},
        {"+5", 5},
        {"1,234,567", 1234567},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(Format::ParseInt64(text), value) << "text \"" << text << "\"";
    }
    // The same rule at the 32-bit limits. The minimum is written as -2147483647 - 1 because
    // 2147483648 does not fit in an int literal.
    const std::pair<const char*, int> intCases[] = {
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", 0}, {"-2147483649", 0}};
    for (const auto& [text, value] : intCases) {
        EXPECT_EQ(Format::ParseInt(text), value) << "text \"" << text << "\"";
    }
}

// The C library's number functions follow LC_NUMERIC; these texts must not.
TEST(FormatTest, TextsIgnoreTheCLocale) {
    // Systems spell the same locale differently, so several names are tried until one is
    // installed.
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    bool switched = false;
    for (const char* name : commaLocales) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    EXPECT_EQ(Format::General(-2.5), "-2.5");
    EXPECT_EQ(Format::General(1.5e-7), "1.5E-07");
    EXPECT_EQ(Format::Grouped(1234567.5), "1,234,568");
    EXPECT_EQ(Format::ParseDouble("12.5"), 12.5);
    EXPECT_EQ(Format::ParseDouble("1,234"), 1234);
    // Restores the locale for the tests that follow. The checks above use EXPECT, which carries on
    // after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A tick is 100 ns, ten million to the second, counted from the start of year 1. Half a second
// before the Unix epoch is therefore 5,000,000 ticks less. Instants out of range are clamped to 0
// or kMaxTicks, and NaN maps to the epoch.
TEST(FormatTest, TicksOfKnownInstants) {
    EXPECT_EQ(Format::TicksFromUnixSeconds(0), 621355968000000000);
    EXPECT_EQ(Format::UnixSecondsFromTicks(621355968000000000), 0.0);
    // 2024-02-29 12:00:00.25 UTC.
    EXPECT_EQ(Format::TicksFromUnixSeconds(1709208000.25), 638448048002500000);
    EXPECT_EQ(Format::TicksFromUnixSeconds(-0.5), 621355967995000000);
    EXPECT_EQ(Format::UnixSecondsFromTicks(621355967995000000), -0.5);
    EXPECT_EQ(Format::TicksFromUnixSeconds(-1e20), 0);
    EXPECT_EQ(Format::TicksFromUnixSeconds(1e20), Format::kMaxTicks);
    EXPECT_EQ(Format::TicksFromUnixSeconds(std::numeric_limits<double>::quiet_NaN()),
              Format::kUnixEpochTicks);
}

// Setting the top bit of a signed 64-bit number subtracts 2^63: 621355968000000000 -
// 9223372036854775808 = -8602016068854775808. This is why encoded texts begin with a minus sign.
TEST(FormatTest, LocalDateTimeEncodesTheFlagAndReadsBack) {
    // The Unix epoch with the top bit set, as a signed number.
    EXPECT_EQ(Format::EncodeLocalDateTime(0), "-8602016068854775808");
    EXPECT_EQ(Format::DecodeLocalDateTime("-8602016068854775808"), 0.0);
    // Without the flag the text holds plain ticks.
    EXPECT_EQ(Format::DecodeLocalDateTime("621355968000000000"), 0.0);

    const double instants[] = {1709208000.0, 1709208000.25, 1.0, 253402300799.0};
    for (double t : instants) {
        const std::string text = Format::EncodeLocalDateTime(t);
        EXPECT_EQ(text.front(), '-') << text;
        const auto back = Format::DecodeLocalDateTime(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_NEAR(*back, t, 1e-6) << text;
        // Encoding the decoded instant must give the identical text, so repeated saving and
        // loading does not drift.
        EXPECT_EQ(Format::EncodeLocalDateTime(*back), text);
    }

    // Unreadable text gives an empty optional and not 0, since 0 is itself a valid instant. The
    // last entry, with its flag removed, is 3155378976000000000 ticks, the first instant of year
    // 10000.
    const char* unreadable[] = {"", "   ", "abc", "12.5", "1E+5", "99999999999999999999",
                                // a flag with ticks past the end of year 9999
                                "-6067993060854775808"};
    for (const char* text : unreadable) {
        EXPECT_FALSE(Format::DecodeLocalDateTime(text).has_value()) << "text \"" << text << "\"";
    }
}

TEST(FormatTest, DurationTexts) {
    // HoursMinutesSeconds lets the hours grow past 24. CountdownText changes to days from 86400 s
    // on and keeps the first 8 characters: 93784 s is "1.02:03:04", cut to "1.02:03:". Negative
    // and NaN durations count as zero in both.
    const std::tuple<double, const char*, const char*> cases[] = {
        {0, "00:00:00", "00:00:00"},
        {-5, "00:00:00", "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00", "00:00:00"},
        {0.4, "00:00:00", "00:00:00"},
        {59.4, "00:00:59", "00:00:59"},
        {59.9996, "00:01:00", "00:01:00"},  // rounded to milliseconds before the seconds are cut
        {10800, "03:00:00", "03:00:00"},
        {17999.5, "04:59:59", "04:59:59"},
        {86399, "23:59:59", "23:59:59"},
        {86400, "24:00:00", "1.00:00:"},
        {93784, "26:03:04", "1.02:03:"},
        {360000, "100:00:00", "4.04:00:"},
        {1e12, "277777777:46:40", "11574074"},
    };
    for (const auto& [seconds, hms, countdown] : cases) {
        EXPECT_EQ(Format::HoursMinutesSeconds(seconds), hms) << seconds;
        EXPECT_EQ(Format::CountdownText(seconds), countdown) << seconds;
    }
}

}  // namespace
}  // namespace nl
