/*
 * Turns numbers, coin amounts and durations into display text, reads numbers back from text, and
 * stores instants as flagged tick counts in decimal. Reading follows one path: Normalise checks
 * the syntax and rewrites it, std::from_chars converts, and the TryParse functions give nothing on
 * failure. The public Parse functions turn that failure into 0, while DecodeLocalDateTime passes
 * it on. Nothing here keeps state between calls, and the digits come from to_chars and from_chars,
 * which ignore the locale.
 */
#include "platform/base/Format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace nl {

namespace {

// The stored date-time: the top bit flags local time, the low 62 bits hold the ticks.
constexpr uint64_t kLocalFlag = uint64_t{1} << 63;
constexpr uint64_t kTicksMask = (uint64_t{1} << 62) - 1;

// For values that are not finite only. NaN has to be tested first: it compares false with 0 and
// would otherwise read "Infinity".
std::string NonFiniteText(double v) {
    if (std::isnan(v)) {
        return "NaN";
    }
    return v < 0 ? "-Infinity" : "Infinity";
}

// Inserts "," every three digits from the right of a plain digit string.
std::string GroupDigits(std::string_view digits, bool negative) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) {
        out.push_back('-');
    }
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever a multiple of three digits is left: with "1234567" that is
        // before i = 1 and i = 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

// Space and the range from tab to carriage return, which also holds line feed, vertical tab and
// form feed.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns a view into the caller's characters, not a copy; text of spaces alone becomes empty.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Copies a run of digits at text[pos] into out, dropping "," that stand between two digits.
// Returns the number of digits copied; pos ends after the run.
size_t TakeGroupedDigits(std::string_view text, size_t& pos, std::string& out) {
    // Group lengths are not checked, so "1,2" reads as 12. A leading, doubled or trailing comma
    // ends the run, and Normalise then refuses the text because something is left over.
    size_t count = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (IsDigit(c)) {
            out.push_back(c);
            ++count;
            ++pos;
        } else if (c == ',' && count > 0 && pos + 1 < text.size() && IsDigit(text[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    return count;
}

// Used for the fraction and the exponent, where no comma is allowed: "1.5,0" stops at the comma
// and is refused.
size_t TakeDigits(std::string_view text, size_t& pos, std::string& out) {
    size_t count = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        out.push_back(text[pos]);
        ++count;
        ++pos;
    }
    return count;
}

// Checks the tolerant number syntax and rewrites it into the plain form std::from_chars reads
// ("-1234.5e7"): from_chars takes no "+" and no group separators, and it would accept "inf" and "nan",
// which this syntax does not.
std::optional<std::string> Normalise(std::string_view text, bool integerOnly) {
    text = Trim(text);
    std::string out;
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-') {
            out.push_back('-');
        }
        ++pos;
    }
    // Counts the digits on both sides of the point, so "5." and ".5" pass while a lone "." does
    // not.
    size_t digits = TakeGroupedDigits(text, pos, out);
    if (!integerOnly) {
        if (pos < text.size() && text[pos] == '.') {
            out.push_back('.');
            ++pos;
            digits += TakeDigits(text, pos, out);
        }
        if (digits > 0 && pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            out.push_back('e');
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
                out.push_back(text[pos]);
                ++pos;
            }
            // An "e" must be followed by a digit: "1e" and "1e+" are refused as a whole, not read
            // as 1.
            if (TakeDigits(text, pos, out) == 0) {
                return std::nullopt;
            }
        }
    }
    // Everything must have been used up: "12abc", "1 2" and, for integers, "5.0" leave characters
    // behind.
    if (digits == 0 || pos != text.size()) {
        return std::nullopt;
    }
    return out;
}

std::optional<double> TryParseDouble(std::string_view text) {
    const auto plain = Normalise(text, false);
    if (!plain) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = plain->data() + plain->size();
    const auto [ptr, ec] = std::from_chars(plain->data(), end, value, std::chars_format::general);
    // A value too large for a double, such as "1e999", is refused here and does not become
    // infinity.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> TryParseInt64(std::string_view text) {
    const auto plain = Normalise(text, true);
    if (!plain) {
        return std::nullopt;
    }
    int64_t value = 0;
    const char* end = plain->data() + plain->size();
    const auto [ptr, ec] = std::from_chars(plain->data(), end, value);
    // Out of range gives nothing, without clamping: "9223372036854775807" is read, one more is
    // refused.
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string IntegerText(int64_t v) {
    // The longest text, that of the lowest int64_t, has 20 characters.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, res.ptr);
}

// Whole seconds of a duration rounded to milliseconds; negative and NaN give 0.
int64_t WholeSeconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    // Far beyond any real countdown, and keeps the millisecond count inside 64 bits.
    constexpr double kCap = 1e15;
    // Rounding to milliseconds first keeps a value just under a second from losing it: 59.9996
    // gives 60000 ms and 60 seconds, while 59.9994 gives 59999 ms and 59.
    const int64_t ms = std::llround(std::min(seconds, kCap) * 1000.0);
    return ms / 1000;
}

