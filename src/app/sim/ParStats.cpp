#include "app/sim/ParStats.h"

#include <algorithm>
#include <cmath>

#include "engine/SpinRecord.h"
#include "model/PayData.h"

namespace nl {
namespace {

using Json = nlohmann::ordered_json;

// 90 % two-sided.
constexpr double kZ90 = 1.6448536269514722;

Json SumsJson(const ParStats::Sums& s) {
    return Json::array({s.n, s.x, s.xx});
}

ParStats::Sums SumsFrom(const nlohmann::json& j) {
    ParStats::Sums s;
    s.n = j.at(0).get<double>();
    s.x = j.at(1).get<double>();
    s.xx = j.at(2).get<double>();
    return s;
}

void AddSums(ParStats::Sums& a, const ParStats::Sums& b) {
    a.n += b.n;
    a.x += b.x;
    a.xx += b.xx;
}

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

}  // namespace

const std::array<double, ParStats::kBuckets - 1> ParStats::kBucketTops = {0,  1,  1,   2,   5,  10,
                                                                          20, 50, 100, 200, 500};

double ParStats::Sums::Sd() const {
    if (n < 2) {
        return 0;
    }
    const double mean = x / n;
    return std::sqrt(std::max(0.0, (xx - n * mean * mean) / (n - 1)));
}

void ParStats::Begin(std::vector<std::string> symbolNames, std::vector<std::array<int, 5>> pays,
                     int bonusIndex, int64_t chunk, int sessionSpins) {
    names_ = std::move(symbolNames);
    pays_ = std::move(pays);
    pays_.resize(names_.size());
    bonusIndex_ = bonusIndex;
    chunk_ = chunk;
    sessionSpins_ = sessionSpins;
    lineBySymbol_.assign(names_.size(), {});
    if (sessionSpins_ > 0) {
        curveWin_.assign(static_cast<size_t>(sessionSpins_), 0);
        curveBet_.assign(static_cast<size_t>(sessionSpins_), 0);
    }
}

void ParStats::BeginSession(double balance) {
    CloseRound();
    ++sessions_;
    sessionSpin_ = 0;
    sessionStart_ = balance;
    if (sessionSpins_ > 0) {
        balances_.emplace_back();
    }
}

size_t ParStats::Bucket(double bets) {
    if (bets <= 0) {
        return 0;
    }
    if (bets < 1) {
        return 1;
    }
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

void ParStats::CloseRound() {
    if (!open_) {
        return;
    }
    open_ = false;
    const double bets = Ratio(openWin_, openBet_);
    roundW_ += openWin_;
    roundB_ += openBet_;
    roundWW_ += openWin_ * openWin_;
    roundBB_ += openBet_ * openBet_;
    roundWB_ += openWin_ * openBet_;
    roundR_.Add(bets);
    const size_t b = Bucket(bets);
    ++bucketRounds_[b];
    bucketWin_[b] += openWin_;
    if (bets > 0 && (top_.size() < kTopWins || bets > top_.back().bets)) {
        top_.push_back({bets, chunk_, roundsInChunk_});
        std::stable_sort(top_.begin(), top_.end(),
                         [](const TopWin& a, const TopWin& c) { return a.bets > c.bets; });
        if (top_.size() > kTopWins) {
            top_.pop_back();
        }
    }
    ++roundsInChunk_;
}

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
    const double charged = r.Charged().ToDouble();
    ++spins_;
    bet_ += charged;
    win_ += win;
    if (r.free) {
        ++freeSpins_;
        freeWin_ += win - jackpotWin - bonus;
        if (!open_) {
            // Free spins left over from before the sheet began: a round of their own, without a bet.
            open_ = true;
            openWin_ = openBet_ = 0;
        }
    } else {
        CloseRound();
        open_ = true;
        openWin_ = 0;
        openBet_ = charged;
        ++paidSpins_;
        lineWin_ += lineWin;
        scatterWin_ += scatterReturn;
        for (const auto& line : r.lines) {
            if (line.symbol >= 0 && static_cast<size_t>(line.symbol) < lineBySymbol_.size() &&
                line.count >= 1 && line.count <= 5) {
                const auto symbol = static_cast<size_t>(line.symbol);
                const auto count = static_cast<size_t>(line.count - 1);
                lineBySymbol_[symbol][count] += r.bet.ToDouble() * pays_[symbol][count];
            }
        }
    }
    openWin_ += win;
    bonusWin_ += bonus;
    jackpotWin_ += jackpotWin;
    if (win > 0) {
        ++hits_;
        // A push hands back the bet and nothing else: the two-scatter return alone.
        if (win != scatterReturn) {
            ++hitsNoPush_;
        }
    }
    const int awards = r.freeSpinsAwarded / PayData::totalFreeSpins;
    (r.free ? freeRetriggers_ : freeTriggers_) += awards;
    bonusTriggers_ += r.Cells(bonusIndex_) >= 3 ? 1 : 0;
    jackpots_ += r.jackpot ? 1 : 0;
    reachable_ += r.state.allowWild && r.state.allowWin ? 1 : 0;
    spinX_.Add(Ratio(win, totalBet));

    if (sessionSpins_ > 0 && !balances_.empty()) {
        if (sessionSpin_ < sessionSpins_) {
            curveWin_[static_cast<size_t>(sessionSpin_)] += win;
            curveBet_[static_cast<size_t>(sessionSpin_)] += charged;
        }
        ++sessionSpin_;
        if (sessionSpin_ <= sessionSpins_ && sessionSpin_ % kCheckpointEvery == 0) {
            balances_.back().push_back(Ratio(r.balanceAfter.ToDouble() - sessionStart_, totalBet));
        }
    }
}

void ParStats::End() {
    CloseRound();
}

void ParStats::Merge(const ParStats& o) {
    if (names_.empty()) {
        names_ = o.names_;
        bonusIndex_ = o.bonusIndex_;
        sessionSpins_ = o.sessionSpins_;
        lineBySymbol_.assign(names_.size(), {});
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
    jackpotWin_ += o.jackpotWin_;
    for (size_t s = 0; s < lineBySymbol_.size() && s < o.lineBySymbol_.size(); ++s) {
        for (size_t c = 0; c < 5; ++c) {
            lineBySymbol_[s][c] += o.lineBySymbol_[s][c];
        }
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
}

double ParStats::RtpHalfWidth() const {
    // The ratio estimator's variance from the round sums: Var(W - R B) / (n mean(B)^2).
    const double n = roundR_.n;
    if (n < 2 || roundB_ <= 0) {
        return INFINITY;
    }
    const double r = roundW_ / roundB_;
    const double meanB = roundB_ / n;
    const double ss = roundWW_ - 2 * r * roundWB_ + r * r * roundBB_;  // sum of (W - r B)^2
    const double var = std::max(0.0, ss / (n - 1)) / (n * meanB * meanB);
    return kZ90 * std::sqrt(var);
}

Json ParStats::ToJson() const {
    Json j;
    j["names"] = names_;
    j["bonusIndex"] = bonusIndex_;
    j["chunk"] = chunk_;
    j["sessionSpins"] = sessionSpins_;
    j["counts"] = {spins_,        paidSpins_,      freeSpins_,     hits_,     hitsNoPush_,
                   freeTriggers_, freeRetriggers_, bonusTriggers_, jackpots_, reachable_};
    j["money"] = {bet_, win_, lineWin_, scatterWin_, freeWin_, bonusWin_, jackpotWin_};
    Json lines = Json::array();
    for (const auto& row : lineBySymbol_) {
        lines.push_back(row);
    }
    j["lineBySymbol"] = std::move(lines);
    j["spinX"] = SumsJson(spinX_);
    j["rounds"] = {roundW_, roundB_, roundWW_, roundBB_, roundWB_};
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
    return j;
}

ParStats ParStats::FromJson(const nlohmann::json& j) {
    ParStats s;
    s.names_ = j.at("names").get<std::vector<std::string>>();
    s.bonusIndex_ = j.at("bonusIndex").get<int>();
    s.chunk_ = j.at("chunk").get<int64_t>();
    s.sessionSpins_ = j.at("sessionSpins").get<int>();
    const auto& c = j.at("counts");
    int64_t* counts[] = {&s.spins_,      &s.paidSpins_,    &s.freeSpins_,      &s.hits_,
                         &s.hitsNoPush_, &s.freeTriggers_, &s.freeRetriggers_, &s.bonusTriggers_,
                         &s.jackpots_,   &s.reachable_};
    for (size_t i = 0; i < std::size(counts); ++i) {
        *counts[i] = c.at(i).get<int64_t>();
    }
    const auto& m = j.at("money");
    double* money[] = {&s.bet_,     &s.win_,      &s.lineWin_,   &s.scatterWin_,
                       &s.freeWin_, &s.bonusWin_, &s.jackpotWin_};
    for (size_t i = 0; i < std::size(money); ++i) {
        *money[i] = m.at(i).get<double>();
    }
    for (const auto& row : j.at("lineBySymbol")) {
        s.lineBySymbol_.push_back(row.get<std::array<double, 5>>());
    }
    s.spinX_ = SumsFrom(j.at("spinX"));
    const auto& r = j.at("rounds");
    s.roundW_ = r.at(0).get<double>();
    s.roundB_ = r.at(1).get<double>();
    s.roundWW_ = r.at(2).get<double>();
    s.roundBB_ = r.at(3).get<double>();
    s.roundWB_ = r.at(4).get<double>();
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
    return s;
}

Json ParStats::Figures() const {
    Json f;
    const double half = RtpHalfWidth();
    f["spins"] = spins_;
    f["paidSpins"] = paidSpins_;
    f["freeSpins"] = freeSpins_;
    f["rounds"] = Rounds();
    f["rtp"] = Rtp();
    f["rtpHalfWidth90"] = std::isfinite(half) ? half : 0.0;
    f["rtpLow90"] = Rtp() - (std::isfinite(half) ? half : 0.0);
    f["rtpHigh90"] = Rtp() + (std::isfinite(half) ? half : 0.0);
    const double spins = static_cast<double>(spins_);
    const double paid = static_cast<double>(paidSpins_);
    f["hitRate"] = Ratio(static_cast<double>(hits_), spins);
    f["hitRateWithoutPushes"] = Ratio(static_cast<double>(hitsNoPush_), spins);
    f["returnSplit"] = {{"lines", Ratio(lineWin_, bet_)},
                        {"scatters", Ratio(scatterWin_, bet_)},
                        {"freeSpins", Ratio(freeWin_, bet_)},
                        {"pickBonus", Ratio(bonusWin_, bet_)},
                        {"jackpot", Ratio(jackpotWin_, bet_)}};
    Json lines = Json::array();
    for (size_t symbol = 0; symbol < lineBySymbol_.size(); ++symbol) {
        for (size_t c = 0; c < 5; ++c) {
            if (lineBySymbol_[symbol][c] > 0) {
                lines.push_back({{"symbol", symbol < names_.size() ? names_[symbol] : std::to_string(symbol)},
                                 {"count", c + 1},
                                 {"rtp", Ratio(lineBySymbol_[symbol][c], bet_)}});
            }
        }
    }
    f["lineReturn"] = std::move(lines);
    f["freeSpinTriggers"] = freeTriggers_;
    f["freeSpinRetriggers"] = freeRetriggers_;
    f["freeSpinsEvery"] = Ratio(paid, static_cast<double>(freeTriggers_));
    f["bonusTriggers"] = bonusTriggers_;
    f["bonusEvery"] = Ratio(paid, static_cast<double>(bonusTriggers_));
    f["jackpots"] = jackpots_;
    f["jackpotEvery"] = Ratio(spins, static_cast<double>(jackpots_));
    f["jackpotReachableShare"] = Ratio(static_cast<double>(reachable_), spins);
    f["sdPerSpin"] = spinX_.Sd();
    f["volatilityIndexPerSpin"] = kZ90 * spinX_.Sd();
    f["sdPerRound"] = roundR_.Sd();
    f["volatilityIndexPerRound"] = kZ90 * roundR_.Sd();
    static const char* const kRanges[kBuckets] = {"0",     "0-1",   "1",      "1-2",     "2-5",     "5-10",
                                                  "10-20", "20-50", "50-100", "100-200", "200-500", "500+"};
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

Json ParStats::SessionFigures() const {
    Json f;
    f["sessions"] = sessions_;
    f["spinsPerSession"] = sessionSpins_;
    Json rtp = Json::array();
    double w = 0;
    double b = 0;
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
            if (k < session.size()) {
                values.push_back(session[k]);
            }
        }
        if (values.empty()) {
            break;
        }
        std::sort(values.begin(), values.end());
        const auto at = [&](double q) {
            return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
        };
        checkpoints.push_back(
            {{"spin", (k + 1) * kCheckpointEvery},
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
