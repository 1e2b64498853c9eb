#pragma once

#include "model/JackpotService.h"
#include "platform/base/Coins.h"

namespace nl {

// A jackpot exchange answered at once, as the simulator's exchanges in this process are: its
// pool, or a failed exchange (a refused reply reads as failed, as a posted one does, so a claim
// that met one is sent again).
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

}  // namespace nl
