#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/Coins.h"

namespace nl {

struct SpinRecord;

// The figures of a PAR sheet gathered from the spins of one outcome table, as sums that merge:
// a run's figures are the merge of its chunks' in chunk order, whichever process played them.
// A round is a paid spin with the free spins it started (also those its free spins added).
//
// The jackpot pool is one for all the spins of a table, as on the server, although each chunk is
// played by a process whose pool starts at the seed. A chunk's pool differs from the carried one
// only until its first claim (a claim sets the pool back to the seed), so the chunk holds its
// first claim's round out of its figures, and the merge pays that claim what the carried pool
// held, exactly in coins: the pool before the chunk, less the seed, on top of what it paid in the
// chunk. The spins themselves do not depend on what a claim paid.
class ParStats {
public:
    // Win buckets of a round, in bets: 0, below 1, exactly 1, then up to 2, 5, 10, 20, 50, 100,
    // 200, 500, 1000, 2000, 5000, 10000 and above.
    static constexpr size_t kBuckets = 16;
    static const std::array<double, kBuckets - 1> kBucketTops;
    static constexpr size_t kTopWins = 10;
    // Session curves sample the balance every this many spins.
    static constexpr int kCheckpointEvery = 10;

    struct Sums {
        double n = 0, x = 0, xx = 0, x3 = 0, x4 = 0;  // count, sums of the first four powers
        void Add(double v) {
            n += 1;
            x += v;
            xx += v * v;
            x3 += v * v * v;
            x4 += v * v * v * v;
        }
        double Mean() const { return n > 0 ? x / n : 0; }
        double Sd() const;
        // The half width of the 90 % interval of Sd, from the fourth central moment.
        double SdHalfWidth() const;
    };

    struct TopWin {
        double bets = 0;    // the round's win in bets
        int64_t chunk = 0;  // where it was played
        int64_t round = 0;  // rounds before it in its chunk
    };

    // The symbols of the game (names and the pays of runs of 1 to 5, in line bets), its bonus
    // symbol, and the chunk this sheet's spins belong to. `sessionSpins` > 0 records the curve of
    // each session's first spins.
    // `poolSeed` is what the pool holds after every claim, `poolStart` when the chunk begins.
    void Begin(std::vector<std::string> symbolNames, std::vector<std::array<int, 5>> pays, int bonusIndex,
               int64_t chunk, int sessionSpins, Coins poolSeed, Coins poolStart);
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
    double Rtp() const { return bet_ > 0 ? (win_ + poolPaid_.ToDouble()) / bet_ : 0; }
    double RtpHalfWidth() const;
    int64_t Spins() const { return spins_; }
    int64_t Jackpots() const { return jackpots_; }
    // What the claims paid, the spins' contributions to the pool and the pool after the last
    // spin, in coins; claims that paid other than the contributions add up to.
    Coins PoolPaid() const { return poolPaid_; }
    Coins Contributions() const { return contributions_; }
    Coins Pool() const { return pool_; }
    int64_t PoolMismatches() const { return poolMismatches_; }
    // Free spins that broke the series' rules: a symbol other than the one the series began
    // with, or the series symbol showing in enough columns to pay and not expanded.
    int64_t SeriesFaults() const { return seriesFaults_; }
    int64_t Rounds() const { return static_cast<int64_t>(roundR_.n); }

    // The sheet's figures as a game maker reads them.
    nlohmann::ordered_json Figures() const;
    // A session study's: the cumulative return after each of the sessions' first spins and the
    // quartiles of the sessions' balance change (in total bets) every kCheckpointEvery spins.
    nlohmann::ordered_json SessionFigures() const;

private:
    // The chunk's first claim while the pool it met is not known yet.
    struct Held {
        bool any = false;
        double spinWin = 0, spinBet = 0;                   // the claim's spin
        double roundWin = 0, roundBet = 0, roundPool = 0;  // its round, once closed
        int64_t round = 0;
        int64_t curveSpin = -1;                            // the spin's index in its session's curve
        int64_t session = -1;                              // its session among this chunk's curves
        int64_t checkpoint = 0;                            // that session's first checkpoint after it
        std::vector<double> checkpointBets;                // the total bets of those checkpoints
        std::vector<double> checkpointWin, checkpointBet;  // the session's sums at them, coins
    };

