/*
 * Compares two names in step on lower-cased copies, taking a run of digits on both sides as one
 * number and other characters byte by byte. The first difference decides; ties fall through to
 * length and finally to the original spelling, so only identical names are equivalent, as sorting
 * needs.
 */
#include "platform/base/NaturalOrder.h"

#include <algorithm>
#include <string_view>

namespace nl {
namespace {

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

bool NaturalOrder::Less(const std::string& a, const std::string& b) {
    std::string x = Lower(a);
    std::string y = Lower(b);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    size_t j = 0;
    while (i < x.size() && j < y.size()) {
        if (isDigit(x[i]) && isDigit(y[j])) {
            size_t iEnd = i;
            size_t jEnd = j;
            while (iEnd < x.size() && isDigit(x[iEnd])) {
                ++iEnd;
            }
            while (jEnd < y.size() && isDigit(y[jEnd])) {
                ++jEnd;
            }
            std::string_view u = std::string_view(x).substr(i, iEnd - i);
            std::string_view v = std::string_view(y).substr(j, jEnd - j);
            // Leading zeros are dropped without converting to an integer, so long runs cannot
            // overflow. An all-zero run finds no other digit, and min turns that npos into an
            // empty view.
            std::string_view uDigits = u.substr(std::min(u.find_first_not_of('0'), u.size()));
            std::string_view vDigits = v.substr(std::min(v.find_first_not_of('0'), v.size()));
            // Without leading zeros, more digits means a larger number: "2" precedes "10". At
            // equal length, text order is numeric order.
            if (uDigits.size() != vDigits.size()) {
                return uDigits.size() < vDigits.size();
            }
            if (uDigits != vDigits) {
                return uDigits < vDigits;
            }
            // Equal numbers with different padding: "1" goes before "01".
            if (u.size() != v.size()) {
                return u.size() < v.size();
            }
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (x[i] != y[j]) {
            // Compared as unsigned, so UTF-8 bytes above 127 sort after ASCII even where char is
            // signed.
            return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]);
        }
        ++i;
        ++j;
    }
    // At least one name is used up here, so the one with nothing left goes first: "wild" before
    // "wild-2".
    if (x.size() - i != y.size() - j) {
        return x.size() - i < y.size() - j;
    }
    return a < b;  // names equal but for case: any fixed order (such a pair is refused anyway)
}

}  // namespace nl
