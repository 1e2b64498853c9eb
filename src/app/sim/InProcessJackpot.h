#pragma once

#include <memory>
#include <string>

#include "model/JackpotService.h"

namespace nl {

class AvatarStore;
class GameService;
class SqliteGameStore;

// The jackpot exchange handed straight to a game service in this process: the same form fields
// the game posts, read by the same service and store code, and the reply text read back by the
// same rule as a posted reply, only without a socket or a thread in between. Every answer is
// done when Send returns. The simulator's default transport.
class InProcessJackpot : public JackpotService {
public:
    InProcessJackpot();
    ~InProcessJackpot() override;
    InProcessJackpot(const InProcessJackpot&) = delete;
    InProcessJackpot& operator=(const InProcessJackpot&) = delete;

    // Opens a scratch store in `recordsDir` (made when missing; "": in memory) and the service over
    // it; false with the reason when the store cannot be opened.
    bool Open(const std::string& recordsDir, std::string* error);

    AnswerPtr Send(const Exchange& exchange) override;

    // The pool a reply of `status` with `body` stands for, as the game reads a posted reply: a
    // refused or failed exchange, and any text that is not a finite amount above zero, read 0.
    static Coins ReadReply(int status, const std::string& body);

private:
    std::unique_ptr<SqliteGameStore> store_;
    std::unique_ptr<AvatarStore> avatars_;
    std::unique_ptr<GameService> service_;
};

}  // namespace nl
