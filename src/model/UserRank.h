#pragma once

#include <string>

#include "platform/base/JsonHelper.h"

namespace nl {

// One leaderboard row as the game server sends it; the JSON member names are the field names.
struct UserRank {
    std::string User;  // the row's public identifier (never a device identifier)
    std::string Name;
    double EXP = 0;
    int Level = 0;
    std::string Rank;  // position as decimal text, "1" for the top
    double Credit = 0;
    std::string Avatar;  // built-in index as decimal text, "-1" for none, or an uploaded picture's name
    bool Own = false;    // the asking device's own row
};

template <>
inline void JsonFields<UserRank>(JsonReader& r, UserRank& u) {
    r.Field("User", u.User);
    r.Field("Name", u.Name);
    r.Field("EXP", u.EXP);
    r.Field("Level", u.Level);
    r.Field("Rank", u.Rank);
    r.Field("Credit", u.Credit);
    r.Field("Avatar", u.Avatar);
    r.Field("Own", u.Own);
}

}  // namespace nl