// The value must be from 0 to 99, since each half becomes one character; the callers pass
// remainders of 60.
void AppendTwoDigits(std::string& out, int64_t v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

// Hours are padded to two digits but may grow wider: 100 hours reads "100:00:00".
std::string ClockText(int64_t hours, int64_t minutes, int64_t seconds) {
    std::string out = hours < 10 ? "0" + IntegerText(hours) : IntegerText(hours);
    out.push_back(':');
    AppendTwoDigits(out, minutes);
    out.push_back(':');
    AppendTwoDigits(out, seconds);
    return out;
}

}  // namespace

std::string Format::Grouped(double v) {
    if (!std::isfinite(v)) {
        return NonFiniteText(v);
    }
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    double rounded = std::round(v);
    // Also catches the negative zero that -0.4 rounds to, which would print as "-0".
    if (rounded == 0) {
        return "0";
    }
    // Fixed notation with no decimals prints the exact integer value of the double, however large.
    // 309 digits hold the largest double.
    char buf[320];
    const bool negative = rounded < 0;
    const auto res = std::to_chars(buf, buf + sizeof(buf), std::fabs(rounded), std::chars_format::fixed, 0);
    return GroupDigits(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), negative);
}

std::string Format::Grouped(int64_t v) {
    // The magnitude as unsigned, so the most negative value has a magnitude too.
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), magnitude);
    return GroupDigits(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), v < 0);
}

// Rounds on the exact decimal text, so large amounts do not pass through a double. The first
// decimal decides alone, and halves go away from zero as in the double overload.
std::string Format::Grouped(Coins v) {
    const std::string exact = v.ToString();
    const size_t point = exact.find('.');
    const bool negative = !exact.empty() && exact.front() == '-';
    std::string whole = exact.substr(
        negative ? 1 : 0, point == std::string::npos ? std::string::npos : point - (negative ? 1 : 0));
    if (point != std::string::npos && point + 1 < exact.size() && exact[point + 1] >= '5') {
        // Round the whole digits up by one.
        size_t i = whole.size();
        // Carries through the nines: "999.5" turns "999" into "000", i reaches 0 and a "1" goes in
        // front, giving "1,000". With "129.5" the carry stops at the 2 and gives "130".
        while (i > 0 && whole[i - 1] == '9') {
            whole[--i] = '0';
        }
        if (i == 0) {
            whole.insert(whole.begin(), '1');
        } else {
            ++whole[i - 1];
        }
    }
    // An amount such as -0.4 rounds to zero and must not keep its sign.
    return GroupDigits(whole, negative && whole != "0");
}

// Writes up to 15 significant digits without trailing zeros, so 0.1 + 0.2 reads "0.3". The digits
// and the exponent are taken from the scientific form and laid out again below.
std::string Format::General(double v) {
    if (!std::isfinite(v)) {
        return NonFiniteText(v);
    }
    if (v == 0) {
        return "0";
    }
    // Scientific with 14 decimals is the correctly rounded 15-digit form "d.dddddddddddddde+XX"; its
    // exponent already accounts for rounding up (999999999999999.9 gives 1e+15).
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const size_t ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (IsDigit(c)) {
            digits.push_back(c);
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    int exponent = 0;
    std::string_view expText = sci.substr(ePos + 1);
    // from_chars accepts a leading "-" but not a "+".
    if (expText.front() == '+') {
        expText.remove_prefix(1);
    }
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    std::string out = negative ? "-" : "";
    // Plain notation covers exponents -4 to 14: 0.0001 is written out, 0.00001 becomes "1E-05" and
    // 10^15 becomes "1E+15".
    if (exponent >= 15 || exponent < -4) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('E');
        out.push_back(exponent < 0 ? '-' : '+');
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) {
            out.push_back('0');
        }
        out += IntegerText(magnitude);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        // For 0.00012 the exponent is -4, so three zeros go between the point and "12".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    // The point falls after exponent + 1 digits: 1234.5 has digits "12345" and exponent 3, so it
    // is cut after four. 1500 has only "15" and is filled up with two zeros.
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, intDigits);
        out.push_back('.');
        out.append(digits, intDigits);
    }
    return out;
}

