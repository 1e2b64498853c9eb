// The PAR sheet and the simulator's transports, run as the program: the in-process jackpot
// exchange plays exactly the spins of the posted one, and a sheet is the same on any number of
// worker processes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "app/sim/ParStats.h"
#include "content/BundleFixture.h"

namespace nl {
namespace {

using test::GameBundleBuilder;
using test::ProgramRun;
using test::ReadAll;
using test::RunProgram;
using test::TempDir;
using test::WriteBytes;
using Json = nlohmann::json;

const std::string kSim = NINELINES_TEST_BINARY_DIR "/ninelines-sim";

// Six ordinary symbols and every special one: line wins, scatters, free spins with the expanded
// symbol, bonus triggers and the booster all happen within a few thousand spins.
const char* const kTenSymbols = "a1\na2\na3\na4\na5\na6\nWILD\nSCATTER\nBONUS\nOTHER\n";
// The wild and one symbol that never shows on the outer reels: a new player's spins that may show
// wilds and win often show five on a line, so jackpots are claimed again and again.
const char* const kWildGame = "WILD\na1\n";

class ParSheetTest : public testing::Test {
protected:
    std::string Bundle(const char* data, const std::string& name) {
        GameBundleBuilder b;
        b.Avatars({"a1", "a2", "a3", "a4", "a5", "a6", "wild", "scatter", "bonus", "other"});
        b.Data(data);
        WriteBytes(dir_ / name, b.Build());
        return dir_ / name;
    }
    ProgramRun Sim(const std::vector<std::string>& args) { return RunProgram(kSim, args, dir_.Path()); }

