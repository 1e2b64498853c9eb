/*
 * Gathers the sums of a simulated run spin by spin and turns them into returns, hit rates, spreads
 * and 90 % intervals as JSON. Begin sizes the tables for one chunk, BeginSession and Add take the
 * spins in play order, and End closes the last round. ToJson and FromJson carry the raw sums, and
 * Merge joins finished chunks in chunk order before Figures and SessionFigures derive the numbers.
 * A round is a paid spin with the free spins that follow it, and the intervals of the return rest
 * on rounds, not single spins. A chunk cannot know how large the jackpot pool had grown before it,
 * so its first claim is held apart in held_ until Merge can settle it.
 */
#include "app/sim/ParStats.h"

#include <algorithm>
#include <cmath>

#include "engine/SpinRecord.h"
#include "model/JackpotService.h"
#include "model/PayData.h"

namespace nl {
namespace {

using Json = nlohmann::ordered_json;

// 90 % two-sided.
constexpr double kZ90 = 1.6448536269514722;

// The order n, x, xx, x3, x4 is the format: SumsFrom reads by position, so the two change
// together.
Json SumsJson(const ParStats::Sums& s) {
    return Json::array({s.n, s.x, s.xx, s.x3, s.x4});
}

// A short array or a value that is no number throws from at() or get().
ParStats::Sums SumsFrom(const nlohmann::json& j) {
    ParStats::Sums s;
    s.n = j.at(0).get<double>();
    s.x = j.at(1).get<double>();
    s.xx = j.at(2).get<double>();
    s.x3 = j.at(3).get<double>();
    s.x4 = j.at(4).get<double>();
    return s;
}

// Sums of powers simply add, so the spread of the merged values follows without going back to the
// single values.
void AddSums(ParStats::Sums& a, const ParStats::Sums& b) {
    a.n += b.n;
    a.x += b.x;
    a.xx += b.xx;
    a.x3 += b.x3;
    a.x4 += b.x4;
}

// Amounts travel as text to stay exact. Text that does not parse becomes a default Coins, while a
// JSON value that is no string throws.
Coins CoinsFrom(const nlohmann::json& j) {
    return Coins::Parse(j.get<std::string>()).value_or(Coins());
}

// A denominator of zero or less gives 0, so a run without bets, jackpots or triggers still makes a
// sheet with plain numbers in it.
double Ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

}  // namespace

// The upper ends of the buckets, inclusive from index 3 on. The 1 stands twice because index 1
// holds wins below the bet and index 2 wins of exactly the bet. The last bucket has no top, hence
// one entry fewer than kBuckets.
const std::array<double, ParStats::kBuckets - 1> ParStats::kBucketTops = {
    0, 1, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

// The sample deviation from the raw sums, dividing by n - 1. The values 0, 0 and 3 give n = 3, x =
// 3, xx = 9, so the mean is 1 and the result sqrt((9 - 3) / 2), about 1.73.
double ParStats::Sums::Sd() const {
    if (n < 2) {
        return 0;
    }
    const double mean = x / n;
    // Rounding can push the difference slightly below zero when the values are nearly equal;
    // without the clamp the root would be NaN.
    return std::sqrt(std::max(0.0, (xx - n * mean * mean) / (n - 1)));
}

// The 90 % half width of Sd() itself. The variance of s is about Var(s^2) / (4 s^2), which is
// where the division by 2 * sd comes from. Fewer than four values, or values without spread, give
// 0.
double ParStats::Sums::SdHalfWidth() const {
    const double sd = Sd();
    if (n < 4 || sd <= 0) {
        return 0;
    }
    // The central moments from the raw sums; Var(s^2) ~ (m4 - s^4) / n and s = sqrt(s^2).
    const double m = x / n;
    // Second and fourth moments about the mean, expanded in the raw sums. The last factor is 3
    // because the terms -4 m^4 and +m^4 fall together.
    const double m2 = xx / n - m * m;
    const double m4 = x4 / n - 4 * m * x3 / n + 6 * m * m * xx / n - 3 * m * m * m * m;
    const double varS2 = std::max(0.0, m4 - m2 * m2) / n;
    return kZ90 * std::sqrt(varS2) / (2 * sd);
}

// Sets up the layout and the pool of one chunk. Counts and money sums are not reset here, so it
// belongs on a fresh object, before the first Add.
void ParStats::Begin(std::vector<std::string> symbolNames, std::vector<std::array<int, 5>> pays,
                     int bonusIndex, int64_t chunk, int sessionSpins, Coins poolSeed, Coins poolStart) {
    begun_ = true;
    poolSeed_ = poolSeed;
    pool_ = poolStart;
    names_ = std::move(symbolNames);
    pays_ = std::move(pays);
    // Add checks a symbol against lineBySymbol_ and then indexes pays_ with it, so both need one
    // row per name. Rows missing from the pay data become zeros.
    pays_.resize(names_.size());
    bonusIndex_ = bonusIndex;
    chunk_ = chunk;
    sessionSpins_ = sessionSpins;
    lineBySymbol_.assign(names_.size(), {});
    lineHits_.assign(names_.size(), {});
    freeSpinsBySymbol_.assign(names_.size(), 0);
    freeWinBySymbol_.assign(names_.size(), 0);
    // Without sessions the curves stay empty, and the session part of Add is skipped.
    if (sessionSpins_ > 0) {
        curveWin_.assign(static_cast<size_t>(sessionSpins_), 0);
        curveBet_.assign(static_cast<size_t>(sessionSpins_), 0);
    }
}

// Starts a new player. The open round is closed first, or free spins at the start of the new
// session would be added to the last player's round. `balance` is the zero point of this session's
// checkpoints.
void ParStats::BeginSession(double balance) {
    CloseRound();
    ++sessions_;
    sessionSpin_ = 0;
    sessionStart_ = balance;
    sessionWin_ = sessionBet_ = 0;
    if (sessionSpins_ > 0) {
        // One row per session; Add writes to the last row, and its index is the session's number
        // within the chunk.
        balances_.emplace_back();
    }
}

// Finds the bucket of a round's win in bets: 0.5 gives 1, exactly 1 gives 2, 1.5 gives 3, 5 gives
// 4 (its top is inclusive) and 12,000 gives the last one.
size_t ParStats::Bucket(double bets) {
    if (bets <= 0) {
        return 0;
    }
    if (bets < 1) {
        return 1;
    }
    // The exact comparison is meant: a win equal to its bet divides to exactly 1.
    if (bets == 1) {
        return 2;
    }
    for (size_t i = 3; i < kBucketTops.size(); ++i) {
        if (bets <= kBucketTops[i]) {
            return i;
        }
    }
    return kBuckets - 1;
}

// Enters one finished round. Besides the totals it keeps squares and cross products of win, pool
// part and bet, because RatioHalfWidth needs them to allow for bets that differ between rounds. A
// round without a bet counts as 0 bets.
void ParStats::AddRound(double win, double bet, double pool, int64_t chunk, int64_t round) {
    const double bets = Ratio(win, bet);
    roundW_ += win;
    roundB_ += bet;
    roundWW_ += win * win;
    roundBB_ += bet * bet;
    roundWB_ += win * bet;
    roundJ_ += pool;
    roundJJ_ += pool * pool;
    roundJB_ += pool * bet;
    roundR_.Add(bets);
    const size_t b = Bucket(bets);
    ++bucketRounds_[b];
    bucketWin_[b] += win;
    // The list is kept in falling order, so back() is the smallest win still listed. A full list
    // takes only a strictly larger win, and the stable sort leaves the earlier of two equal wins
    // in front.
    if (bets > 0 && (top_.size() < kTopWins || bets > top_.back().bets)) {
        top_.push_back({bets, chunk, round});
        std::stable_sort(top_.begin(), top_.end(),
                         [](const TopWin& a, const TopWin& c) { return a.bets > c.bets; });
        if (top_.size() > kTopWins) {
            top_.pop_back();
        }
    }
}

// Ends the open round, if there is one, so calling it twice does no harm. A round with the chunk's
// first jackpot claim goes to held_ instead of the sums; Settle enters it later.
void ParStats::CloseRound() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (holding_) {
        holding_ = false;
        held_.roundWin = openWin_;
        held_.roundBet = openBet_;
        held_.roundPool = openPool_;
        held_.round = roundsInChunk_;
    } else {
        AddRound(openWin_, openBet_, openPool_, chunk_, roundsInChunk_);
    }
    // Held rounds are numbered too, so a round number in the list of top wins names the same round
    // of the chunk either way.
    ++roundsInChunk_;
}

// Enters a chunk's held claim once it is known how much more the pool held. The spin and its round
// were left out of spinX_ and the round sums, so they go in whole. Curves, balances and
// checkpoints already contain the claim at its smaller size, so they only get the difference.
void ParStats::Settle(const Held& h, int64_t chunk, Coins extra, size_t sessionBase) {
    const double more = extra.ToDouble();
    poolPaid_ += extra;
    spinX_.Add(Ratio(h.spinWin + more, h.spinBet));
    AddRound(h.roundWin + more, h.roundBet, h.roundPool + more, chunk, h.round);
    if (h.curveSpin >= 0 && static_cast<size_t>(h.curveSpin) < curveWin_.size()) {
        curveWin_[static_cast<size_t>(h.curveSpin)] += more;
    }
    // The session number counts within the chunk; sessionBase, the number of sessions merged
    // before it, turns it into a row of the joined list.
    if (h.session >= 0 && sessionBase + static_cast<size_t>(h.session) < balances_.size()) {
        std::vector<double>& session = balances_[sessionBase + static_cast<size_t>(h.session)];
        for (size_t k = 0; k < h.checkpointBets.size(); ++k) {
            const size_t at = static_cast<size_t>(h.checkpoint) + k;
            if (at < session.size()) {
                session[at] += Ratio(more, h.checkpointBets[k]);
            }
            if (at < checkpointSums_.size() && k < h.checkpointWin.size() && k < h.checkpointBet.size()) {
                auto& c = checkpointSums_[at];
                const double w = h.checkpointWin[k];
                c[1] += more;
                // Swaps the old square for the new one: a session win of 100 that grows by 20 adds
                // 14,400 - 10,000 = 4,400. The sums of bets stay as they are, since a larger claim
                // changes no bet.
                c[3] += (w + more) * (w + more) - w * w;
                c[5] += more * h.checkpointBet[k];
            }
        }
    }
}

// Takes one spin, in the order of play: the open round, the free-spin series, the pool and the
// session position all carry over from the spin before.
void ParStats::Add(const SpinRecord& r) {
    // The sheet's statistics are sums of many spins in floating point; the record's exact amounts
    // meet them here.
    const double bonus = r.bonusWin.ToDouble();
    const double lineWin = r.lineWin.ToDouble();
    const double scatterReturn = r.scatterReturn.ToDouble();
    const double jackpotWin = r.jackpotWin.ToDouble();
    const double totalBet = r.totalBet.ToDouble();
    // Summed here rather than by the record, so the bonus column is counted once either way.
    const double win = lineWin + scatterReturn + jackpotWin + bonus;
    // The charged amount goes into the sums that returns are divided by. The total bet is the unit
    // in which a spin's win, a bonus prize and a balance are expressed.
    const double charged = r.Charged().ToDouble();
    ++spins_;
    laterSpins_ += r.totalSpin >= 101 ? 1 : 0;
    bet_ += charged;
    win_ += win - jackpotWin;  // the pool's part is summed exactly, in poolPaid_
    if (r.free) {
        ++freeSpins_;
        CheckSeries(r);
        // Bonus wins are left out because bonusWin_ collects them for paid and free spins alike.
        // That way lineWin_, scatterWin_, freeWin_ and bonusWin_ do not overlap and add up to
        // win_, apart from rounding.
        freeWin_ += win - jackpotWin - bonus;
        if (r.indexRandom >= 0 && static_cast<size_t>(r.indexRandom) < freeSpinsBySymbol_.size()) {
            ++freeSpinsBySymbol_[static_cast<size_t>(r.indexRandom)];
            freeWinBySymbol_[static_cast<size_t>(r.indexRandom)] += win - jackpotWin - bonus;
        }
        if (!open_) {
            // Free spins left over from before the sheet began: a round of their own, without a bet.
            open_ = true;
            openWin_ = openBet_ = openPool_ = 0;
        }
    } else {
        // The previous round ends only here, when the next paid spin shows that no more free spins
        // follow. It has to be closed before the open sums are overwritten.
        CloseRound();
        open_ = true;
        openWin_ = openPool_ = 0;
        openBet_ = charged;
        ++paidSpins_;
        lineWin_ += lineWin;
        scatterWin_ += scatterReturn;
        // Splits the line wins of paid spins by symbol and run length, recomputed from the pay
        // table: a bet of 2 on a run that pays 25 adds 50. Entries outside the tables are passed
        // over.
        for (const auto& line : r.lines) {
            if (line.symbol >= 0 && static_cast<size_t>(line.symbol) < lineBySymbol_.size() &&
                line.count >= 1 && line.count <= 5) {
                const auto symbol = static_cast<size_t>(line.symbol);
                const auto count = static_cast<size_t>(line.count - 1);
                lineBySymbol_[symbol][count] += r.bet.ToDouble() * pays_[symbol][count];
                ++lineHits_[symbol][count];
            }
        }
    }
    openWin_ += win;
    openPool_ += jackpotWin;
    bonusWin_ += bonus;
    // The chunk's own pool, as its server keeps it: every spin adds its share, a claim pays the
    // pool and leaves the seed.
    const Coins share = JackpotService::Contribution(r.totalBet);
    contributions_ += share;
    // The share goes in before the claim is looked at, so a claiming spin wins its own share too:
    // a pool of 1,500 and a share of 1 must pay 1,501, or the claim counts as a mismatch.
    pool_ += share;
    bool holdSpin = false;
    if (r.jackpot) {
        poolMismatches_ += r.jackpotWin == pool_ ? 0 : 1;
        poolPaid_ += r.jackpotWin;
        pool_ = poolSeed_;
        // Only the first claim depends on earlier chunks; later ones start from the seed this
        // chunk itself put back. jackpots_ is raised further down, so here it still counts the
        // claims before this spin.
        if (jackpots_ == 0) {
            holdSpin = true;
            holding_ = true;
            held_ = Held();
            held_.any = true;
            held_.spinWin = win;
            held_.spinBet = totalBet;
            // Notes where the claim touches the session figures. The row's present size is the
            // index of the next checkpoint: with two stored, corrections start at index 2. A claim
            // after the session's counted spins has no place on the curve and gets -1.
            if (sessionSpins_ > 0 && !balances_.empty()) {
                held_.session = static_cast<int64_t>(balances_.size()) - 1;
                held_.checkpoint = static_cast<int64_t>(balances_.back().size());
                held_.curveSpin = sessionSpin_ < sessionSpins_ ? sessionSpin_ : -1;
            }
        }
    }
    if (win > 0) {
        ++hits_;
        // A push hands back the bet and nothing else: the two-scatter return alone.
        if (win != scatterReturn) {
            ++hitsNoPush_;
        }
    }
    // Counts series rather than spins: an award of twice totalFreeSpins is two triggers.
    const int awards = r.freeSpinsAwarded / PayData::totalFreeSpins;
    (r.free ? freeRetriggers_ : freeTriggers_) += awards;
    if (!r.free) {
        freeTriggerBet_ += awards * totalBet;
        // Only a win with no free spins waiting counts as one that could be gambled; bonus and
        // jackpot are not part of it. A gambled win of 10 gains 20 or loses 10 with equal chance,
        // 5 on average, which is the factor 0.5 in Figures.
        if (r.freeSpinsLeft == 0) {
            gambleWin_ += lineWin + scatterReturn;
        }
    }
    if (r.Cells(bonusIndex_) >= 3) {
        ++bonusTriggers_;
        bonusTriggerBet_ += totalBet;
        // The prize in ten-thousandths of the total bet, rounded to a whole number so that equal
        // prizes share one key: 2.5 bets become 25,000.
        ++bonusPrizes_[static_cast<int64_t>(std::llround(Ratio(bonus, totalBet) * 10'000))];
    }
    jackpots_ += r.jackpot ? 1 : 0;
    reachable_ += r.state.allowWild && r.state.allowWin ? 1 : 0;
    // The held spin enters spinX_ in Settle, with its final size; adding it here as well would
    // count it twice.
    if (!holdSpin) {
        spinX_.Add(Ratio(win, totalBet));
    }

    if (sessionSpins_ > 0 && !balances_.empty()) {
        sessionWin_ += win;
        sessionBet_ += charged;
        // Spins past the session's length, such as a series of free spins that runs on, still
        // count in the session's totals but have no place on the curve.
        if (sessionSpin_ < sessionSpins_) {
            curveWin_[static_cast<size_t>(sessionSpin_)] += win;
            curveBet_[static_cast<size_t>(sessionSpin_)] += charged;
        }
        ++sessionSpin_;
        // sessionSpin_ has just been raised, so it is the number of spins played, and the first
        // checkpoint falls after kCheckpointEvery spins at index 0.
        if (sessionSpin_ <= sessionSpins_ && sessionSpin_ % kCheckpointEvery == 0) {
            // The gain or loss since the session began, in total bets of the current spin.
            balances_.back().push_back(Ratio(r.balanceAfter.ToDouble() - sessionStart_, totalBet));
            const size_t k = static_cast<size_t>(sessionSpin_ / kCheckpointEvery - 1);
            if (checkpointSums_.size() <= k) {
                checkpointSums_.resize(k + 1, {});
            }
            // Over the sessions that reached this checkpoint: count, win, bet, win squared, bet
            // squared, win times bet. Settle and SessionFigures rely on these positions.
            auto& c = checkpointSums_[k];
            c[0] += 1;
            c[1] += sessionWin_;
            c[2] += sessionBet_;
            c[3] += sessionWin_ * sessionWin_;
            c[4] += sessionBet_ * sessionBet_;
            c[5] += sessionWin_ * sessionBet_;
            // Checkpoints from the claim to the end of its session contain the claim, so what is
            // needed to correct them is kept. The three lists grow together; entry k belongs to
            // checkpoint held_.checkpoint + k.
            if (held_.any && held_.session == static_cast<int64_t>(balances_.size()) - 1) {
                held_.checkpointBets.push_back(totalBet);
                held_.checkpointWin.push_back(sessionWin_);
                held_.checkpointBet.push_back(sessionBet_);
            }
        }
    }
}

// Checks a free spin against the rules of its series: a valid symbol, the same symbol as the spin
// before, and an expansion when the symbol shows in enough columns. A spin counts as one fault at
// most, however many rules it breaks.
void ParStats::CheckSeries(const SpinRecord& r) {
    const int symbol = r.indexRandom;
    bool fault = symbol < 0 || (seriesSymbol_ >= 0 && symbol != seriesSymbol_);
    if (symbol >= 0 && static_cast<size_t>(symbol) < pays_.size() && !r.expanded) {
        // The symbol expands once it shows in as many columns as its shortest paying run.
        int run = 3;
        // The first paying count is the run needed: a symbol whose pays start at index 1 needs two
        // columns. One that pays nothing keeps the default of 3.
        for (size_t c = 0; c < 5; ++c) {
            if (pays_[static_cast<size_t>(symbol)][c] > 0) {
                run = static_cast<int>(c) + 1;
                break;
            }
        }
        int columns = 0;
        for (const auto& column : r.window) {
            columns += std::find(column.begin(), column.end(), symbol) != column.end() ? 1 : 0;
        }
        fault = fault || columns >= run;
    }
    seriesFaults_ += fault ? 1 : 0;
    // A last free spin that wins spins again ends its series and begins a new one, with a symbol
    // of its own.
    const bool newSeries = r.freeSpinsAwarded > 0 && r.freeSpinsLeft <= PayData::totalFreeSpins;
    // -1 means the next free spin may bring any valid symbol. An award with older spins still left
    // lifts freeSpinsLeft above totalFreeSpins, so the series goes on and keeps its symbol.
    seriesSymbol_ = r.freeSpinsLeft > 0 && !newSeries ? symbol : -1;
}

// The last round has no paid spin after it to close it. ToJson does not write an open round, so
// End has to come first or that round is lost from the round sums.
void ParStats::End() {
    CloseRound();
}

// Adds a finished chunk to this one. The order of the calls matters: the pool, the session rows
// and the order of equal top wins all follow from it.
void ParStats::Merge(const ParStats& o) {
    // The pool this one ended with is the pool `o` began with: its first claim paid that much
    // more than in its own chunk, where the pool began at the seed.
    const bool first = !begun_;
    begun_ = true;
    // With a seed of 1,000 and a pool that stands at 1,700, `o` began 700 short, so a first claim
    // it saw as 1,050 settles at 1,750. The first chunk has nothing before it and needs no
    // correction.
    const Coins extra = first ? Coins() : pool_ - o.poolSeed_;
    // Read before the rows of `o` are appended, or Settle would correct the wrong session.
    const size_t sessionBase = balances_.size();
    // An empty target takes its layout from the first chunk. The loops below stop at the shorter
    // table, so without these sizes they would add nothing.
    if (first || names_.empty()) {
        poolSeed_ = o.poolSeed_;
        names_ = o.names_;
        pays_ = o.pays_;
        bonusIndex_ = o.bonusIndex_;
        sessionSpins_ = o.sessionSpins_;
        lineBySymbol_.assign(names_.size(), {});
        lineHits_.assign(names_.size(), {});
        freeSpinsBySymbol_.assign(names_.size(), 0);
        freeWinBySymbol_.assign(names_.size(), 0);
        curveWin_.assign(o.curveWin_.size(), 0);
        curveBet_.assign(o.curveBet_.size(), 0);
    }
    spins_ += o.spins_;
    paidSpins_ += o.paidSpins_;
    freeSpins_ += o.freeSpins_;
    bet_ += o.bet_;
    win_ += o.win_;
    lineWin_ += o.lineWin_;
    scatterWin_ += o.scatterWin_;
    freeWin_ += o.freeWin_;
    bonusWin_ += o.bonusWin_;
    for (size_t s = 0; s < lineBySymbol_.size() && s < o.lineBySymbol_.size(); ++s) {
        for (size_t c = 0; c < 5; ++c) {
            lineBySymbol_[s][c] += o.lineBySymbol_[s][c];
        }
    }
    for (size_t sy = 0; sy < lineHits_.size() && sy < o.lineHits_.size(); ++sy) {
        for (size_t c = 0; c < 5; ++c) {
            lineHits_[sy][c] += o.lineHits_[sy][c];
        }
    }
    for (size_t sy = 0; sy < freeSpinsBySymbol_.size() && sy < o.freeSpinsBySymbol_.size(); ++sy) {
        freeSpinsBySymbol_[sy] += o.freeSpinsBySymbol_[sy];
        freeWinBySymbol_[sy] += o.freeWinBySymbol_[sy];
    }
    freeTriggerBet_ += o.freeTriggerBet_;
    bonusTriggerBet_ += o.bonusTriggerBet_;
    gambleWin_ += o.gambleWin_;
    for (const auto& [prize, n] : o.bonusPrizes_) {
        bonusPrizes_[prize] += n;
    }
    hits_ += o.hits_;
    hitsNoPush_ += o.hitsNoPush_;
    freeTriggers_ += o.freeTriggers_;
    freeRetriggers_ += o.freeRetriggers_;
    bonusTriggers_ += o.bonusTriggers_;
    jackpots_ += o.jackpots_;
    reachable_ += o.reachable_;
    AddSums(spinX_, o.spinX_);
    roundW_ += o.roundW_;
    roundB_ += o.roundB_;
    roundWW_ += o.roundWW_;
    roundBB_ += o.roundBB_;
    roundWB_ += o.roundWB_;
    AddSums(roundR_, o.roundR_);
    for (size_t b = 0; b < kBuckets; ++b) {
        bucketRounds_[b] += o.bucketRounds_[b];
        bucketWin_[b] += o.bucketWin_[b];
    }
    // Entries from earlier chunks stand in front before the stable sort, so equal wins keep chunk
    // order and the list does not depend on which chunk finished first.
    top_.insert(top_.end(), o.top_.begin(), o.top_.end());
    std::stable_sort(top_.begin(), top_.end(),
                     [](const TopWin& a, const TopWin& c) { return a.bets > c.bets; });
    if (top_.size() > kTopWins) {
        top_.resize(kTopWins);
    }
    sessions_ += o.sessions_;
    for (size_t i = 0; i < curveWin_.size() && i < o.curveWin_.size(); ++i) {
        curveWin_[i] += o.curveWin_[i];
        curveBet_[i] += o.curveBet_[i];
    }
    balances_.insert(balances_.end(), o.balances_.begin(), o.balances_.end());
    if (checkpointSums_.size() < o.checkpointSums_.size()) {
        checkpointSums_.resize(o.checkpointSums_.size(), {});
    }
    for (size_t k = 0; k < o.checkpointSums_.size(); ++k) {
        for (size_t i = 0; i < 6; ++i) {
            checkpointSums_[k][i] += o.checkpointSums_[k][i];
        }
    }
    roundJ_ += o.roundJ_;
    roundJJ_ += o.roundJJ_;
    roundJB_ += o.roundJB_;
    poolPaid_ += o.poolPaid_;
    contributions_ += o.contributions_;
    poolMismatches_ += o.poolMismatches_;
    seriesFaults_ += o.seriesFaults_;
    laterSpins_ += o.laterSpins_;
    // Comes after the balances and checkpoint sums have been joined, because it corrects them in
    // place. The first chunk's claim passes through here as well, with nothing extra, since its
    // round is not yet in the sums.
    if (o.held_.any) {
        Settle(o.held_, o.chunk_, extra, sessionBase);
    }
    // After a claim the pool restarted from the seed inside `o`, so its final value stands.
    // Without one it only grew: 1,700 here and contributions of 50 there leave 1,750.
    pool_ = o.jackpots_ > 0 ? o.pool_ : (first ? o.pool_ : pool_ + o.contributions_);
}

namespace {

// The 90 % half width of the ratio sum(A) / sum(B) over n rounds, from the sums of A, B, A^2,
// B^2 and AB.
double RatioHalfWidth(double n, double a, double b, double aa, double bb, double ab) {
    // Two rounds are the least that show a spread; with fewer, or without bets, the width is
    // infinite and callers writing JSON put 0 in its place.
    if (n < 2 || b <= 0) {
        return INFINITY;
    }
    const double r = a / b;
    const double meanB = b / n;
    // The residuals A - r B sum to zero, so no mean is taken off. Two rounds with bets of 1 and
    // wins of 0 and 2 give r = 1, ss = 4 - 4 + 2 = 2, var = 1 and a half width of about 1.645.
    const double ss = aa - 2 * r * ab + r * r * bb;  // sum of (A - r B)^2
    const double var = std::max(0.0, ss / (n - 1)) / (n * meanB * meanB);
    return kZ90 * std::sqrt(var);
}

// The 90 % interval of a rate of `k` events in `n` trials (Wilson's).
std::pair<double, double> RateInterval(double k, double n) {
    if (n <= 0) {
        return {0, 0};
    }
    // Unlike p plus or minus an error, this keeps a width when nothing was seen: 0 events in 100
    // trials give 0 to about 0.026.
    const double p = k / n;
    const double z2 = kZ90 * kZ90;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = kZ90 * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace

// Infinite until there are two rounds and a bet, which no finite target can meet. A round still in
// held_ is not part of it.
double ParStats::RtpHalfWidth() const {
    // The ratio estimator's variance from the round sums: Var(W - R B) / (n mean(B)^2).
    return RatioHalfWidth(roundR_.n, roundW_, roundB_, roundWW_, roundBB_, roundWB_);
}

// Writes the raw sums, not the figures, so that chunks can be merged after the trip. Many values
// are plain arrays read back by position, so a change of order here needs the same change in
// FromJson.
Json ParStats::ToJson() const {
    Json j;
    j["names"] = names_;
    j["pays"] = pays_;
    j["bonusIndex"] = bonusIndex_;
    j["chunk"] = chunk_;
    j["sessionSpins"] = sessionSpins_;
    j["counts"] = {spins_,        paidSpins_,      freeSpins_,     hits_,     hitsNoPush_,
                   freeTriggers_, freeRetriggers_, bonusTriggers_, jackpots_, reachable_};
    j["money"] = {bet_, win_, lineWin_, scatterWin_, freeWin_, bonusWin_};
    Json lines = Json::array();
    for (const auto& row : lineBySymbol_) {
        lines.push_back(row);
    }
    j["lineBySymbol"] = std::move(lines);
    j["lineHits"] = lineHits_;
    j["freeBySymbol"] = {freeSpinsBySymbol_, freeWinBySymbol_};
    j["triggerBets"] = {freeTriggerBet_, bonusTriggerBet_, gambleWin_};
    Json prizes = Json::array();
    for (const auto& [prize, n] : bonusPrizes_) {
        prizes.push_back({prize, n});
    }
    j["bonusPrizes"] = std::move(prizes);
    j["spinX"] = SumsJson(spinX_);
    j["rounds"] = {roundW_, roundB_, roundWW_, roundBB_, roundWB_, roundJ_, roundJJ_, roundJB_};
    // As text, because a double could not hold each amount exactly, and Merge takes differences of
    // these.
    j["pool"] = {poolSeed_.ToString(), pool_.ToString(), poolPaid_.ToString(), contributions_.ToString()};
    j["poolMismatches"] = poolMismatches_;
    j["seriesFaults"] = seriesFaults_;
    j["laterSpins"] = laterSpins_;
    // Written only when a claim is waiting; FromJson takes a missing key as none.
    if (held_.any) {
        j["held"] = {{"spin", {held_.spinWin, held_.spinBet}},
                     {"round", {held_.roundWin, held_.roundBet, held_.roundPool, held_.round}},
                     {"session", {held_.curveSpin, held_.session, held_.checkpoint}},
                     {"checkpointBets", held_.checkpointBets},
                     {"checkpointSums", {held_.checkpointWin, held_.checkpointBet}}};
    }
    j["roundR"] = SumsJson(roundR_);
    j["bucketRounds"] = bucketRounds_;
    j["bucketWin"] = bucketWin_;
    Json top = Json::array();
    for (const TopWin& t : top_) {
        top.push_back({t.bets, t.chunk, t.round});
    }
    j["top"] = std::move(top);
    j["sessions"] = sessions_;
    j["curveWin"] = curveWin_;
    j["curveBet"] = curveBet_;
    j["balances"] = balances_;
    j["checkpointSums"] = checkpointSums_;
    return j;
}

// The inverse of ToJson. Except for "held", a missing key or a value of the wrong type throws. The
// result counts as begun, so merging into it continues its pool instead of taking over a new
// layout.
ParStats ParStats::FromJson(const nlohmann::json& j) {
    ParStats s;
    s.begun_ = true;
    s.names_ = j.at("names").get<std::vector<std::string>>();
    s.pays_ = j.at("pays").get<std::vector<std::array<int, 5>>>();
    s.bonusIndex_ = j.at("bonusIndex").get<int>();
    s.chunk_ = j.at("chunk").get<int64_t>();
    s.sessionSpins_ = j.at("sessionSpins").get<int>();
    const auto& c = j.at("counts");
    // The same order as "counts" in ToJson; two entries swapped in one place only would exchange
    // their values without an error.
    int64_t* counts[] = {&s.spins_,      &s.paidSpins_,    &s.freeSpins_,      &s.hits_,
                         &s.hitsNoPush_, &s.freeTriggers_, &s.freeRetriggers_, &s.bonusTriggers_,
                         &s.jackpots_,   &s.reachable_};
    for (size_t i = 0; i < std::size(counts); ++i) {
        *counts[i] = c.at(i).get<int64_t>();
    }
    const auto& m = j.at("money");
    // Follows the order of "money" in ToJson.
    double* money[] = {&s.bet_, &s.win_, &s.lineWin_, &s.scatterWin_, &s.freeWin_, &s.bonusWin_};
    for (size_t i = 0; i < std::size(money); ++i) {
        *money[i] = m.at(i).get<double>();
    }
    for (const auto& row : j.at("lineBySymbol")) {
        s.lineBySymbol_.push_back(row.get<std::array<double, 5>>());
    }
    for (const auto& row : j.at("lineHits")) {
        s.lineHits_.push_back(row.get<std::array<int64_t, 5>>());
    }
    s.freeSpinsBySymbol_ = j.at("freeBySymbol").at(0).get<std::vector<int64_t>>();
    s.freeWinBySymbol_ = j.at("freeBySymbol").at(1).get<std::vector<double>>();
    s.freeTriggerBet_ = j.at("triggerBets").at(0).get<double>();
    s.bonusTriggerBet_ = j.at("triggerBets").at(1).get<double>();
    s.gambleWin_ = j.at("triggerBets").at(2).get<double>();
    for (const auto& p : j.at("bonusPrizes")) {
        s.bonusPrizes_[p.at(0).get<int64_t>()] = p.at(1).get<int64_t>();
    }
    s.spinX_ = SumsFrom(j.at("spinX"));
    const auto& r = j.at("rounds");
    s.roundW_ = r.at(0).get<double>();
    s.roundB_ = r.at(1).get<double>();
    s.roundWW_ = r.at(2).get<double>();
    s.roundBB_ = r.at(3).get<double>();
    s.roundWB_ = r.at(4).get<double>();
    s.roundJ_ = r.at(5).get<double>();
    s.roundJJ_ = r.at(6).get<double>();
    s.roundJB_ = r.at(7).get<double>();
    const auto& pool = j.at("pool");
    s.poolSeed_ = CoinsFrom(pool.at(0));
    s.pool_ = CoinsFrom(pool.at(1));
    s.poolPaid_ = CoinsFrom(pool.at(2));
    s.contributions_ = CoinsFrom(pool.at(3));
    s.poolMismatches_ = j.at("poolMismatches").get<int64_t>();
    s.seriesFaults_ = j.at("seriesFaults").get<int64_t>();
    s.laterSpins_ = j.at("laterSpins").get<int64_t>();
    // The lists of checkpoints must come back with equal lengths, as Settle pairs their entries by
    // index.
    if (auto h = j.find("held"); h != j.end()) {
        Held& held = s.held_;
        held.any = true;
        held.spinWin = h->at("spin").at(0).get<double>();
        held.spinBet = h->at("spin").at(1).get<double>();
        const auto& round = h->at("round");
        held.roundWin = round.at(0).get<double>();
        held.roundBet = round.at(1).get<double>();
        held.roundPool = round.at(2).get<double>();
        held.round = round.at(3).get<int64_t>();
        const auto& session = h->at("session");
        held.curveSpin = session.at(0).get<int64_t>();
        held.session = session.at(1).get<int64_t>();
        held.checkpoint = session.at(2).get<int64_t>();
        held.checkpointBets = h->at("checkpointBets").get<std::vector<double>>();
        held.checkpointWin = h->at("checkpointSums").at(0).get<std::vector<double>>();
        held.checkpointBet = h->at("checkpointSums").at(1).get<std::vector<double>>();
    }
    s.roundR_ = SumsFrom(j.at("roundR"));
    s.bucketRounds_ = j.at("bucketRounds").get<std::array<int64_t, kBuckets>>();
    s.bucketWin_ = j.at("bucketWin").get<std::array<double, kBuckets>>();
    for (const auto& t : j.at("top")) {
        s.top_.push_back({t.at(0).get<double>(), t.at(1).get<int64_t>(), t.at(2).get<int64_t>()});
    }
    s.sessions_ = j.at("sessions").get<int64_t>();
    s.curveWin_ = j.at("curveWin").get<std::vector<double>>();
    s.curveBet_ = j.at("curveBet").get<std::vector<double>>();
    s.balances_ = j.at("balances").get<std::vector<std::vector<double>>>();
    s.checkpointSums_ = j.at("checkpointSums").get<std::vector<std::array<double, 6>>>();
    return s;
}

// Derives the sheet's numbers without changing the sums. It is meant for merged statistics: a
// claim still held is in the spin counts but not in the round sums or spinX_.
Json ParStats::Figures() const {
    Json f;
    const double half = RtpHalfWidth();
    f["spins"] = spins_;
    f["paidSpins"] = paidSpins_;
    f["freeSpins"] = freeSpins_;
    f["rounds"] = Rounds();
    f["averageTotalBet"] = Ratio(bet_, static_cast<double>(paidSpins_));
    // Spins drawn from the table of spins after the 101st (a series that runs past it).
    f["laterTableSpinShare"] = Ratio(static_cast<double>(laterSpins_), static_cast<double>(spins_));
    f["rtp"] = Rtp();
    // JSON has no infinity, so an unknown width is written as 0, here and for the pool below.
    f["rtpHalfWidth90"] = std::isfinite(half) ? half : 0.0;
    f["rtpLow90"] = Rtp() - (std::isfinite(half) ? half : 0.0);
    f["rtpHigh90"] = Rtp() + (std::isfinite(half) ? half : 0.0);
    const double spins = static_cast<double>(spins_);
    const double paid = static_cast<double>(paidSpins_);
    const auto interval = [](std::pair<double, double> lh) { return Json::array({lh.first, lh.second}); };
    f["hitRate"] = Ratio(static_cast<double>(hits_), spins);
    f["hitRate90"] = interval(RateInterval(static_cast<double>(hits_), spins));
    f["hitRateWithoutPushes"] = Ratio(static_cast<double>(hitsNoPush_), spins);
    f["hitRateWithoutPushes90"] = interval(RateInterval(static_cast<double>(hitsNoPush_), spins));
    // The pool: what the spins put in, what its claims paid, and the money of the whole
    // economy per coin bet.
    const double poolPaid = poolPaid_.ToDouble();
    const double contributions = contributions_.ToDouble();
    // Each claim leaves a fresh seed in the pool. That money comes from neither the players'
    // shares nor win_, so the outflow counts wins without the pool, contributions and seeds.
    const double seeds = static_cast<double>(jackpots_) * poolSeed_.ToDouble();
    // The same estimator as for the return, with the pool's part of each round in place of the
    // whole win.
    const double jackpotHalf = RatioHalfWidth(roundR_.n, roundJ_, roundB_, roundJJ_, roundBB_, roundJB_);
    f["pool"] = {{"seed", poolSeed_.ToString()},
                 {"contributions", contributions_.ToString()},
                 {"paid", poolPaid_.ToString()},
                 {"poolAfter", pool_.ToString()},
                 {"contributionRate", Ratio(contributions, bet_)},
                 {"paidPerBet", Ratio(poolPaid, bet_)},
                 {"paidPerBetHalfWidth90", std::isfinite(jackpotHalf) ? jackpotHalf : 0.0},
                 {"seedsPerBet", Ratio(seeds, bet_)},
                 {"rtpWithoutPool", Ratio(win_, bet_)},
                 {"outflowPerBet", Ratio(win_ + contributions + seeds, bet_)},
                 {"mismatchedClaims", poolMismatches_}};
    f["consistency"] = {{"claimsPaidOtherThanThePool", poolMismatches_},
                        {"freeSpinsOffTheirSeries", seriesFaults_}};
    // The parts share the denominator bet_, so they can be added: the first four make
    // rtpWithoutPool, and the jackpot brings in the rest.
    f["returnSplit"] = {{"lines", Ratio(lineWin_, bet_)},
                        {"scatters", Ratio(scatterWin_, bet_)},
                        {"freeSpins", Ratio(freeWin_, bet_)},
                        {"pickBonus", Ratio(bonusWin_, bet_)},
                        {"jackpot", Ratio(poolPaid, bet_)}};
    // A symbol without a name is shown by its number.
    const auto name = [&](size_t symbol) {
        return symbol < names_.size() ? names_[symbol] : std::to_string(symbol);
    };
    Json lines = Json::array();
    for (size_t symbol = 0; symbol < lineBySymbol_.size(); ++symbol) {
        for (size_t c = 0; c < 5; ++c) {
            const int64_t hits = symbol < lineHits_.size() ? lineHits_[symbol][c] : 0;
            if (lineBySymbol_[symbol][c] > 0 || hits > 0) {
                // Lines won per paid spin: a spin can win a symbol on several lines at once.
                lines.push_back({{"symbol", name(symbol)},
                                 {"count", c + 1},
                                 {"lines", hits},
                                 {"linesPerPaidSpin", Ratio(static_cast<double>(hits), paid)},
                                 {"rtp", Ratio(lineBySymbol_[symbol][c], bet_)}});
            }
        }
    }
    f["lineReturn"] = std::move(lines);
    // The pay table as the machine read it: line bets for runs of 1 to 5 from the left.
    Json payTable = Json::array();
    for (size_t symbol = 0; symbol < pays_.size() && symbol < names_.size(); ++symbol) {
        // Symbols that pay for no run length are left out of the table.
        if (std::any_of(pays_[symbol].begin(), pays_[symbol].end(), [](int p) { return p > 0; })) {
            payTable.push_back({{"symbol", name(symbol)}, {"pays", pays_[symbol]}});
        }
    }
    f["payTable"] = std::move(payTable);
    Json bySymbol = Json::array();
    for (size_t symbol = 0; symbol < freeSpinsBySymbol_.size(); ++symbol) {
        if (freeSpinsBySymbol_[symbol] > 0) {
            bySymbol.push_back({{"symbol", name(symbol)},
                                {"freeSpins", freeSpinsBySymbol_[symbol]},
                                {"rtp", Ratio(freeWinBySymbol_[symbol], bet_)}});
        }
    }
    f["freeSpinReturnBySymbol"] = std::move(bySymbol);
    // Wins of all free spins over the bets of the paid spins that triggered them, so spins won
    // again inside a series raise the value of that series.
    f["freeSpinSeriesAverageBets"] = Ratio(freeWin_, freeTriggerBet_);
    f["pickBonusAverageBets"] = Ratio(bonusWin_, bonusTriggerBet_);
    Json prizes = Json::array();
    for (const auto& [prize, n] : bonusPrizes_) {
        prizes.push_back({{"bets", static_cast<double>(prize) / 10'000},
                          {"bonuses", n},
                          {"share", Ratio(static_cast<double>(n), static_cast<double>(bonusTriggers_))}});
    }
    f["pickBonusPrizes"] = std::move(prizes);
    // The colour gamble after a paid spin's win: a right colour adds twice the win, a wrong one
    // takes it back, each half the time.
    f["riskGame"] = {{"rtpNeverGambling", Rtp()},
                     {"rtpGamblingOnceOnAColour", Rtp() + Ratio(0.5 * gambleWin_, bet_)},
                     {"gambledWinPerBet", Ratio(gambleWin_, bet_)}};
    f["freeSpinTriggers"] = freeTriggers_;
    f["freeSpinRetriggers"] = freeRetriggers_;
    // Paid spins per trigger; 0 means that none was seen, not that it happens at once.
    f["freeSpinsEvery"] = Ratio(paid, static_cast<double>(freeTriggers_));
    f["freeSpinTriggerRate90"] = interval(RateInterval(static_cast<double>(freeTriggers_), paid));
    f["bonusTriggers"] = bonusTriggers_;
    f["bonusEvery"] = Ratio(paid, static_cast<double>(bonusTriggers_));
    f["bonusTriggerRate90"] = interval(RateInterval(static_cast<double>(bonusTriggers_), paid));
    f["jackpots"] = jackpots_;
    // Divided by all spins, since Add counts claims on free spins as well as paid ones.
    f["jackpotEvery"] = Ratio(spins, static_cast<double>(jackpots_));
    f["jackpotRate90"] = interval(RateInterval(static_cast<double>(jackpots_), spins));
    f["jackpotReachableShare"] = Ratio(static_cast<double>(reachable_), spins);
    f["sdPerSpin"] = spinX_.Sd();
    f["volatilityIndexPerSpin"] = kZ90 * spinX_.Sd();
    f["sdPerSpinHalfWidth90"] = spinX_.SdHalfWidth();
    f["sdPerRound"] = roundR_.Sd();
    f["sdPerRoundHalfWidth90"] = roundR_.SdHalfWidth();
    f["volatilityIndexPerRound"] = kZ90 * roundR_.Sd();
    // One label per bucket, in the order of Bucket and kBucketTops; the upper end belongs to the
    // range, so 5 bets count under 2-5.
    static const char* const kRanges[kBuckets] = {
        "0",      "0-1",     "1",       "1-2",      "2-5",       "5-10",      "10-20",      "20-50",
        "50-100", "100-200", "200-500", "500-1000", "1000-2000", "2000-5000", "5000-10000", "10000+"};
    Json dist = Json::array();
    for (size_t b = 0; b < kBuckets; ++b) {
        dist.push_back({{"bets", kRanges[b]},
                        {"rounds", bucketRounds_[b]},
                        {"share", Ratio(static_cast<double>(bucketRounds_[b]), roundR_.n)},
                        {"rtp", Ratio(bucketWin_[b], bet_)}});
    }
    f["distribution"] = std::move(dist);
    Json top = Json::array();
    for (const TopWin& t : top_) {
        top.push_back({{"bets", t.bets}, {"chunk", t.chunk}, {"round", t.round}});
    }
    f["topWins"] = std::move(top);
    return f;
}

// The figures of the session table: the return as it develops over the spins, and how the players'
// balances spread at the checkpoints.
Json ParStats::SessionFigures() const {
    Json f;
    f["sessions"] = sessions_;
    f["spinsPerSession"] = sessionSpins_;
    Json rtp = Json::array();
    double w = 0;
    double b = 0;
    // Entry i is the return of the first i + 1 spins of the sessions taken together, total win
    // over total bet, not an average of the sessions' own returns.
    for (size_t i = 0; i < curveWin_.size(); ++i) {
        w += curveWin_[i];
        b += curveBet_[i];
        rtp.push_back(Ratio(w, b));
    }
    f["cumulativeRtp"] = std::move(rtp);
    Json checkpoints = Json::array();
    const size_t points = static_cast<size_t>(sessionSpins_ / kCheckpointEvery);
    std::vector<double> values;
    for (size_t k = 0; k < points; ++k) {
        values.clear();
        for (const auto& session : balances_) {
            // A session that ended before this checkpoint has no value here and is left out, so
            // later checkpoints can rest on fewer sessions.
            if (k < session.size()) {
                values.push_back(session[k]);
            }
        }
        // Rows fill from the front, so if no session reached this checkpoint, none reached a later
        // one. Leaving here also keeps size() - 1 below from wrapping around.
        if (values.empty()) {
            break;
        }
        std::sort(values.begin(), values.end());
        // Takes an existing value by rounding the position down, without interpolation: of five
        // sorted values, 0.25 picks index 1; of four, 0.5 picks index 1, the lower of the middle
        // two.
        const auto at = [&](double q) {
            return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
        };
        double upTo = 0, half = 0;
        if (k < checkpointSums_.size()) {
            const auto& c = checkpointSums_[k];
            upTo = Ratio(c[1], c[2]);
            half = RatioHalfWidth(c[0], c[1], c[2], c[3], c[4], c[5]);
        }
        // The spin is counted from 1, hence k + 1. A player who is exactly even counts as ahead.
        checkpoints.push_back(
            {{"spin", (k + 1) * kCheckpointEvery},
             {"rtp", upTo},
             {"rtpHalfWidth90", std::isfinite(half) ? half : 0.0},
             {"q25", at(0.25)},
             {"median", at(0.5)},
             {"q75", at(0.75)},
             {"aheadShare", Ratio(static_cast<double>(std::count_if(values.begin(), values.end(),
                                                                    [](double v) { return v >= 0; })),
                                  static_cast<double>(values.size()))}});
    }
    f["balanceInBets"] = std::move(checkpoints);
    return f;
}

}  // namespace nl
