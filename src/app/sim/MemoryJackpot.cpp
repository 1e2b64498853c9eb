// The simulator's jackpot pools in memory: the pool arithmetic of the game server's store.
#include "app/sim/MemoryJackpot.h"

#include <memory>
#include <optional>

#include "server/GameService.h"

namespace nl {
namespace {

// The result is fixed at construction, so there is nothing to wait for or poll.
class ReadyAnswer : public JackpotService::Answer {
public:
    ReadyAnswer(Coins pool, bool failed) : pool_(pool), failed_(failed) {}
    bool IsDone() const override { return true; }
    Coins Pool() const override { return pool_; }
    bool Failed() const override { return failed_; }

private:
    Coins pool_;
    bool failed_;
};

JackpotService::AnswerPtr Refused() {
    return std::make_shared<ReadyAnswer>(Coins(), true);
}

// What the game reads of an answered amount: anything not above zero reads 0.
JackpotService::AnswerPtr Answered(Coins amount) {
    return std::make_shared<ReadyAnswer>(amount > Coins() ? amount : Coins(), false);
}

}  // namespace

// A setting that does not convert to an exact coin amount counts as zero. With a zero limit, any
// contribution above zero is refused.
MemoryJackpot::MemoryJackpot()
    : seed_(Coins::FromDouble(GameService::Settings().poolSeed).value_or(Coins())),
      maxContribution_(Coins::FromDouble(GameService::Settings().maxContribution).value_or(Coins())) {}

JackpotService::AnswerPtr MemoryJackpot::Send(const Exchange& exchange) {
    // This test comes before the claim lookup, so even a repeated claim is refused when its
    // contribution is out of range.
    if (exchange.contribution.IsNegative() || exchange.contribution > maxContribution_) {
        return Refused();
    }
    const std::pair<std::string, std::string> claimKey{exchange.gameID, exchange.claimId};
    // A claim already paid returns its recorded amount and leaves the pool alone; its contribution
    // is not added a second time.
    if (exchange.claim && !exchange.claimId.empty()) {
        if (const auto it = claims_.find(claimKey); it != claims_.end()) {
            return Answered(it->second);
        }
    }
    const auto it = pools_.find(exchange.gameID);
    const std::optional<Coins> amount = (it == pools_.end() ? seed_ : it->second).Plus(exchange.contribution);
    if (!amount) {
        return Refused();  // the pool is full
    }
    if (!exchange.claim) {
        pools_[exchange.gameID] = *amount;
        return Answered(*amount);
    }
    // With a seed of 100 and a pool of 105, a claim contributing 5 pays 110 and leaves 100.
    pools_[exchange.gameID] = seed_;
    // A claim without an id is not recorded, so sending it again claims again.
    if (!exchange.claimId.empty()) {
        claims_[claimKey] = *amount;
    }
    return Answered(*amount);
}

}  // namespace nl
