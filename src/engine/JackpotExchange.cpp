// The jackpot exchange of a game scene: the pool, the contributions and the claims paid once.
#include "engine/JackpotExchange.h"

#include <optional>

#include "engine/SlotMachine.h"
#include "platform/system/Prefs.h"

namespace nl {

void JackpotExchange::ResendStored() {
    claims_.Load(m_.gameID);
    for (const JackpotClaims::Claim& claim : claims_.All()) {
        nextClaim_ = claim.id;
        m_.StartRoutine(SendJackpot(Coins(), true));
    }
}

void JackpotExchange::Contribute(Coins contribution) {
    m_.StartRoutine(SendJackpot(contribution, false));
}

void JackpotExchange::Claim(int64_t spin) {
    nextClaim_ = claims_.Add(m_.gameID, spin).id;
    m_.StartRoutine(SendJackpot(Coins(), true));
}

Routine JackpotExchange::SendJackpot(Coins addjp, bool isjp) {
    // The claim's name is taken now: the routine's body runs from the next frame on.
    return Exchange(addjp, isjp, isjp ? nextClaim_ : std::string());
}

Routine JackpotExchange::Exchange(Coins addjp, bool isjp, std::string claimId) {
    SlotMachine& m = m_;
    // A claim starts in the frame after its spin's evaluation, before any other can happen.
    const uint64_t evaluation = m.ledger_.Settlements();
    // The claim this exchange makes: its stored name, pool and spin.
    JackpotClaims::Claim claim{claimId, m.gameID, 0};
    if (isjp) {
        if (std::optional<JackpotClaims::Claim> stored = claims_.Find(claimId)) {
            claim = *stored;
        }
    }
    // Without a service there is no exchange, and the pool reads 0.
    JackpotService::AnswerPtr answer;
    for (;;) {
        if (m.jackpotService) {
            answer = m.jackpotService->Send({isjp ? claim.game : m.gameID, addjp, isjp, claim.id});
        }
        if (isjp) {
            SpinLedger::Phase("claim-sent");
        }
        while (answer && !answer->IsDone()) {
            co_await Wait(0.1);
        }
        // A claim is paid only by an answer: one that got none goes again under the same name,
        // which a server that knows it answers as it did the first time.
        if (!isjp || !answer || !answer->Failed()) {
            break;
        }
        co_await Wait(kClaimRetrySeconds);
    }
    pool_ = answer ? answer->Pool() : Coins();
    if (isjp) {
        {
            // The pool, the spin's record and the end of the claim, one commit.
            Prefs::Batch step;
            // Only the pool is paid, so only the pool joins the shown win.
            m.ShowWin(m.lastWin + pool_, pool_);
            m.SetMoney(m.Money() + pool_);
            m.ledger_.PayJackpot(claim.spin, pool_, m.Money());
            claims_.Remove(claim.id);
            SpinLedger::Phase("claim-commit");
        }
        SpinLedger::Phase("claim-paid");
        m.ledger_.ClaimPaid(evaluation, pool_, m.Money());
        pool_ = Coins();
    }
    m.hud.ShowJackpotPool(pool_);
}

}  // namespace nl
