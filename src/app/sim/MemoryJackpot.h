#pragma once

#include <map>
#include <string>
#include <utility>

#include "model/JackpotService.h"
#include "platform/base/Coins.h"

namespace nl {

// The game server's jackpot pools held in this process's memory, for a simulated player that
// contributes on every spin: the same answers as the server's store gives (InProcessJackpot),
// without a database statement per spin. A pool first touched starts at the service's seed; a
// contribution adds to it exactly; a claim adds its contribution, pays the whole pool and starts
// it again at the seed; a named claim pays once and, asked again, answers what it paid. Refused
// as the service refuses them: a contribution above the service's limit or a negative one, and
// one that would take a pool to 10^20 coins. Every answer is done when Send returns.
class MemoryJackpot : public JackpotService {
public:
    MemoryJackpot();

    AnswerPtr Send(const Exchange& exchange) override;

private:
    Coins seed_;
    Coins maxContribution_;
    std::map<std::string, Coins> pools_;
    std::map<std::pair<std::string, std::string>, Coins> claims_;  // (game, claim) -> paid
};

}  // namespace nl
