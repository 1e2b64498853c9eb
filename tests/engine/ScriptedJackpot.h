#pragma once

#include <memory>
#include <vector>

#include "model/JackpotService.h"

namespace nl::test {

// The machine's jackpot exchange, answered when the test says so, or with the answer lost.
class ScriptedJackpot : public JackpotService {
public:
    struct Pending : Answer {
        bool done = false;
        bool failed = false;
        Coins pool;
        bool IsDone() const override { return done; }
        Coins Pool() const override { return done && !failed ? pool : Coins(); }
        bool Failed() const override { return failed; }
    };

    AnswerPtr Send(const Exchange& exchange) override {
        sent.push_back(exchange);
        answers.push_back(std::make_shared<Pending>());
        return answers.back();
    }
    // The claims among the exchanges sent, in order.
    std::vector<Exchange> Claims() const {
        std::vector<Exchange> claims;
        for (const Exchange& e : sent) {
            if (e.claim) {
                claims.push_back(e);
            }
        }
        return claims;
    }
    // Answers exchange `i` (in the order sent) with `pool`, or loses its answer.
    void Answer(size_t i, Coins pool, bool failed = false) {
        answers.at(i)->pool = pool;
        answers.at(i)->failed = failed;
        answers.at(i)->done = true;
    }
    void AnswerLast(Coins pool, bool failed = false) { Answer(answers.size() - 1, pool, failed); }

    std::vector<Exchange> sent;
    std::vector<std::shared_ptr<Pending>> answers;
};

}  // namespace nl::test
