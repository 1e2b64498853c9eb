// A spin played again from its seed and starting state alone gives what the real machine gave:
// the simulator plays the machine and logs every spin; each one is replayed here and compared.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"
#include "engine/SpinRecord.h"
#include "engine/SpinReplay.h"
#include "model/PayData.h"

namespace nl {
namespace {

using test::GameBundleBuilder;
using test::RunProgram;
using test::TempDir;

// a1..a6 on pay rows 1..6, the wild, the scatter, the bonus and the booster: every feature the
// column stops shape. Each has a tall picture ("avatar/<name>"), so the stops also move the
// tall specials to the middle row, which draws again.
SymbolSet TenSymbols() {
    SymbolSet s;
    for (size_t row = 1; row <= 6; ++row) {
        s.Add(SymbolKind::Normal, PayData::table[row], true);
    }
    s.Add(SymbolKind::Wild, PayData::table[0], true);
    s.Add(SymbolKind::Scatter, {}, true);
    s.Add(SymbolKind::Bonus, {}, true);
    s.Add(SymbolKind::Other, {}, true);
    return s;
}

std::vector<SpinRecord> PlayLogged(const TempDir& dir, const std::vector<std::string>& extra) {
    GameBundleBuilder b;
    b.Avatars({"a1", "a2", "a3", "a4", "a5", "a6", "wild", "scatter", "bonus", "other"});
    b.Data("a1\na2\na3\na4\na5\na6\nWILD\nSCATTER\nBONUS\nOTHER\n");
    test::WriteBytes(dir / "game.zip", b.Build());
    std::vector<std::string> args = {"--bundle", dir / "game.zip", "--log", dir / "spins.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    const test::ProgramRun run = RunProgram(NINELINES_TEST_BINARY_DIR "/ninelines-sim", args, dir.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<SpinRecord> spins;
    std::ifstream in(dir / "spins.jsonl");
    for (std::string line; std::getline(in, line);) {
        std::optional<SpinRecord> r = SpinRecord::FromJson(nlohmann::json::parse(line));
        if (r) {
            spins.push_back(*r);
        }
    }
    return spins;
}

// Every table a player can be on (new, regular, coin buyer), with free-spin series, expansions,
// booster symbols and two-scatter returns among the spins.
TEST(SpinReplayTest, EverySpinOfTheMachineReplaysToTheSameWindowAndCoins) {
    const SymbolSet symbols = TenSymbols();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"new player", {"--spins", "1500", "--seed", "7"}},
        {"regular", {"--spins", "3000", "--seed", "11", "--total-spin", "500", "--lines", "5"}},
        {"coin buyer", {"--spins", "1500", "--seed", "3", "--total-spin", "-1", "--bet-index", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<SpinRecord> spins = PlayLogged(dir, c.args);
        ASSERT_GT(spins.size(), 1000u);
        int expanded = 0, free = 0, returns = 0, wins = 0;
        for (size_t i = 0; i < spins.size(); ++i) {
            const SpinRecord& r = spins[i];
            SCOPED_TRACE("spin " + std::to_string(i));
            const SpinReplay::Result got = SpinReplay::Play(symbols, SpinReplay::StartOf(r));
            ASSERT_EQ(got.window, r.window);
            ASSERT_EQ(got.expanded, r.expanded);
            ASSERT_EQ(got.settled.lineWin, r.lineWin);
            ASSERT_EQ(got.settled.scatterReturn, r.scatterReturn);
            ASSERT_EQ(got.freeSpinsAwarded, r.freeSpinsAwarded);
            ASSERT_EQ(got.freeSpinsLeft, r.freeSpinsLeft);
            ASSERT_EQ(got.state.allowWin, r.state.allowWin);
            ASSERT_EQ(got.state.allowOther, r.state.allowOther);
            // The next spin starts with the free-spin symbol this one left.
            if (i + 1 < spins.size()) {
                ASSERT_EQ(got.indexRandomAfter, spins[i + 1].indexRandom);
            }
            expanded += r.expanded ? 1 : 0;
            free += r.free ? 1 : 0;
            returns += r.scatterReturn.IsZero() ? 0 : 1;
            wins += r.lineWin.IsZero() ? 0 : 1;
        }
        EXPECT_GT(free, 0);
        EXPECT_GT(wins, 0);
        EXPECT_GT(returns + expanded, 0);
    }
}

}  // namespace
}  // namespace nl
