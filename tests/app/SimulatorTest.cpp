// ninelines-sim as a program: its arguments, and its spin log checked against the rules of the game
// by an evaluation written here again from those rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"
#include "server/GameService.h"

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

// Runs the simulator with its output in files of `dir`; `tmpdir`, when given, becomes its TMPDIR.
ProgramRun RunSim(const std::vector<std::string>& args, const TempDir& dir, const std::string& tmpdir = "") {
    return RunProgram(kSim, args, dir.Path(), tmpdir);
}

std::vector<Json> ReadLog(const std::string& path) {
    std::vector<Json> log;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        log.push_back(Json::parse(line));
    }
    return log;
}

// ---------------------------------------------------------------- the rules, written down again

// The row of the window each payline crosses in columns 0..4 (row 1 is the middle).
constexpr int kPaylines[9][5] = {
    {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {2, 2, 2, 2, 2}, {0, 1, 2, 1, 0}, {2, 1, 0, 1, 2},
    {0, 0, 1, 2, 2}, {2, 2, 1, 0, 0}, {1, 0, 0, 0, 1}, {1, 2, 2, 2, 1},
};
constexpr double kLineBets[8] = {5000, 10000, 20000, 50000, 100000, 200000, 500000, 10000000};
constexpr int kFreeSpinsPerAward = 10;

// Pays in line bets for runs of 1 to 5.
using Pays = std::array<int, 5>;
constexpr Pays kWildPays = {0, 0, 80, 100, 150};
constexpr Pays kNoPays = {0, 0, 0, 0, 0};
// Pay rows 1..6 of the ordinary symbols a1..a6.
constexpr Pays kRowPays[7] = {
    {0, 0, 80, 100, 150}, {0, 0, 5, 8, 15},   {0, 0, 8, 15, 25},  {0, 0, 10, 18, 35},
    {0, 0, 15, 25, 50},   {0, 0, 20, 30, 60}, {0, 0, 30, 50, 80},
};

// One game as the rules see it: each symbol's pays and the special symbols (-1: none).
struct Game {
    std::string data;  // the data file
    std::vector<Pays> pays;
    int wild = -1;
    int scatter = -1;
    int bonus = -1;
    int other = -1;
};

// a1..a6, the wild, the scatter, the bonus and the booster symbol.
Game TenSymbols() {
    Game g;
    g.data = "a1\na2\na3\na4\na5\na6\nWILD\nSCATTER\nBONUS\nOTHER\n";
    for (int row = 1; row <= 6; ++row) {
        g.pays.push_back(kRowPays[row]);
    }
    g.pays.insert(g.pays.end(), {kWildPays, kNoPays, kNoPays, kNoPays});
    g.wild = 6;
    g.scatter = 7;
    g.bonus = 8;
    g.other = 9;
    return g;
}

// The wild and one symbol: the outer reels never show that last symbol, so a spin that may show
// wilds and win often shows five on a line.
Game WildGame() {
    Game g;
    g.data = "WILD\na1\n";
    g.pays = {kWildPays, kRowPays[1]};
    g.wild = 0;
    return g;
}

std::vector<uint8_t> BundleOf(const Game& game) {
    GameBundleBuilder b;
    b.Avatars({"a1", "a2", "a3", "a4", "a5", "a6", "wild", "scatter", "bonus", "other"});
    b.Data(game.data);
    return b.Build();
}

using Window = std::array<std::array<int, 3>, 5>;  // [column][row]

struct Win {
    int line = 0;
    int symbol = 0;
    int count = 0;
    bool operator==(const Win&) const = default;
};

struct Evaluation {
    std::vector<Win> wins;
    int pay = 0;  // in line bets
    bool jackpot = false;
    int scatters = 0;
    int bonuses = 0;
};

int CountIn(const Window& w, int symbol) {
    int n = 0;
    for (const auto& column : w) {
        n += static_cast<int>(std::count(column.begin(), column.end(), symbol));
    }
    return symbol < 0 ? 0 : n;
}

// The played lines 0 .. lanes - 1 of a window. A line pays for its first symbol that is not a
// wild (five wilds pay as the wild) over the run from the first reel of that symbol or wilds,
// which a scatter ends (though a scatter may start it). With the free-spin symbol expanded a
// line instead pays for that symbol by how many of its cells hold it or a wild, anywhere.
Evaluation Evaluate(const Game& g, const Window& w, int lanes, bool expanded, int freeSymbol) {
    Evaluation e;
    e.scatters = CountIn(w, g.scatter);
    e.bonuses = CountIn(w, g.bonus);
    for (int line = 0; line < lanes; ++line) {
        std::array<int, 5> cells{};
        for (size_t c = 0; c < 5; ++c) {
            cells[c] = w[c][static_cast<size_t>(kPaylines[line][c])];
        }
        const bool allWild =
            g.wild >= 0 && std::all_of(cells.begin(), cells.end(), [&](int s) { return s == g.wild; });
        int symbol = 0;
        size_t count = 0;
        if (!expanded) {
            const auto first = std::find_if(cells.begin(), cells.end(), [&](int s) { return s != g.wild; });
            symbol = first == cells.end() ? g.wild : *first;
            count = 1;
            while (count < 5 && cells[count] != g.scatter &&
                   (cells[count] == symbol || cells[count] == g.wild)) {
                ++count;
            }
            e.jackpot = e.jackpot || allWild;
        } else {
            symbol = freeSymbol;
            count = static_cast<size_t>(std::count_if(cells.begin(), cells.end(), [&](int s) {
                return s == freeSymbol || (g.wild >= 0 && s == g.wild);
            }));
            e.jackpot = e.jackpot || (freeSymbol == g.wild && allWild);
        }
        const int pay = count >= 1 ? g.pays.at(static_cast<size_t>(symbol))[count - 1] : 0;
        if (count >= 2 && pay >= 1) {
            e.wins.push_back({line, symbol, static_cast<int>(count)});
            e.pay += pay;
        }
    }
    return e;
}

// How a run was set up.
struct RunSetup {
    int lanes = 9;
    double lineBet = 5000;
    double balance = 1e15;
};

// What a run's log showed on the way, so a test can see that its paths were taken.
struct Seen {
    bool lineWin = false;
    bool scatterReturn = false;
    bool freeSpin = false;
    bool expanded = false;
    bool bonusTrigger = false;
    bool bonusWin = false;  // a pick bonus paid a prize
    bool booster = false;
    bool jackpot = false;
};

// Checks every logged spin against the rules and the summary against the log; stops at the first
// spin that disagrees.
void CheckRun(const std::vector<Json>& log, const Json& summary, const Game& g, const RunSetup& setup,
              Seen* seen) {
    ASSERT_FALSE(log.empty());
    const double poolSeed = GameService::Settings{}.poolSeed;
    double pool = poolSeed;  // every spin adds a tenth (single precision) of its total bet
    double balance = setup.balance;
    int freeSpinsLeft = 0;
    double totalBet = 0;
    double totalWin = 0;
    int64_t paid = 0;
    int64_t hits = 0;
    int64_t awards = 0;
    int64_t bonusTriggers = 0;
    double bonusWins = 0;
    int64_t jackpots = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const Json& r = log[i];
        SCOPED_TRACE("spin " + std::to_string(i + 1) + ": " + r.dump());
        ASSERT_EQ(r.at("spin").get<int64_t>(), static_cast<int64_t>(i + 1));
        Window w{};
        ASSERT_EQ(r.at("window").size(), 5u);
        for (size_t c = 0; c < 5; ++c) {
            ASSERT_EQ(r["window"][c].size(), 3u);
            for (size_t row = 0; row < 3; ++row) {
                w[c][row] = r["window"][c][row].get<int>();
                ASSERT_GE(w[c][row], 0);
                ASSERT_LT(w[c][row], static_cast<int>(g.pays.size()));
            }
        }
        const bool expanded = r.at("expanded").get<bool>();
        const int freeSymbol = r.at("indexRandom").get<int>();
        if (expanded) {
            ASSERT_GE(freeSymbol, 0);
        }
        const Evaluation e = Evaluate(g, w, setup.lanes, expanded, freeSymbol);

        std::vector<Win> logged;
        for (const Json& win : r.at("lines")) {
            logged.push_back(
                {win.at("line").get<int>(), win.at("symbol").get<int>(), win.at("count").get<int>()});
        }
        ASSERT_EQ(logged, e.wins);
        const double bet = r.at("bet").get<double>();
        ASSERT_EQ(bet, setup.lineBet);
        ASSERT_EQ(r.at("totalBet").get<double>(), bet * setup.lanes);
        ASSERT_EQ(r.at("lineWin").get<double>(), e.pay * bet);
        ASSERT_EQ(r.at("scatterReturn").get<double>(), e.scatters == 2 ? bet * setup.lanes : 0.0);
        ASSERT_EQ(r.at("jackpot").get<bool>(), e.jackpot);

        // Every spin, free or not, adds its contribution before it is evaluated; a claim takes
        // the whole pool, which starts again from the seed.
        pool += r["totalBet"].get<double>() * 0.10000000149011612;
        if (e.jackpot) {
            ASSERT_NEAR(r.at("jackpotWin").get<double>(), pool, 0.01);
            pool = poolSeed;
        } else {
            ASSERT_EQ(r.at("jackpotWin").get<double>(), 0.0);
        }

        // Free spins: the count moves only by awards and by the spins that use one. Three scatters
        // award ten; expanding the free-spin symbol may award ten more before the evaluation.
        const bool free = r.at("free").get<bool>();
        const int awarded = r.at("freeSpinsAwarded").get<int>();
        const int windowAward = e.scatters >= 3 ? kFreeSpinsPerAward : 0;
        const int earlyAward = awarded - windowAward;
        ASSERT_TRUE(earlyAward == 0 || (earlyAward == kFreeSpinsPerAward && expanded)) << earlyAward;
        ASSERT_EQ(free, freeSpinsLeft + earlyAward > 0);
        ASSERT_EQ(r.at("freeSpinsLeft").get<int>(), freeSpinsLeft + awarded - (free ? 1 : 0));
        freeSpinsLeft = r["freeSpinsLeft"].get<int>();

        // The balance moves by exactly the logged amounts, and nothing else moves it between spins.
        const double before = r.at("balanceBefore").get<double>();
        ASSERT_EQ(before, balance);
        const double charged = free ? 0.0 : r["totalBet"].get<double>();
        if (!free) {
            ASSERT_GE(before, charged);  // a spin is never played on credit
        }
        // The pick bonus of a spin with three bonus symbols pays nothing, or 10 or 25 times the
        // total bet; no other spin has one.
        const double bonusWin = r.at("bonusWin").get<double>();
        const double total = r["totalBet"].get<double>();
        if (e.bonuses >= 3) {
            ASSERT_TRUE(bonusWin == 0 || bonusWin == 10 * total || bonusWin == 25 * total) << bonusWin;
        } else {
            ASSERT_EQ(bonusWin, 0.0);
        }
        const double win = r["lineWin"].get<double>() + r["scatterReturn"].get<double>() +
                           r["jackpotWin"].get<double>() + bonusWin;
        ASSERT_EQ(r.at("balanceAfter").get<double>(), before - charged + win);
        balance = r["balanceAfter"].get<double>();

        totalBet += charged;
        totalWin += win;
        paid += free ? 0 : 1;
        hits += win > 0 ? 1 : 0;
        awards += awarded / kFreeSpinsPerAward;
        bonusTriggers += e.bonuses >= 3 ? 1 : 0;
        bonusWins += bonusWin;
        seen->bonusWin = seen->bonusWin || bonusWin > 0;
        jackpots += e.jackpot ? 1 : 0;
        seen->lineWin = seen->lineWin || !e.wins.empty();
        seen->scatterReturn = seen->scatterReturn || e.scatters == 2;
        seen->freeSpin = seen->freeSpin || free;
        seen->expanded = seen->expanded || expanded;
        seen->bonusTrigger = seen->bonusTrigger || e.bonuses >= 3;
        seen->booster = seen->booster || CountIn(w, g.other) > 0;
        seen->jackpot = seen->jackpot || e.jackpot;
    }

    const auto spins = static_cast<int64_t>(log.size());
    EXPECT_EQ(summary.at("spins").get<int64_t>(), spins);
    EXPECT_EQ(summary.at("paidSpins").get<int64_t>(), paid);
    EXPECT_EQ(summary.at("freeSpins").get<int64_t>(), spins - paid);
    EXPECT_DOUBLE_EQ(summary.at("totalBet").get<double>(), totalBet);
    EXPECT_DOUBLE_EQ(summary.at("totalWin").get<double>(), totalWin);
    EXPECT_DOUBLE_EQ(summary.at("rtp").get<double>(), totalWin / totalBet);
    EXPECT_DOUBLE_EQ(summary.at("hitRate").get<double>(),
                     static_cast<double>(hits) / static_cast<double>(spins));
    EXPECT_EQ(summary.at("freeSpinAwards").get<int64_t>(), awards);
    EXPECT_EQ(summary.at("bonusTriggers").get<int64_t>(), bonusTriggers);
    EXPECT_DOUBLE_EQ(summary.at("bonusWin").get<double>(), bonusWins);
    EXPECT_EQ(summary.at("jackpots").get<int64_t>(), jackpots);
    EXPECT_EQ(summary.at("finalBalance").get<double>(), balance);
    EXPECT_GT(summary.at("spinsPerSecond").get<double>(), 0);
}

