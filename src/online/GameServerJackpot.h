#pragma once

#include <string>
#include <utility>

#include "model/JackpotService.h"

namespace nl {

// The jackpot exchange over HTTP: each exchange is one form post to the game server's jackpot
// address, and its answer the pool the server replies with.
class GameServerJackpot : public JackpotService {
public:
    explicit GameServerJackpot(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

    AnswerPtr Send(const Exchange& exchange) override;

private:
    std::string baseUrl_;  // scheme and host of the game server
};

}  // namespace nl