    TempDir dir_;
};

TEST_F(ParSheetTest, InProcessAndHttpTransportsLogTheSameSpins) {
    struct Case {
        const char* data;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {kTenSymbols, {"--spins", "10000"}},
        // 100 new players of 101 spins: the claims of the first spins of each.
        {kWildGame, {"--total-spin", "0", "--sessions", "100", "--session-spins", "101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::string bundle = Bundle(c.data, "game.zip");
        std::string logs[2];
        const char* transports[2] = {"inprocess", "http"};
        for (int t = 0; t < 2; ++t) {
            std::vector<std::string> args = {"--bundle",    bundle,        "--seed", "7",
                                             "--transport", transports[t], "--log",  dir_ / "spins.jsonl"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const ProgramRun run = Sim(args);
            ASSERT_EQ(run.status, 0) << run.err;
            logs[t] = ReadAll(dir_ / "spins.jsonl");
        }
        EXPECT_GE(std::count(logs[0].begin(), logs[0].end(), '\n'), 10000);
        EXPECT_TRUE(logs[0] == logs[1]) << "the transports' logs differ";
        if (std::string(c.data) == kWildGame) {
            EXPECT_NE(logs[0].find("\"jackpot\":true"), std::string::npos) << "no claim was played";
        } else {
            EXPECT_NE(logs[0].find("\"expanded\":true"), std::string::npos) << "no free spins were played";
        }
    }
}

// Everything in par.json but the run's own time and workers.
Json Figures(const std::string& dir) {
    Json sheet = Json::parse(ReadAll(dir + "/par.json"));
    sheet.erase("run");
    return sheet;
}

TEST_F(ParSheetTest, OneWorkerAndSeveralMergeToTheSameSheet) {
    const std::string bundle = Bundle(kTenSymbols, "ten.zip");
    const std::vector<std::string> common = {"--par", "--bundle",      bundle, "--seed",     "3", "--spins",
                                             "9000",  "--chunk-spins", "2020", "--sessions", "4"};
    Json sheets[2];
    const char* jobs[2] = {"1", "3"};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> args = common;
        const std::string out = dir_ / (std::string("out") + jobs[i]);
        args.insert(args.end(), {"--jobs", jobs[i], "--out", out});
        const ProgramRun run = Sim(args);
        ASSERT_EQ(run.status, 0) << run.err;
        sheets[i] = Figures(out);
        EXPECT_NE(ReadAll(out + "/par.html").find("<svg"), std::string::npos);
    }
    EXPECT_EQ(sheets[0], sheets[1]);
    const Json& t = sheets[0].at("tables");
    // The plan: 9,000 spins in chunks of 2,020; new players come whole (89 of them, 101 spins each
    // and the rest of a free-spin series).
    EXPECT_EQ(t.at("later").at("spins").get<int64_t>(), 9000);
    EXPECT_EQ(t.at("buyer").at("spins").get<int64_t>(), 9000);
    EXPECT_GE(t.at("new").at("spins").get<int64_t>(), 89 * 101);
    EXPECT_EQ(sheets[0].at("session").at("sessions").get<int64_t>(), 4);
    EXPECT_EQ(sheets[0].at("session").at("cumulativeRtp").size(), 1000u);
    // The tables are what they are: the later one lets a spin win far less often.
    EXPECT_LT(t.at("later").at("hitRate").get<double>(), t.at("new").at("hitRate").get<double>());
    EXPECT_EQ(t.at("later").at("jackpotReachableShare").get<double>(), 0.0);
    EXPECT_EQ(t.at("buyer").at("jackpotReachableShare").get<double>(), 0.0);
    EXPECT_GT(t.at("new").at("jackpotReachableShare").get<double>(), 0.1);
}

TEST_F(ParSheetTest, AConfidenceTargetEndsEachTableAtTheSameChunkOnAnyNumberOfWorkers) {
    const std::string bundle = Bundle(kTenSymbols, "ten.zip");
    Json sheets[2];
    const char* jobs[2] = {"1", "4"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir_ / (std::string("ci") + jobs[i]);
        const ProgramRun run =
            Sim({"--par", "--bundle", bundle, "--ci", "4", "--tables", "buyer", "--sessions", "0",
                 "--chunk-spins", "1000", "--jobs", jobs[i], "--out", out});
        ASSERT_EQ(run.status, 0) << run.err;
        sheets[i] = Figures(out);
    }
    EXPECT_EQ(sheets[0], sheets[1]);
    const Json& buyer = sheets[0].at("tables").at("buyer");
    EXPECT_LE(buyer.at("rtpHalfWidth90").get<double>(), 0.04);
    EXPECT_EQ(buyer.at("spins").get<int64_t>() % 1000, 0);
    EXPECT_FALSE(sheets[0].at("tables").contains("later"));
}

// A chunk played from the seed and merged after a pool of P pays its claims what a chunk played
// with the pool at P pays: the merge's hand-on is exact and the spins do not depend on the pool.
TEST_F(ParSheetTest, AChunkMergedAfterAFullPoolIsTheChunkPlayedWithThatPool) {
    const std::string bundle = Bundle(kWildGame, "wild.zip");
    const std::string start = "12345678.9";
    ParStats played[2];
    for (int i = 0; i < 2; ++i) {
        const std::string stats = dir_ / (std::string("stats") + std::to_string(i) + ".json");
        std::vector<std::string> args = {
            "--bundle",        bundle, "--seed",  "11",          "--total-spin", "0", "--sessions", "40",
            "--session-spins", "101",  "--curve", "--par-stats", stats};
        if (i == 1) {
            args.insert(args.end(), {"--pool-start", start});
        }
        const ProgramRun run = Sim(args);
        ASSERT_EQ(run.status, 0) << run.err;
        played[i] = ParStats::FromJson(Json::parse(ReadAll(stats)));
    }
    ASSERT_GT(played[0].Jackpots(), 1);
    EXPECT_EQ(played[0].PoolMismatches(), 0);
    EXPECT_EQ(played[1].PoolMismatches(), 0);
    // What the chunks before it leave: no spins, a pool of P.
    ParStats before;
    before.Begin({}, {}, -1, 0, 101, Coins::Whole(1'000'000), *Coins::Parse(start));
    before.End();
    ParStats carried;
    carried.Merge(before);
    carried.Merge(played[0]);
    ParStats direct;
    direct.Merge(played[1]);
    EXPECT_EQ(carried.PoolPaid(), direct.PoolPaid());
    EXPECT_EQ(carried.PoolPaid(), played[0].PoolPaid() + *Coins::Parse(start) - Coins::Whole(1'000'000));
    EXPECT_EQ(carried.Pool(), direct.Pool());
    EXPECT_EQ(carried.Figures().dump(), direct.Figures().dump());
    // The curve's intervals sum squares with the claim added last: equal to rounding.
    Json carriedCurve = carried.SessionFigures(), directCurve = direct.SessionFigures();
    ASSERT_EQ(carriedCurve.at("balanceInBets").size(), directCurve.at("balanceInBets").size());
    for (size_t k = 0; k < carriedCurve.at("balanceInBets").size(); ++k) {
        Json& a = carriedCurve["balanceInBets"][k];
        Json& b = directCurve["balanceInBets"][k];
        for (const char* key : {"rtp", "rtpHalfWidth90"}) {
            EXPECT_NEAR(a.at(key).get<double>(), b.at(key).get<double>(), 1e-9) << key << " " << k;
            a.erase(key);
            b.erase(key);
        }
    }
    EXPECT_EQ(carriedCurve.dump(), directCurve.dump());
}

// The pool is one for the whole table: the jackpot's share of the return and the new players'
// volatility stay within their intervals whatever the chunk size (with a fresh pool per chunk,
// small chunks paid the seed and little more).
TEST_F(ParSheetTest, TheJackpotFiguresDoNotMoveWithTheChunkSize) {
    // The wild and five symbols: a new player claims about once in 450 spins, so a chunk of 202
    // spins with a pool of its own claimed not much more than the seed.
    const std::string bundle = Bundle("WILD\na1\na2\na3\na4\na5\n", "rare.zip");
    struct Figures {
        double share, shareHalf, sd, sdHalf;
        int64_t jackpots;
    };
    std::vector<Figures> runs;
    for (const char* chunk : {"202", "2525", "20200"}) {
        SCOPED_TRACE(chunk);
        const std::string out = dir_ / (std::string("chunk") + chunk);
        const ProgramRun run = Sim({"--par", "--bundle", bundle, "--seed", "5", "--tables", "new", "--spins",
                                    "20200", "--sessions", "0", "--chunk-spins", chunk, "--out", out});
        ASSERT_EQ(run.status, 0) << run.err;
        const Json t = Json::parse(ReadAll(out + "/par.json")).at("tables").at("new");
        const Json& pool = t.at("pool");
        runs.push_back({pool.at("paidPerBet").get<double>(), pool.at("paidPerBetHalfWidth90").get<double>(),
                        t.at("sdPerRound").get<double>(), t.at("sdPerRoundHalfWidth90").get<double>(),
                        t.at("jackpots").get<int64_t>()});
        EXPECT_EQ(pool.at("mismatchedClaims").get<int64_t>(), 0);
        EXPECT_GT(runs.back().jackpots, 20);
    }
    for (size_t i = 1; i < runs.size(); ++i) {
        // Two estimates agree when they differ by less than their intervals together.
        EXPECT_LT(std::abs(runs[i].share - runs[0].share), runs[i].shareHalf + runs[0].shareHalf) << i;
        EXPECT_LT(std::abs(runs[i].sd - runs[0].sd), runs[i].sdHalf + runs[0].sdHalf) << i;
    }
}

// The first free spin of a series plays the symbol the series' card ends on, whatever else hands
// play back meanwhile: the last player's series total (a new player whose first spin wins a
// series while it still shows), or a pick bonus won beside the series, which closes while the
// card still draws. Either started the first free spin with no symbol or one the card passed.
TEST_F(ParSheetTest, AFreeSpinSeriesKeepsTheSymbolItsCardDraws) {
    struct Case {
        const char* data;
        int64_t sessions, sessionSpins;
    };
    // Two paying symbols, the wild and the scatter: series come often and end in a total, and a
    // player of one spin leaves the machine at the end of every series. With the bonus symbol
    // as well, a spin often opens the pick bonus beside a series.
    const Case cases[] = {{"a1\na2\nWILD\nSCATTER\n", 1000, 1},
                          {"a1\na2\na3\nWILD\nSCATTER\nBONUS\n", 40, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::string bundle = Bundle(c.data, "series.zip");
        const std::string stats = dir_ / "series.json";
        const ProgramRun run = Sim({"--bundle", bundle, "--seed", "2", "--total-spin", "0", "--sessions",
                                    std::to_string(c.sessions), "--session-spins",
                                    std::to_string(c.sessionSpins), "--par-stats", stats});
        ASSERT_EQ(run.status, 0) << run.err;
        const ParStats s = ParStats::FromJson(Json::parse(ReadAll(stats)));
        EXPECT_GT(s.Figures().at("freeSpinTriggers").get<int64_t>(), 50);
        EXPECT_EQ(s.SeriesFaults(), 0);
    }
}

// A sheet names everything that made it: played again from its own settings on its bundle (on
// another number of workers), it comes out byte for byte the same.
TEST_F(ParSheetTest, ASheetPlayedAgainFromItselfIsTheSameSheet) {
    const std::string bundle = Bundle(kTenSymbols, "ten.zip");
    const std::string first = dir_ / "first";
    ProgramRun run =
        Sim({"--par", "--bundle", bundle, "--seed", "9", "--spins", "4040", "--tables", "new,later",
             "--chunk-spins", "1010", "--sessions", "2", "--jobs", "2", "--out", first});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json sheet = Json::parse(ReadAll(first + "/par.json"));
    EXPECT_EQ(sheet.at("settings").at("chunkSpins").get<int64_t>(), 1010);
    EXPECT_EQ(sheet.at("bundle").at("sha256").get<std::string>().size(), 64u);
    EXPECT_FALSE(sheet.at("program").at("version").get<std::string>().empty());
    const std::string again = dir_ / "again";
    run =
        Sim({"--par", "--par-from", first + "/par.json", "--bundle", bundle, "--jobs", "3", "--out", again});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadAll(first + "/par.json") == ReadAll(again + "/par.json"));
    EXPECT_TRUE(ReadAll(first + "/par.html") == ReadAll(again + "/par.html"));

    // Another bundle, or a setting of its own beside the sheet's, is refused.
    const std::string other = Bundle(kWildGame, "other.zip");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--par", "--par-from", first + "/par.json", "--bundle", other, "--out",
                                   again},
          std::vector<std::string>{"--par", "--par-from", first + "/par.json", "--bundle", bundle, "--seed",
                                   "2", "--out", again},
          std::vector<std::string>{"--par", "--par-from", bundle, "--bundle", bundle, "--out", again}}) {
        run = Sim(args);
        EXPECT_EQ(run.status, 2) << args[4] << ": " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

TEST_F(ParSheetTest, BadParArgumentsExitWithStatusTwo) {
    const std::string bundle = Bundle(kTenSymbols, "ten.zip");
    const std::vector<std::vector<std::string>> cases = {
        {"--par", "--bundle", bundle},
        {"--par", "--out", dir_ / "o"},
        {"--par", "--bundle", bundle, "--out", dir_ / "o", "--ci", "0"},
        {"--par", "--bundle", bundle, "--out", dir_ / "o", "--ci", "100"},
        {"--par", "--bundle", bundle, "--out", dir_ / "o", "--tables", "later,old"},
        {"--par", "--bundle", bundle, "--out", dir_ / "o", "--jobs", "0"},
        {"--par", "--bundle", dir_ / "missing.zip", "--out", dir_ / "o"},
    };
    for (const auto& args : cases) {
        const ProgramRun run = Sim(args);
        EXPECT_EQ(run.status, 2) << args[2] << " " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
}  // namespace nl
