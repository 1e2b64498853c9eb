#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Coins.h"

namespace nl {

// The shared jackpot pools as the slot machine sees them: an exchange adds a contribution to
// the pool of one game, or claims that pool, and is answered later with the pool's amount. How
// the exchange travels (the game server over HTTP, or its service called in this process) is
// the implementation's business; the machine's routine only polls the answer.
class JackpotService {
public:
    struct Exchange {
        std::string gameID;  // the pool
        Coins contribution;  // coins added to the pool; 0 only asks for it
        bool claim = false;  // the pool is won: the answer is what the claim pays
        // Names a claim so that a repeated one pays nothing twice; empty: an unnamed claim.
        std::string claimId;
    };

    // The answer to one exchange, polled by the routine that sent it.
    class Answer {
    public:
        virtual ~Answer() = default;
        virtual bool IsDone() const = 0;
        // The pool after the exchange; for a claim, what it pays. A failed exchange, or a reply
        // that is not a finite amount above zero, reads 0: a broken answer never takes coins.
        virtual Coins Pool() const = 0;
        // No answer came (the request could not be sent or its reply was lost), as opposed to
        // an answer of 0. A claim that failed is sent again under the same claimId.
        virtual bool Failed() const { return false; }
    };
    using AnswerPtr = std::shared_ptr<const Answer>;

    virtual ~JackpotService() = default;
    // What a spin of `totalBet` adds to its pool: a tenth in the game's single-precision constant,
    // taken as the general decimal text of that double (15 significant digits), the amount the
    // game has always sent ("4500.00006705523" for 45,000). The one place the contribution
    // meets floating point.
    static Coins Contribution(Coins totalBet);
    // A pool as the server writes it; 0 for anything that is not an amount above zero, so a
    // broken answer never takes coins.
    static Coins ReadPool(std::string_view text);
    // Sends one exchange; a service that cannot send returns an answer that is done and reads 0.
    virtual AnswerPtr Send(const Exchange& exchange) = 0;
};

}  // namespace nl
