#pragma once

#include <optional>
#include <string>

namespace nl {

// The stored free-spin series of one game: the spins left after the last commit, the free-spin
// symbol and the lines and bet level that won them, so a series goes on after a restart. Kept
// under "freeSpins:<game>" ("freeSpins" without a game) as {"left", "symbol", "lanes",
// "betIndex"}; a series with nothing left is no entry.
class FreeSpinSeries {
public:
    static constexpr const char* kKey = "freeSpins";

    struct Stored {
        int left = 0;
        int symbol = -1;
        int lanes = 9;
        int betIndex = 0;
    };

    explicit FreeSpinSeries(const std::string& gameID);

    const std::string& Key() const { return key_; }
    // The series stored, with lanes and bet level brought into their ranges; nothing when no
    // spins are left (an entry that cannot be read is kept aside, see PendingRecord).
    std::optional<Stored> Load(int lanes, int betIndex) const;
    // Writes the series; `left` of 0 or less removes it. Call it inside the commit that uses or
    // awards the spins.
    void Store(const Stored& series) const;

private:
    std::string key_;
};

}  // namespace nl
