// The stored free-spin series of a game.
#include "engine/FreeSpinSeries.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/BetRules.h"
#include "engine/PendingRecord.h"
#include "platform/system/Prefs.h"

namespace nl {

namespace {

// A key that is absent or holds anything but an integer, such as the text "3" or the number 3.5,
// gives `def`.
int IntOf(const nlohmann::json& json, const char* key, int def) {
    auto it = json.find(key);
    return it != json.end() && it->is_number_integer() ? it->get<int>() : def;
}

}  // namespace

FreeSpinSeries::FreeSpinSeries(const std::string& gameID)
    : key_(gameID.empty() ? std::string(kKey) : std::string(kKey) + ":" + gameID) {}

std::optional<FreeSpinSeries::Stored> FreeSpinSeries::Load(int lanes, int betIndex) const {
    const std::optional<nlohmann::json> json = PendingRecord(key_).Get();
    if (!json) {
        return std::nullopt;
    }
    Stored s;
    s.left = IntOf(*json, "left", 0);
    // A missing "left" was read as 0 just above, so an entry without a count is no series either.
    if (s.left <= 0) {
        return std::nullopt;
    }
    s.symbol = IntOf(*json, "symbol", -1);
    // The caller's value stands in only for a missing key and is clamped like a stored one: lanes
    // of 0 become 1.
    s.lanes = std::clamp(IntOf(*json, "lanes", lanes), 1, BetRules::Paylines());
    s.betIndex = std::clamp(IntOf(*json, "betIndex", betIndex), 0, BetRules::BetLevels() - 1);
    return s;
}

void FreeSpinSeries::Store(const Stored& series) const {
    if (series.left <= 0) {
        // Ending a series that has no entry leaves the store untouched.
        if (Prefs::HasKey(key_)) {
            Prefs::DeleteKey(key_);
        }
        return;
    }
    // The ordered type writes the keys in the order set here; the plain one would sort them by
    // name.
    nlohmann::ordered_json json;
    json["left"] = series.left;
    json["symbol"] = series.symbol;
    json["lanes"] = series.lanes;
    json["betIndex"] = series.betIndex;
    Prefs::SetString(key_, json.dump());
}

}  // namespace nl
