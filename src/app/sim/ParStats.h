#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace nl {

struct SpinRecord;

// The figures of a PAR sheet gathered from the spins of one outcome table, as sums that merge:
// a run's figures are the merge of its chunks' in chunk order, whichever process played them.
// A round is a paid spin with the free spins it started (also those its free spins added).
class ParStats {
public:
    // Win buckets of a round, in bets: 0, below 1, exactly 1, then up to 2, 5, 10, 20, 50, 100,
    // 200, 500 and above.
    static constexpr size_t kBuckets = 12;
    static const std::array<double, kBuckets - 1> kBucketTops;
    static constexpr size_t kTopWins = 10;
    // Session curves sample the balance every this many spins.
    static constexpr int kCheckpointEvery = 10;

    struct Sums {
        double n = 0, x = 0, xx = 0;  // count, sum, sum of squares
        void Add(double v) {
            n += 1;
            x += v;
            xx += v * v;
        }
        double Mean() const { return n > 0 ? x / n : 0; }
        double Sd() const;
    };

    struct TopWin {
        double bets = 0;    // the round's win in bets
        int64_t chunk = 0;  // where it was played
        int64_t round = 0;  // rounds before it in its chunk
    };

    // The symbols of the game (names and the pays of runs of 1 to 5, in line bets), its bonus
    // symbol, and the chunk this sheet's spins belong to. `sessionSpins` > 0 records the curve of
    // each session's first spins.
    void Begin(std::vector<std::string> symbolNames, std::vector<std::array<int, 5>> pays, int bonusIndex,
               int64_t chunk, int sessionSpins);
    // A new player starts: the open round ends.
    void BeginSession(double balance);
    void Add(const SpinRecord& r);
    // Ends the open round.
    void End();

    // Adds `other` (a later chunk) to this one.
    void Merge(const ParStats& other);

    nlohmann::ordered_json ToJson() const;
    static ParStats FromJson(const nlohmann::json& j);

    // The return and the half width of its 90 % confidence interval (ratio of round sums).
    double Rtp() const { return bet_ > 0 ? win_ / bet_ : 0; }
    double RtpHalfWidth() const;
    int64_t Spins() const { return spins_; }
    int64_t Rounds() const { return static_cast<int64_t>(roundR_.n); }

    // The sheet's figures as a game maker reads them.
    nlohmann::ordered_json Figures() const;
    // A session study's: the cumulative return after each of the sessions' first spins and the
    // quartiles of the sessions' balance change (in total bets) every kCheckpointEvery spins.
    nlohmann::ordered_json SessionFigures() const;

private:
    void CloseRound();
    static size_t Bucket(double bets);

    std::vector<std::string> names_;
    std::vector<std::array<int, 5>> pays_;  // only for the chunk being played
    int bonusIndex_ = -1;
    int64_t chunk_ = 0;
    int sessionSpins_ = 0;

    int64_t spins_ = 0, paidSpins_ = 0, freeSpins_ = 0;
    double bet_ = 0, win_ = 0;
    double lineWin_ = 0, scatterWin_ = 0, freeWin_ = 0, bonusWin_ = 0, jackpotWin_ = 0;
    std::vector<std::array<double, 5>> lineBySymbol_;  // paid spins' line wins, coins
    int64_t hits_ = 0, hitsNoPush_ = 0;
    int64_t freeTriggers_ = 0, freeRetriggers_ = 0, bonusTriggers_ = 0, jackpots_ = 0, reachable_ = 0;
    Sums spinX_;  // a spin's win in total bets
    // Rounds: win and bet in coins, their products, and the win in bets.
    double roundW_ = 0, roundB_ = 0, roundWW_ = 0, roundBB_ = 0, roundWB_ = 0;
    Sums roundR_;
    std::array<int64_t, kBuckets> bucketRounds_{};
    std::array<double, kBuckets> bucketWin_{};  // coins
    std::vector<TopWin> top_;

    // The open round.
    bool open_ = false;
    double openWin_ = 0, openBet_ = 0;
    int64_t roundsInChunk_ = 0;

    // Sessions: per spin index the wins and bets summed over sessions, and each session's balance
    // change in bets every kCheckpointEvery spins.
    int64_t sessions_ = 0;
    std::vector<double> curveWin_, curveBet_;
    std::vector<std::vector<double>> balances_;
    int sessionSpin_ = 0;
    double sessionStart_ = 0;
};

}  // namespace nl
