#include "platform/base/Coins.h"

#include <charconv>
#include <cmath>

namespace nl {

namespace {

using Units = Coins::Units;

constexpr Units Pow10(int n) {
    Units value = 1;
    for (int i = 0; i < n; ++i) {
        value *= 10;
    }
    return value;
}

constexpr Units kUnitsPerCoin = Pow10(Coins::kDecimals);
// Amounts stay below 10^20 coins: 38 digits of units, within the 128 bits.
constexpr Units kLimit = Pow10(20 + Coins::kDecimals);
// A number of 38 digits or fewer is below 10^38, and the signed 128-bit type reaches about 1.7 *
// 10^38.
constexpr int kMaxDigits = 38;

}  // namespace

Coins Coins::Whole(int64_t coins) {
    // Widened before multiplying: the largest int64_t, about 9.2 * 10^18 coins, gives 9.2 * 10^36
    // units, still below the limit.
    return Coins(static_cast<Units>(coins) * kUnitsPerCoin);
}

std::optional<Coins> Coins::Parse(std::string_view text) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) {
        ++i;
    }
    // The digits without the point, and where the point was.
    std::string digits;
    int fraction = 0;
    bool seenDigit = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits += text[i];
        seenDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits += text[i];
            ++fraction;
            seenDigit = true;
        }
    }
    if (!seenDigit) {
        return std::nullopt;
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool minus = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const size_t start = i;
        int value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Tested before the next digit is taken, so a long exponent is refused before it can
            // overflow the int; value never passes 10009.
            if (value > 1000) {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        if (i == start) {
            return std::nullopt;
        }
        exponent = minus ? -value : value;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // units = digits * 10^shift
    int shift = exponent - fraction + kDecimals;
    const size_t firstNonZero = digits.find_first_not_of('0');
    // Only zeros: the amount is zero whatever the shift, and a minus sign is dropped.
    if (firstNonZero == std::string::npos) {
        return Coins();
    }
    digits.erase(0, firstNonZero);
    // Each trailing zero dropped divides by ten: "5000e-20" has shift -2 and becomes 50 units,
    // while "5e-19" has no zero to give up and is refused. The first digit is not zero, so the
    // loop ends before the string runs empty.
    while (shift < 0) {
        if (digits.back() != '0') {
            return std::nullopt;  // finer than the smallest unit
        }
        digits.pop_back();
        ++shift;
    }
    // Must come before the arithmetic: at least one digit is left, so shift is at most 37 from
    // here on and neither the loop nor Pow10 overflows. "1e20" would need 1 + 38 digits and is
    // refused.
    if (static_cast<int>(digits.size()) + shift > kMaxDigits) {
        return std::nullopt;
    }
    Units units = 0;
    for (char c : digits) {
        units = units * 10 + (c - '0');
    }
    units *= Pow10(shift);
    if (units >= kLimit) {
        return std::nullopt;
    }
    return Coins(negative ? -units : units);
}

std::optional<Coins> Coins::FromDouble(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    char text[64];
    // to_chars picks the shorter of the fixed and exponent forms, and Parse reads both: 1e-7
    // arrives as "1e-07".
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) {
        return std::nullopt;
    }
    return Parse(std::string_view(text, static_cast<size_t>(end - text)));
}

std::string Coins::ToString() const {
    const Units magnitude = units_ < 0 ? -units_ : units_;
    // Below 10^20 coins the whole part has at most 20 digits: it fits 64 bits from 1.8 * 10^19
    // down, and the rest is written in two halves; the fraction always fits.
    const Units whole = magnitude / kUnitsPerCoin;
    auto fraction = static_cast<uint64_t>(magnitude % kUnitsPerCoin);
    char text[64];
    char* at = text;
    if (units_ < 0) {
        *at++ = '-';
    }
    constexpr Units kTenTo19 = Pow10(19);
    if (whole >= kTenTo19) {
        at = std::to_chars(at, text + sizeof text, static_cast<uint64_t>(whole / kTenTo19)).ptr;
        const auto low = static_cast<uint64_t>(whole % kTenTo19);
        char digits[20];
        char* end = std::to_chars(digits, digits + sizeof digits, low).ptr;
        const auto written = static_cast<size_t>(end - digits);
        // The low part needs its leading zeros back: 10^19 + 5 coins is "1", then 18 zeros, then
        // "5".
        for (size_t pad = written; pad < 19; ++pad) {
            *at++ = '0';
        }
        for (char* d = digits; d != end; ++d) {
            *at++ = *d;
        }
    } else {
        at = std::to_chars(at, text + sizeof text, static_cast<uint64_t>(whole)).ptr;
    }
    if (fraction != 0) {
        *at++ = '.';
        // Filled from the right so that zeros after the point are kept: 0.05 coin becomes
        // "050000000000000000", then the trailing zeros go and "05" stays. The fraction is not
        // zero, so the trimming stops before it reaches the point.
        char* digit = at + kDecimals;
        for (int i = 0; i < kDecimals; ++i) {
            *--digit = static_cast<char>('0' + static_cast<int>(fraction % 10));
            fraction /= 10;
        }
        at += kDecimals;
        while (at[-1] == '0') {
            --at;
        }
    }
    return std::string(text, static_cast<size_t>(at - text));
}

double Coins::ToDouble() const {
    // A whole amount below 2^53 coins is a double exactly.
    constexpr Units kExact = Units(1) << 53;
    if (units_ % kUnitsPerCoin == 0 && units_ / kUnitsPerCoin < kExact && units_ / kUnitsPerCoin > -kExact) {
        return static_cast<double>(static_cast<int64_t>(units_ / kUnitsPerCoin));
    }
    // Going through the exact decimal rounds only once, in from_chars; converting the units and
    // then dividing would round twice.
    const std::string text = ToString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<Coins> Coins::Plus(Coins other) const {
    const Units sum = units_ + other.units_;  // both below 10^38 in size: no overflow
    if (sum >= kLimit || sum <= -kLimit) {
        return std::nullopt;
    }
    return Coins(sum);
}

bool Coins::IsWhole() const {
    return units_ % kUnitsPerCoin == 0;
}

int64_t Coins::WholeCoins() const {
    return static_cast<int64_t>(units_ / kUnitsPerCoin);
}

Coins Coins::MulDiv(int64_t numerator, int64_t denominator) const {
    // Multiplied first so the division loses less: 5 units * 2 / 3 gives 3, while dividing first
    // would give 2. The product must fit 128 bits and the denominator must not be zero.
    return Coins(units_ * numerator / denominator);
}

}  // namespace nl
