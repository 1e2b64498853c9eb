#pragma once

#include <memory>
#include <string>

namespace nl {

// The shared jackpot pools as the slot machine sees them: an exchange adds a contribution to
// the pool of one game, or claims that pool, and is answered later with the pool's amount. How
// the exchange travels (the game server over HTTP, or its service called in this process) is
// the implementation's business; the machine's routine only polls the answer.
class JackpotService {
public:
    struct Exchange {
        std::string gameID;       // the pool
        double contribution = 0;  // coins added to the pool; 0 only asks for it
        bool claim = false;       // the pool is won: the answer is what the claim pays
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
        virtual double Pool() const = 0;
        // No answer came (the request could not be sent or its reply was lost), as opposed to
        // an answer of 0. A claim that failed is sent again under the same claimId.
        virtual bool Failed() const { return false; }
    };
    using AnswerPtr = std::shared_ptr<const Answer>;

    virtual ~JackpotService() = default;
    // Sends one exchange; a service that cannot send returns an answer that is done and reads 0.
    virtual AnswerPtr Send(const Exchange& exchange) = 0;
};

}  // namespace nl
