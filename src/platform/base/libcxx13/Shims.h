// What the browser build's C++ library (libc++ 13) lacks of C++20 and the game uses, in one
// place: floating-point std::from_chars and std::to_chars, and std::bit_cast. The browser build
// includes this header before every source file; the desktop build never sees it.
//
// Parsing is fast_float's (exact, as the standard asks). Printing must give the very text the
// desktop's library gives, since stored records and the number-format tests compare it: the
// shortest form is the fewest significant digits that read back to the same value, written
// fixed or scientific, whichever is shorter (fixed on a tie); with a precision it is printf's
// %f or %e, as the standard defines it.
#pragma once

#if defined(__cplusplus)
#include <version>
#endif

#if defined(__EMSCRIPTEN__) && defined(__cplusplus) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace nl::libcxx13 {

inline fast_float::chars_format ToFastFloat(std::chars_format fmt) {
    int out = 0;
    if ((static_cast<int>(fmt) & static_cast<int>(std::chars_format::scientific)) != 0) {
        out |= static_cast<int>(fast_float::chars_format::scientific);
    }
    if ((static_cast<int>(fmt) & static_cast<int>(std::chars_format::fixed)) != 0) {
        out |= static_cast<int>(fast_float::chars_format::fixed);
    }
    if (fmt == std::chars_format::hex) {
        out = static_cast<int>(fast_float::chars_format::general);  // not used by the game
    }
    return static_cast<fast_float::chars_format>(out);
}

template <class T>
std::from_chars_result Parse(const char* first, const char* last, T& value, std::chars_format fmt) {
    const fast_float::from_chars_result r = fast_float::from_chars(first, last, value, ToFastFloat(fmt));
    return {r.ptr, r.ec};
}

inline std::to_chars_result Put(char* first, char* last, const char* text, size_t n) {
    if (static_cast<size_t>(last - first) < n) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text, n);
    return {first + n, std::errc()};
}

// printf's text with a format of one number and a precision.
inline std::to_chars_result Printf(char* first, char* last, const char* format, int precision, double v) {
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, format, precision, v);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
        return {last, std::errc::value_too_large};
    }
    return Put(first, last, buf, static_cast<size_t>(n));
}

template <class T>
bool ReadsBack(const char* text, T v) {
    if constexpr (std::is_same_v<T, float>) {
        return std::strtof(text, nullptr) == v;
    } else {
        return std::strtod(text, nullptr) == v;
    }
}

// The shortest text that reads back to v (fixed or scientific, the shorter; fixed on a tie).
template <class T>
std::to_chars_result Shortest(char* first, char* last, T v) {
    if (std::isnan(v)) {
        return Put(first, last, std::signbit(v) ? "-nan" : "nan", std::signbit(v) ? 4 : 3);
    }
    if (std::isinf(v)) {
        return Put(first, last, v < 0 ? "-inf" : "inf", v < 0 ? 4 : 3);
    }
    if (v == 0) {
        return Put(first, last, std::signbit(v) ? "-0" : "0", std::signbit(v) ? 2 : 1);
    }
    // The fewest significant digits that read back: "d.ddde[+-]x" from printf.
    char sci[64];
    int digitsCount = 1;
    for (; digitsCount <= 17; ++digitsCount) {
        std::snprintf(sci, sizeof sci, "%.*e", digitsCount - 1, static_cast<double>(v));
        if (ReadsBack(sci, v)) {
            break;
        }
    }
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    char digits[24];
    int n = 0;
    for (; *p != 'e'; ++p) {
        if (*p != '.') {
            digits[n++] = *p;
        }
    }
    const int exponent = std::atoi(p + 1);
    // Scientific, as printf's %e writes it (at least two exponent digits).
    char s[64];
    int sl = 0;
    if (negative) {
        s[sl++] = '-';
    }
    s[sl++] = digits[0];
    if (n > 1) {
        s[sl++] = '.';
        for (int i = 1; i < n; ++i) {
            s[sl++] = digits[i];
        }
    }
    sl += std::snprintf(s + sl, sizeof s - static_cast<size_t>(sl), "e%c%02d", exponent < 0 ? '-' : '+',
                        exponent < 0 ? -exponent : exponent);
    // Fixed: the same digits with the point moved, zeros filled in.
    char f[400];
    int fl = 0;
    if (negative) {
        f[fl++] = '-';
    }
    if (exponent < 0) {
        f[fl++] = '0';
        f[fl++] = '.';
        for (int i = 0; i < -exponent - 1; ++i) {
            f[fl++] = '0';
        }
        for (int i = 0; i < n; ++i) {
            f[fl++] = digits[i];
        }
    } else {
        for (int i = 0; i <= exponent || i < n; ++i) {
            if (i == exponent + 1) {
                f[fl++] = '.';
            }
            f[fl++] = i < n ? digits[i] : '0';
        }
    }
    return fl <= sl ? Put(first, last, f, static_cast<size_t>(fl))
                    : Put(first, last, s, static_cast<size_t>(sl));
}

template <class T>
std::to_chars_result Format(char* first, char* last, T v, std::chars_format fmt, int precision) {
    if (!std::isfinite(v)) {
        return Shortest(first, last, v);
    }
    const double d = static_cast<double>(v);
    switch (fmt) {
        case std::chars_format::fixed:
            return Printf(first, last, "%.*f", precision < 0 ? 6 : precision, d);
        case std::chars_format::scientific:
            return Printf(first, last, "%.*e", precision < 0 ? 6 : precision, d);
        case std::chars_format::hex:
            return Printf(first, last, "%.*a", precision < 0 ? 13 : precision, d);
        default:
            return Printf(first, last, "%.*g", precision < 0 ? 6 : precision, d);
    }
}

// Shortest in one format only.
template <class T>
std::to_chars_result ShortestIn(char* first, char* last, T v, std::chars_format fmt) {
    if (fmt == std::chars_format::general || !std::isfinite(v)) {
        return Shortest(first, last, v);
    }
    for (int digits = 1; digits <= 17; ++digits) {
        char buf[400];
        if (fmt == std::chars_format::scientific) {
            std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
            if (ReadsBack(buf, v)) {
                return Put(first, last, buf, std::strlen(buf));
            }
        } else {
            for (int decimals = 0; decimals <= 340; ++decimals) {
                std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
                if (ReadsBack(buf, v)) {
                    return Put(first, last, buf, std::strlen(buf));
                }
            }
        }
    }
    return Shortest(first, last, v);
}

}  // namespace nl::libcxx13

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
    return nl::libcxx13::Parse(first, last, value, fmt);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format fmt = chars_format::general) {
    return nl::libcxx13::Parse(first, last, value, fmt);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return nl::libcxx13::Shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
    return nl::libcxx13::Shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt) {
    return nl::libcxx13::ShortestIn(first, last, value, fmt);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt, int precision) {
    return nl::libcxx13::Format(first, last, value, fmt, precision);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format fmt, int precision) {
    return nl::libcxx13::Format(first, last, value, fmt, precision);
}

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
    return __builtin_bit_cast(To, from);
}

}  // namespace std

#endif
