// The jackpot contribution of a spin and the reading of a pool's amount.
#include "model/JackpotService.h"

#include "platform/base/Format.h"

namespace nl {

Coins JackpotService::Contribution(Coins totalBet) {
    // The float constant widens to slightly more than a tenth, so a bet of 10,000 gives
    // 1000.00001490116, not 1000.
    const double share = totalBet.ToDouble() * Format::Widen(0.1f);
    return Coins::Parse(Format::General(share)).value_or(Coins());
}

Coins JackpotService::ReadPool(std::string_view text) {
    // The emptiness test comes first because front() on an empty view is undefined; text of blanks
    // alone ends up empty.
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    const std::optional<Coins> pool = Coins::Parse(text);
    return pool && *pool > Coins() ? *pool : Coins();
}

}  // namespace nl
