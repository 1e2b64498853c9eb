#pragma once

#include <string>
#include <utility>

#include "model/JackpotService.h"

namespace nl {

// The jackpot exchange over HTTP: each exchange is a form post to the game server's jackpot
// address, and its answer the pool the server replies with. A contribution carries an
// identifier of its own ("addId") and is sent again, up to three times in all, when no answer
// comes (no reply, or a 5xx): the server counts it once however often it arrives.
class GameServerJackpot : public JackpotService {
public:
    explicit GameServerJackpot(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

    AnswerPtr Send(const Exchange& exchange) override;

private:
    std::string baseUrl_;  // scheme and host of the game server
};

}  // namespace nl
