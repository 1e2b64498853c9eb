#pragma once

#include <string>
#include <vector>

#include "engine/SpinRecord.h"

namespace nl {

// The last settled spins, newest first, kept in the store under "recall" as a JSON array of
// SpinRecord objects, so a player (or a lab) can see what the last games did. Written inside
// the batch of each settlement.
class GameRecall {
public:
    static constexpr const char* kKey = "recall";
    static constexpr size_t kKept = 10;

    // The stored list; entries that cannot be read are skipped.
    static std::vector<SpinRecord> Load();

    // Reads the stored list once; later changes go through this object.
    GameRecall();
    // Puts a settled spin first, dropping the oldest past kKept, and stores the list.
    void Add(const SpinRecord& record);
    // The spin `id` got its jackpot claim answered: its pool and final balance.
    void PayJackpot(int64_t id, Coins jackpotWin, Coins balanceAfter);

private:
    void Store() const;
    std::vector<SpinRecord> entries_;
    std::vector<std::string> texts_;  // each entry's JSON, written once
};

}  // namespace nl
