#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Coins.h"

namespace nl {

// Every number text of the game: the grouped amount format, the general decimal text of a double and
// the tolerant parse that reads it back, and the stored date-time of the timed gifts.
// Nothing here depends on the C locale: the decimal point is always "." and the group separator ",".
class Format {
public:
    // 100-nanosecond ticks since 0001-01-01 00:00 UTC.
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    // The last tick of 9999-12-31, the latest instant a stored date-time may hold.
    static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;

    // "#,##0": thousands grouped with ",", no decimals, halves rounded away from zero, "-" for negatives
    // (a value that rounds to zero prints "0", never "-0"). NaN prints "NaN", infinities "Infinity" and
    // "-Infinity". Values beyond the 64-bit range print all integer digits of the double.
    static std::string Grouped(double v);
    static std::string Grouped(int64_t v);
    // Without this an int argument would be ambiguous between the two overloads above.
    static std::string Grouped(int v) { return Grouped(static_cast<int64_t>(v)); }
    // An exact amount, grouped the same way: whole coins, a fraction of half a coin or more
    // rounded away from zero.
    static std::string Grouped(Coins v);

    // "{0:n0}": the same text as Grouped.
    static std::string N0(double v) { return Grouped(v); }

    // The general decimal text: up to 15 significant digits with trailing zeros trimmed, in exponent
    // form ("1E+15", "1.5E-07") when the decimal exponent is 15 or more or below -4. Negative zero
    // prints "0"; NaN and infinities print as in Grouped.
    static std::string General(double v);

    // Tolerant parse: surrounding white space, an optional sign, digits with "," allowed between two
    // digits, an optional "." fraction and an optional exponent. Any other text, and any value outside
    // the finite double range, gives 0.
    static double ParseDouble(std::string_view text);
    // The same rules for integer text only (no fraction, no exponent); out of range gives 0.
    static int64_t ParseInt64(std::string_view text);
    static int ParseInt(std::string_view text);

    // Marks a constant that the game keeps in single precision before it meets doubles
    // (Widen(0.1f) is 0.10000000149011612, not 0.1).
    static constexpr double Widen(float f) { return static_cast<double>(f); }

    // Unix seconds to ticks, to the nearest tick; clamped to [0, kMaxTicks], NaN maps to the Unix epoch.
    static int64_t TicksFromUnixSeconds(double unixSeconds);
    static double UnixSecondsFromTicks(int64_t ticks);

    // The stored form of a local date-time: the decimal text of a signed 64-bit integer whose top bit
    // flags local time and whose low 62 bits hold the UTC instant in ticks, so the text is negative.
    static std::string EncodeLocalDateTime(double unixSecondsUtc);
    // Reads the stored form back (with or without the local flag) as Unix seconds; nothing for empty or
    // unparsable text or an instant past kMaxTicks.
    static std::optional<double> DecodeLocalDateTime(std::string_view text);

    // "hh:mm:ss" of a duration rounded to whole milliseconds and then cut to whole seconds; at least two
    // hour digits, more when needed. Negative and NaN durations print "00:00:00".
    static std::string HoursMinutesSeconds(double seconds);
    // The countdown label text: "hh:mm:ss" below one day; from one day on, the days, a "." and
    // "hh:mm:ss", cut to the first eight characters ("1.02:03:"). Negative and NaN print "00:00:00".
    static std::string CountdownText(double seconds);
};

}  // namespace nl
