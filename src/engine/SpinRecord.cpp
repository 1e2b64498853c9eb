#include "engine/SpinRecord.h"

#include <nlohmann/json.hpp>

namespace nl {

std::string SpinRecord::JsonLine(int64_t spin) const {
    using Json = nlohmann::ordered_json;  // keys stay in the order written, as a reader expects
    Json columns = Json::array();
    for (const auto& column : window) {
        columns.push_back({column[0], column[1], column[2]});
    }
    Json wins = Json::array();
    for (const auto& win : lines) {
        wins.push_back({{"line", win.line}, {"symbol", win.symbol}, {"count", win.count}});
    }
    Json out;
    out["spin"] = spin;
    out["free"] = free;
    out["state"] = {{"allowWin", state.allowWin},         {"allowWild", state.allowWild},
                    {"allowScatter", state.allowScatter}, {"allow2Scatter", state.allow2Scatter},
                    {"allowBonus", state.allowBonus},     {"allowOther", state.allowOther}};
    out["indexRandom"] = indexRandom;
    out["expanded"] = expanded;
    out["window"] = std::move(columns);
    out["lines"] = std::move(wins);
    out["bet"] = bet;
    out["totalBet"] = totalBet;
    out["lineWin"] = lineWin;
    out["scatterReturn"] = scatterReturn;
    out["jackpot"] = jackpot;
    out["jackpotWin"] = jackpotWin;
    out["bonusWin"] = bonusWin;
    out["balanceBefore"] = balanceBefore;
    out["balanceAfter"] = balanceAfter;
    out["freeSpinsAwarded"] = freeSpinsAwarded;
    out["freeSpinsLeft"] = freeSpinsLeft;
    return out.dump();
}

}  // namespace nl
