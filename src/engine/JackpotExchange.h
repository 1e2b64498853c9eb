#pragma once

#include <cstdint>
#include <string>

#include "engine/JackpotClaims.h"
#include "platform/base/Coins.h"
#include "platform/core/Routine.h"

namespace nl {

class SlotMachine;

// The machine's side of the jackpot exchange: the pool it shows, each spin's contribution, and
// the claim of a spin that hit the jackpot, stored with the spin's settlement, sent after it is
// committed, sent again under the same name until an answer comes, and paid in one commit with
// the spin's record and the end of the claim. Its routines run on the machine.
class JackpotExchange {
public:
    // Seconds between two tries of a jackpot claim that got no answer.
    static constexpr float kClaimRetrySeconds = 5;

    explicit JackpotExchange(SlotMachine& machine) : m_(machine) {}
    JackpotExchange(const JackpotExchange&) = delete;
    JackpotExchange& operator=(const JackpotExchange&) = delete;

    // The claims stored and never answered go again, under their own names.
    void ResendStored();
    // Adds `contribution` to the pool (0: only asks for it) and shows the pool answered.
    void Contribute(Coins contribution);
    // Inside the settlement's commit: the claim of spin `spin` (0: a window set by hand) is
    // stored; it is sent from the next frame on.
    void Claim(int64_t spin);
    // An exchange: with `isjp` the claim named last (by Claim or ResendStored), else a
    // contribution of `addjp`.
    Routine SendJackpot(Coins addjp, bool isjp);
    // The pool as the last answer gave it (0 once a claim has paid it).
    Coins Pool() const { return pool_; }

private:
    Routine Exchange(Coins addjp, bool isjp, std::string claimId);

    SlotMachine& m_;
    JackpotClaims claims_;   // sent and not yet paid, as stored
    std::string nextClaim_;  // the claim the next SendJackpot(0, true) sends
    Coins pool_;
};

}  // namespace nl
