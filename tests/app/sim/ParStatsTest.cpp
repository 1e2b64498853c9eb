// The sums of a PAR sheet: rounds, pushes, buckets and the session curve from hand-made spins,
// and a merge of two chunks that reads as the two played as one.
#include <gtest/gtest.h>

#include "CoinsForTests.h"
#include "app/sim/ParStats.h"
#include "engine/SpinRecord.h"

namespace nl {
namespace {

constexpr double kBet = 100;  // total bet; line bet 10 on ten lines

SpinRecord Paid(double lineWin, double scatterReturn = 0, int awarded = 0) {
    SpinRecord r;
    r.bet = 10_coins;
    r.totalBet = Coins::FromDouble(kBet).value();
    r.lineWin = Coins::FromDouble(lineWin).value();
    r.scatterReturn = Coins::FromDouble(scatterReturn).value();
    r.freeSpinsAwarded = awarded;
    return r;
}

SpinRecord Free(double lineWin) {
    SpinRecord r = Paid(lineWin);
    r.free = true;
    return r;
}

ParStats Sheet(int sessionSpins = 0) {
    ParStats s;
    s.Begin({"a1", "wild"}, {{{0, 0, 5, 8, 15}}, {{0, 0, 80, 100, 150}}}, -1, 0, sessionSpins,
            Coins::Whole(1'000'000), Coins::Whole(1'000'000));
    return s;
}

TEST(ParStatsTest, RoundsHoldTheirFreeSpinsAndPushesAreHitsOfTheirOwn) {
    ParStats s = Sheet();
    SpinRecord line = Paid(50);
    line.lines.push_back({0, 0, 3});
    s.Add(line);            // round 1: half the bet back
    s.Add(Paid(0, kBet));   // round 2: a push
    s.Add(Paid(0, 0, 10));  // round 3: free spins start...
    s.Add(Free(300));       // ...and pay 3 + 4 bets
    s.Add(Free(400));
    s.Add(Paid(0));  // round 4: nothing
    s.End();
    const auto f = s.Figures();
    EXPECT_EQ(f["spins"], 6);
    EXPECT_EQ(f["paidSpins"], 4);
    EXPECT_EQ(f["rounds"], 4);
    EXPECT_DOUBLE_EQ(f["rtp"].get<double>(), (50 + 100 + 700) / 400.0);
    EXPECT_DOUBLE_EQ(f["hitRate"].get<double>(), 4 / 6.0);
    EXPECT_DOUBLE_EQ(f["hitRateWithoutPushes"].get<double>(), 3 / 6.0);
    EXPECT_DOUBLE_EQ(f["returnSplit"]["freeSpins"].get<double>(), 700 / 400.0);
    EXPECT_DOUBLE_EQ(f["returnSplit"]["scatters"].get<double>(), 100 / 400.0);
    EXPECT_EQ(f["freeSpinTriggers"], 1);
    // The line win of symbol a1 with three cells: its pay (5) times the line bet.
    ASSERT_EQ(f["lineReturn"].size(), 1u);
    EXPECT_EQ(f["lineReturn"][0]["symbol"], "a1");
    EXPECT_DOUBLE_EQ(f["lineReturn"][0]["rtp"].get<double>(), 50 / 400.0);
    // Rounds of 0, 0.5, 1 and 7 bets.
    const auto& d = f["distribution"];
    EXPECT_EQ(d[0]["rounds"], 1);
    EXPECT_EQ(d[1]["rounds"], 1);
    EXPECT_EQ(d[2]["rounds"], 1);
    EXPECT_EQ(d[5]["rounds"], 1);  // 5 to 10 bets
    EXPECT_DOUBLE_EQ(f["topWins"][0]["bets"].get<double>(), 7);
    EXPECT_EQ(f["topWins"][0]["round"], 2);
}

TEST(ParStatsTest, TwoChunksMergeAsOneAndSurviveTheirText) {
    std::vector<SpinRecord> spins;
    for (int i = 0; i < 40; ++i) {
        spins.push_back(i % 7 == 3 ? Paid(0, 0, 10) : Paid(static_cast<double>((i * 37) % 11) * 10));
        if (i % 7 == 3) {
            spins.push_back(Free(20));
        }
    }
    ParStats whole = Sheet();
    ParStats first = Sheet();
    ParStats second = Sheet();
    // A chunk ends where a round does.
    size_t split = 20;
    while (spins[split].free) {
        ++split;
    }
    for (size_t i = 0; i < spins.size(); ++i) {
        whole.Add(spins[i]);
        (i < split ? first : second).Add(spins[i]);
    }
    whole.End();
    first.End();
    second.End();
    ParStats merged = ParStats::FromJson(nlohmann::json::parse(first.ToJson().dump()));
    merged.Merge(ParStats::FromJson(nlohmann::json::parse(second.ToJson().dump())));
    auto a = whole.Figures();
    auto b = merged.Figures();
    // Sums in another order may differ in the last bit; the figures may not differ more.
    EXPECT_EQ(a["spins"], b["spins"]);
    EXPECT_EQ(a["rounds"], b["rounds"]);
    EXPECT_DOUBLE_EQ(a["rtp"].get<double>(), b["rtp"].get<double>());
    EXPECT_NEAR(a["rtpHalfWidth90"].get<double>(), b["rtpHalfWidth90"].get<double>(), 1e-12);
    EXPECT_NEAR(a["sdPerRound"].get<double>(), b["sdPerRound"].get<double>(), 1e-12);
    EXPECT_EQ(a["distribution"], b["distribution"]);
}

TEST(ParStatsTest, SessionsGiveTheCurveOfTheirFirstSpins) {
    ParStats s = Sheet(20);
    for (int session = 0; session < 3; ++session) {
        s.BeginSession(1000);
        double balance = 1000;
        for (int spin = 0; spin < 25; ++spin) {
            SpinRecord r = Paid(spin == 0 ? 200 * (session + 1) : 0);
            balance += r.lineWin.ToDouble() - kBet;
            r.balanceAfter = Coins::FromDouble(balance).value();
            s.Add(r);
        }
    }
    s.End();
    const auto f = s.SessionFigures();
    EXPECT_EQ(f["sessions"], 3);
    ASSERT_EQ(f["cumulativeRtp"].size(), 20u);
    EXPECT_DOUBLE_EQ(f["cumulativeRtp"][0].get<double>(), (200 + 400 + 600) / 300.0);
    EXPECT_DOUBLE_EQ(f["cumulativeRtp"][19].get<double>(), 1200 / 6000.0);
    ASSERT_EQ(f["balanceInBets"].size(), 2u);  // spins 10 and 20
    // After ten spins the players have won 2, 4 and 6 bets for ten: -8, -6 and -4.
    EXPECT_DOUBLE_EQ(f["balanceInBets"][0]["median"].get<double>(), -6);
    EXPECT_DOUBLE_EQ(f["balanceInBets"][0]["q25"].get<double>(), -8);
}

}  // namespace
}  // namespace nl
