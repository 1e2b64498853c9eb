#pragma once

#include <cstdint>
#include <ostream>

#include "platform/base/Coins.h"

namespace nl {

// GoogleTest prints an amount as its exact decimal.
inline void PrintTo(Coins amount, std::ostream* os) {
    *os << amount.ToString() << " coins";
}

// 45'000_coins: whole coins in a test.
inline Coins operator""_coins(unsigned long long n) {
    return Coins::Whole(static_cast<int64_t>(n));
}

// 1e12_coins: a whole amount written in exponent form.
inline Coins operator""_coins(long double n) {
    return Coins::FromDouble(static_cast<double>(n)).value_or(Coins());
}

}  // namespace nl