// Unreadable text and a real zero give the same result, so a caller cannot tell them apart.
double Format::ParseDouble(std::string_view text) {
    return TryParseDouble(text).value_or(0.0);
}

int64_t Format::ParseInt64(std::string_view text) {
    return TryParseInt64(text).value_or(0);
}

int Format::ParseInt(std::string_view text) {
    const auto v = TryParseInt64(text);
    // A number outside the int range counts as unreadable and gives 0; it is neither clamped nor
    // cut to its low bits.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(*v);
}

int64_t Format::TicksFromUnixSeconds(double unixSeconds) {
    if (std::isnan(unixSeconds)) {
        return kUnixEpochTicks;
    }
    constexpr double kMinSeconds = -static_cast<double>(kUnixEpochTicks / kTicksPerSecond);
    // One second past the last whole one, so that fractions within the final second are still
    // computed. The two early returns also keep the cast and the multiplication below inside 64
    // bits.
    constexpr double kMaxSeconds = static_cast<double>((kMaxTicks - kUnixEpochTicks) / kTicksPerSecond) + 1;
    if (unixSeconds <= kMinSeconds) {
        return 0;
    }
    if (unixSeconds >= kMaxSeconds) {
        return kMaxTicks;
    }
    // Whole seconds and the fraction separately: the product with 1e7 alone would exceed the 53-bit
    // mantissa for present-day instants and lose ticks.
    const double whole = std::floor(unixSeconds);
    const int64_t fractionTicks = std::llround((unixSeconds - whole) * static_cast<double>(kTicksPerSecond));
    const int64_t ticks = kUnixEpochTicks + static_cast<int64_t>(whole) * kTicksPerSecond + fractionTicks;
    // Within the final second the fraction can still carry the sum past kMaxTicks.
    return std::clamp<int64_t>(ticks, 0, kMaxTicks);
}

double Format::UnixSecondsFromTicks(int64_t ticks) {
    const int64_t sinceEpoch = ticks - kUnixEpochTicks;
    int64_t whole = sinceEpoch / kTicksPerSecond;
    int64_t rest = sinceEpoch % kTicksPerSecond;
    // Division truncates toward zero, so an instant before the epoch leaves a negative rest.
    // Borrowing one second restores the split used in TicksFromUnixSeconds: a quarter second
    // before the epoch becomes -1 and 0.75.
    if (rest < 0) {
        rest += kTicksPerSecond;
        whole -= 1;
    }
    return static_cast<double>(whole) + static_cast<double>(rest) / static_cast<double>(kTicksPerSecond);
}

// The instant is stored without any time-zone shift; only the flag marks it as local. The flag is
// the sign bit, so the text is a negative number, which DecodeLocalDateTime reads back as int64_t.
std::string Format::EncodeLocalDateTime(double unixSecondsUtc) {
    const uint64_t bits = static_cast<uint64_t>(TicksFromUnixSeconds(unixSecondsUtc)) | kLocalFlag;
    return IntegerText(std::bit_cast<int64_t>(bits));
}

std::optional<double> Format::DecodeLocalDateTime(std::string_view text) {
    const auto value = TryParseInt64(text);
    if (!value) {
        return std::nullopt;
    }
    // The two top bits are flags; the instant is in the low 62 bits whatever they say.
    const uint64_t ticks = std::bit_cast<uint64_t>(*value) & kTicksMask;
    // The 62 bits can hold more than the largest valid tick count, so such a value is refused, not
    // clamped.
    if (ticks > static_cast<uint64_t>(kMaxTicks)) {
        return std::nullopt;
    }
    return UnixSecondsFromTicks(static_cast<int64_t>(ticks));
}

// Days are not split off: 90000 seconds reads "25:00:00".
std::string Format::HoursMinutesSeconds(double seconds) {
    const int64_t total = WholeSeconds(seconds);
    return ClockText(total / 3600, total / 60 % 60, total % 60);
}

// Below one day this is a plain clock of eight characters. From one day on the days go in front
// and the text is cut to the same eight: 10 days and 1 hour gives "10.01:00".
std::string Format::CountdownText(double seconds) {
    const int64_t total = WholeSeconds(seconds);
    const int64_t days = total / 86400;
    const std::string clock = ClockText(total / 3600 % 24, total / 60 % 60, total % 60);
    if (days == 0) {
        return clock;
    }
    return (IntegerText(days) + "." + clock).substr(0, 8);
}

}  // namespace nl