    void CloseRound();
    void CheckSeries(const SpinRecord& r);
    void AddRound(double win, double bet, double pool, int64_t chunk, int64_t round);
    // Adds the held claim with `extra` coins on top of what it paid in its chunk.
    void Settle(const Held& held, int64_t chunk, Coins extra, size_t sessionBase);
    static size_t Bucket(double bets);

    std::vector<std::string> names_;
    std::vector<std::array<int, 5>> pays_;  // only for the chunk being played
    int bonusIndex_ = -1;
    int64_t chunk_ = 0;
    int sessionSpins_ = 0;

    int64_t spins_ = 0, paidSpins_ = 0, freeSpins_ = 0;
    double bet_ = 0, win_ = 0;  // win_ without the pool's claims
    double lineWin_ = 0, scatterWin_ = 0, freeWin_ = 0, bonusWin_ = 0;
    std::vector<std::array<double, 5>> lineBySymbol_;  // paid spins' line wins, coins
    std::vector<std::array<int64_t, 5>> lineHits_;     // and how many lines won them
    // Free spins by their series symbol: spins and their wins in coins.
    std::vector<int64_t> freeSpinsBySymbol_;
    std::vector<double> freeWinBySymbol_;
    double freeTriggerBet_ = 0;   // the total bets of the spins that started a series, per series
    double bonusTriggerBet_ = 0;  // and of those that opened the pick bonus
    // The pick bonus's prizes in total bets of the spin that opened it (to 1/10,000), and how
    // often each was won.
    std::map<int64_t, int64_t> bonusPrizes_;
    double gambleWin_ = 0;  // wins of paid spins that leave no free spins: what a colour gamble risks
    int64_t hits_ = 0, hitsNoPush_ = 0;
    int64_t freeTriggers_ = 0, freeRetriggers_ = 0, bonusTriggers_ = 0, jackpots_ = 0, reachable_ = 0;
    Sums spinX_;  // a spin's win in total bets
    // Rounds: win and bet in coins, their products, and the win in bets.
    double roundW_ = 0, roundB_ = 0, roundWW_ = 0, roundBB_ = 0, roundWB_ = 0;
    // The rounds' pool wins: sum, squares and products with the bet.
    double roundJ_ = 0, roundJJ_ = 0, roundJB_ = 0;
    Sums roundR_;

    Coins poolSeed_, pool_, poolPaid_, contributions_;
    int64_t poolMismatches_ = 0;
    int64_t seriesFaults_ = 0;
    int64_t laterSpins_ = 0;  // spins a later table drew: a new player's series past spin 101
    int seriesSymbol_ = -1;   // the symbol of the series being played; -1 between series
    Held held_;
    bool begun_ = false;    // played or merged into: an empty sheet takes its first merge as it is
    bool holding_ = false;  // the open round is the held claim's
    std::array<int64_t, kBuckets> bucketRounds_{};
    std::array<double, kBuckets> bucketWin_{};  // coins
    std::vector<TopWin> top_;

    // The open round.
    bool open_ = false;
    double openWin_ = 0, openBet_ = 0, openPool_ = 0;
    int64_t roundsInChunk_ = 0;

    // Sessions: per spin index the wins and bets summed over sessions, and each session's balance
    // change in bets every kCheckpointEvery spins.
    int64_t sessions_ = 0;
    std::vector<double> curveWin_, curveBet_;
    std::vector<std::vector<double>> balances_;
    int sessionSpin_ = 0;
    double sessionStart_ = 0;
    double sessionWin_ = 0, sessionBet_ = 0;  // the open session's, coins
    // Per checkpoint, over sessions: the count and the sums of each session's win W and bet B
    // so far, W^2, B^2 and WB (the interval of the cumulative return there).
    std::vector<std::array<double, 6>> checkpointSums_;
};

}  // namespace nl
