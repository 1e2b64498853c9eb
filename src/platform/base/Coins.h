#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nl {

// An exact amount of coins: a whole number of 10^-18 coin in 128 bits. Every decimal of up to
// 18 places below 10^20 coins is held exactly, so the general decimal text of a double the
// game sends ("4500.00006705523", "0.100000001490116") is added as written, and an amount
// prints back as the exact decimal it holds. Money is converted to and from text and doubles
// only at the edges (the wire, the database, the settings).
class Coins {
public:
    __extension__ typedef __int128 Units;
    static constexpr int kDecimals = 18;

    constexpr Coins() = default;
    static Coins Whole(int64_t coins);
    // "12", "-12.5", "1E+3", "4500.00006705523": nothing when it is not such a number, has more
    // than 18 decimal places (after the exponent), or is not below 10^20 coins in size.
    static std::optional<Coins> Parse(std::string_view text);
    // The shortest decimal that reads back as the double; nothing when it is not finite, out of
    // range, or finer than 10^-18.
    static std::optional<Coins> FromDouble(double value);

    // The exact decimal: no exponent, no trailing zeros, no point for a whole amount ("1000010",
    // "5000.00006705523", "-0.5").
    std::string ToString() const;
    // The nearest double.
    double ToDouble() const;
    // this + other; nothing when the sum is not below 10^20 coins in size.
    std::optional<Coins> Plus(Coins other) const;
    bool IsNegative() const { return units_ < 0; }
    bool IsZero() const { return units_ == 0; }
    bool IsWhole() const;
    // The whole coins of the amount, the fraction dropped (toward zero).
    int64_t WholeCoins() const;

    // Unchecked arithmetic for the game's own amounts, which stay far below the 10^20 limit
    // (a balance, a bet times a pay); amounts read from outside are checked by Parse and Plus.
    Coins operator+(Coins other) const { return Coins(units_ + other.units_); }
    Coins operator-(Coins other) const { return Coins(units_ - other.units_); }
    Coins operator-() const { return Coins(-units_); }
    Coins& operator+=(Coins other) {
        units_ += other.units_;
        return *this;
    }
    Coins& operator-=(Coins other) {
        units_ -= other.units_;
        return *this;
    }
    Coins operator*(int64_t factor) const { return Coins(units_ * factor); }
    // this × numerator / denominator, rounded toward zero to the smallest unit (a share of a bet).
    Coins MulDiv(int64_t numerator, int64_t denominator) const;

    auto operator<=>(const Coins&) const = default;

private:
    constexpr explicit Coins(Units units) : units_(units) {}
    Units units_ = 0;
};

}  // namespace nl
