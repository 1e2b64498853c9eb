#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/base/JsonHelper.h"

namespace nl {

// One leaderboard row: what the game server writes and the game reads, one type for both, so
// the two never disagree on the wire; the JSON member names are the field names.
struct UserRank {
    std::string User;  // the row's public identifier (never a device identifier)
    std::string Name;
    int64_t EXP = 0;  // total experience, exact (a double would round anything past 2^53)
    int Level = 0;
    std::string Rank;  // position as decimal text, "1" for the top
    double Credit = 0;
    std::string Avatar;  // built-in index as decimal text, "-1" for none, or an uploaded picture's name
    bool Own = false;    // the asking device's own row
};

// Both directions: the game reads a reply with it, the server writes one.
template <>
inline void JsonFields<UserRank>(JsonReader& r, UserRank& u) {
    r.Field("User", u.User);
    r.Field("Name", u.Name);
    r.Field("EXP", u.EXP);
    if (r.IsReading() && u.EXP == 0) {
        // Not a whole number: a server that keeps experience as a fraction; shown rounded.
        double exp = 0;
        r.Field("EXP", exp);
        constexpr double kLimit = 9.2e18;  // inside the range of int64_t
        u.EXP = static_cast<int64_t>(std::llround(std::clamp(exp, -kLimit, kLimit)));
    }
    r.Field("Level", u.Level);
    r.Field("Rank", u.Rank);
    r.Field("Credit", u.Credit);
    r.Field("Avatar", u.Avatar);
    r.Field("Own", u.Own);
}

}  // namespace nl