class SimulatorTest : public testing::Test {
protected:
    // Writes the game's bundle and plays it; the summary, with the log read into `log`.
    Json Play(const Game& game, std::vector<std::string> args, std::vector<Json>* log,
              const std::string& file = "game.zip") {
        WriteBytes(dir_ / file, BundleOf(game));
        args.insert(args.end(), {"--bundle", dir_ / file, "--log", dir_ / "spins.jsonl"});
        const ProgramRun run = RunSim(args, dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        *log = ReadLog(dir_ / "spins.jsonl");
        return run.out.empty() ? Json::object() : Json::parse(run.out);
    }

    TempDir dir_;
};

// Every spin carries its seed and the state it started from, so the real engine plays it again
// exactly: the replay of a whole log is the log.
TEST_F(SimulatorTest, ReplayingEverySpinOfATenThousandSpinLogGivesTheLogByteForByte) {
    std::vector<Json> log;
    Play(TenSymbols(), {"--spins", "10000", "--seed", "3"}, &log);
    ASSERT_EQ(log.size(), 10000u);
    int free = 0;
    int expanded = 0;
    int returned = 0;
    for (const Json& r : log) {
        free += r["free"].get<bool>() ? 1 : 0;
        expanded += r["expanded"].get<bool>() ? 1 : 0;
        returned += r["scatterReturn"].get<double>() > 0 ? 1 : 0;
    }
    // The log holds the harder cases: free spins, expansions, returned bets.
    EXPECT_GT(free, 0);
    EXPECT_GT(expanded, 0);
    EXPECT_GT(returned, 0);
    const ProgramRun run = RunSim({"--bundle", dir_ / "game.zip", "--replay", dir_ / "spins.jsonl"}, dir_);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string original = ReadAll(dir_ / "spins.jsonl");
    ASSERT_EQ(run.out.size(), original.size());
    EXPECT_TRUE(run.out == original);
}

TEST_F(SimulatorTest, AGameRecallListReplaysEntryByEntry) {
    std::vector<Json> log;
    Play(TenSymbols(), {"--spins", "40"}, &log);
    // The game's recall list: newest first, with the time and the game, without the count.
    Json recall = Json::array();
    for (size_t i = log.size(); i-- > log.size() - 10;) {
        Json entry = log[i];
        entry.erase("spin");
        entry["time"] = 1798000000 + static_cast<int64_t>(i);
        entry["game"] = "fruits";
        recall.push_back(entry);
    }
    std::ofstream(dir_ / "recall.json") << recall.dump() << "\n"
                                        << "{\"not\": \"a spin\"\n";
    const ProgramRun run = RunSim({"--bundle", dir_ / "game.zip", "--replay", dir_ / "recall.json"}, dir_);
    EXPECT_EQ(run.status, 2);  // the last line is no record
    EXPECT_NE(run.err.find("recall.json:2: not a spin record"), std::string::npos) << run.err;
    std::istringstream out(run.out);
    std::string line;
    for (const Json& entry : recall) {
        ASSERT_TRUE(std::getline(out, line));
        EXPECT_EQ(Json::parse(line), entry);
    }
    EXPECT_FALSE(std::getline(out, line));
}

TEST_F(SimulatorTest, TwentyThousandSpinsAgreeWithTheRules) {
    std::vector<Json> log;
    const Json summary = Play(TenSymbols(), {"--spins", "20000"}, &log);
    ASSERT_EQ(log.size(), 20000u);
    Seen seen;
    CheckRun(log, summary, TenSymbols(), RunSetup{}, &seen);
    // The run went through every kind of payment and feature the game has but the jackpot.
    EXPECT_TRUE(seen.lineWin);
    EXPECT_TRUE(seen.scatterReturn);
    EXPECT_TRUE(seen.freeSpin);
    EXPECT_TRUE(seen.expanded);
    EXPECT_TRUE(seen.bonusTrigger);
    EXPECT_TRUE(seen.bonusWin);
    EXPECT_TRUE(seen.booster);
}

TEST_F(SimulatorTest, JackpotsPayThePoolTheSpinsFilled) {
    // At the top bet every win is a big one, so the big-win presentation runs too. The pool is
    // named after the file, whose name the server would not take as it stands.
    std::vector<Json> log;
    const Json summary = Play(WildGame(), {"--spins", "300", "--bet-index", "7"}, &log, "wild game.v2.zip");
    ASSERT_EQ(log.size(), 300u);
    Seen seen;
    RunSetup setup;
    setup.lineBet = kLineBets[7];
    CheckRun(log, summary, WildGame(), setup, &seen);
    EXPECT_TRUE(seen.jackpot);
    EXPECT_GE(summary.at("jackpots").get<int64_t>(), 2);  // a pool started again after a claim
    // The pools kept in memory answer every contribution and claim as the game service and its
    // store do: the same run through the service logs the same bytes.
    const std::string inMemory = ReadAll(dir_ / "spins.jsonl");
    Play(WildGame(), {"--spins", "300", "--bet-index", "7", "--transport", "service"}, &log,
         "wild game.v2.zip");
    EXPECT_EQ(ReadAll(dir_ / "spins.jsonl"), inMemory);
}

TEST_F(SimulatorTest, PresetsReachTheMachine) {
    // A coin buyer at level 30 (line bets times five) on three lines of the third bet level.
    const std::string scratch = dir_ / "scratch";
    std::filesystem::create_directory(scratch);
    WriteBytes(dir_ / "game.zip", BundleOf(TenSymbols()));
    const ProgramRun run =
        RunSim({"--bundle", dir_ / "game.zip", "--spins", "400", "--total-spin", "-1", "--level", "30",
                "--lines", "3", "--bet-index", "2", "--log", dir_ / "spins.jsonl", "--balance", "1234567890"},
               dir_, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Json> log = ReadLog(dir_ / "spins.jsonl");
    RunSetup setup;
    setup.lanes = 3;
    setup.lineBet = kLineBets[2] * 5;
    setup.balance = 1234567890;
    Seen seen;
    CheckRun(log, Json::parse(run.out), TenSymbols(), setup, &seen);
    // A coin buyer's spin may show one feature at most.
    for (const Json& r : log) {
        const Json& s = r.at("state");
        int features = 0;
        for (const char* flag : {"allowWild", "allowScatter", "allowBonus", "allow2Scatter", "allowOther"}) {
            features += s.at(flag).get<bool>() ? 1 : 0;
        }
        ASSERT_LE(features, 1) << r.dump();
    }
    // The run's own folders are gone with it.
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

TEST_F(SimulatorTest, StopsWhenTheBalanceNoLongerCoversABet) {
    std::vector<Json> log;
    const Json summary = Play(TenSymbols(), {"--spins", "1000", "--balance", "200000"}, &log);
    ASSERT_FALSE(log.empty());
    ASSERT_LT(log.size(), 1000u);
    RunSetup setup;
    setup.balance = 200000;
    Seen seen;
    CheckRun(log, summary, TenSymbols(), setup, &seen);
    EXPECT_LT(summary.at("finalBalance").get<double>(), 45000);
    EXPECT_NE(ReadAll(dir_ / "stderr.txt").find("balance no longer covers a bet"), std::string::npos);
}

TEST_F(SimulatorTest, TheSameSeedPlaysTheSameSpins) {
    WriteBytes(dir_ / "game.zip", BundleOf(TenSymbols()));
    auto logOf = [&](const std::string& seed) {
        const ProgramRun run = RunSim(
            {"--bundle", dir_ / "game.zip", "--spins", "1500", "--seed", seed, "--log", dir_ / "spins.jsonl"},
            dir_);
        EXPECT_EQ(run.status, 0) << run.err;
        return ReadAll(dir_ / "spins.jsonl");
    };
    const std::string first = logOf("42");
    EXPECT_EQ(logOf("42"), first);
    EXPECT_NE(logOf("43"), first);
}

TEST_F(SimulatorTest, NobodyWatchingChangesNoSpin) {
    // Without a viewer the machine leaves out what only a viewer needs (the cells' faces and
    // glides, the recall list, the sounds); every draw and every rule stays, so a run logs the
    // same bytes either way, features and free spins included.
    std::vector<Json> log;
    Play(TenSymbols(), {"--spins", "3000", "--seed", "5"}, &log);
    const std::string unwatched = ReadAll(dir_ / "spins.jsonl");
    Play(TenSymbols(), {"--spins", "3000", "--seed", "5", "--watched"}, &log);
    EXPECT_EQ(ReadAll(dir_ / "spins.jsonl"), unwatched);
    int freeSpins = 0;
    int expanded = 0;
    for (const Json& r : log) {
        freeSpins += r.at("free").get<bool>() ? 1 : 0;
        expanded += r.at("expanded").get<bool>() ? 1 : 0;
    }
    EXPECT_GT(freeSpins, 0);
    EXPECT_GT(expanded, 0);
}

TEST_F(SimulatorTest, BadArgumentsExitWithStatusTwo) {
    const std::string game = dir_ / "game.zip";
    WriteBytes(game, BundleOf(TenSymbols()));
    WriteBytes(dir_ / "junk.zip", test::Bytes("not an archive"));
    GameBundleBuilder noData;
    noData.Avatars({"a1"});
    WriteBytes(dir_ / "nodata.zip", noData.Build());
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--spins", "10"},
        {"--bundle"},
        {"--bundle", game, "--frobnicate"},
        {"--bundle", game, "--spins", "0"},
        {"--bundle", game, "--spins", "ten"},
        {"--bundle", game, "--spins", "99999999999999999999"},
        {"--bundle", game, "--seed", "1.5"},
        {"--bundle", game, "--balance", "-1"},
        {"--bundle", game, "--balance", "nan"},
        {"--bundle", game, "--total-spin", "-2"},
        {"--bundle", game, "--lines", "0"},
        {"--bundle", game, "--lines", "10"},
        {"--bundle", game, "--bet-index", "8"},
        {"--bundle", game, "--level", "0"},
        {"--bundle", game, "--log", dir_ / "missing/folder/spins.jsonl"},
        {"--bundle", dir_ / "missing.zip"},
        {"--bundle", dir_.Path()},
        {"--bundle", dir_ / "junk.zip"},
        {"--bundle", dir_ / "nodata.zip"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args) {
            shown += a + " ";
        }
        const ProgramRun run = RunSim(args, dir_);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // One line that says who speaks.
        EXPECT_EQ(run.err.rfind("ninelines-sim: ", 0), 0u) << shown << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
    }
}

TEST_F(SimulatorTest, ALogThatCannotBeWrittenFailsTheRun) {
    WriteBytes(dir_ / "game.zip", BundleOf(TenSymbols()));
    const ProgramRun run =
        RunSim({"--bundle", dir_ / "game.zip", "--spins", "50", "--log", "/dev/full"}, dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace nl
