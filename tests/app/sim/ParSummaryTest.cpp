// The sample games' PAR sheets kept in the repository: README's summary is the table the
// simulator makes of them, and each sheet is of the game as its data file stands.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"

namespace nl {
namespace {

using test::ProgramRun;
using test::ReadAll;
using test::RunProgram;
using test::TempDir;

const std::string kSim = NINELINES_TEST_BINARY_DIR "/ninelines-sim";
const std::string kSource = NINELINES_TEST_SOURCE_DIR;

TEST(ParSummaryTest, ReadmeShowsTheSheetsOfTheSampleGames) {
    TempDir dir;
    std::vector<std::string> sheets;
    for (const char* game : {"fruits", "gems", "space"}) {
        SCOPED_TRACE(game);
        const std::string path = kSource + "/content/par/" + game + "/par.json";
        const nlohmann::json sheet = nlohmann::json::parse(ReadAll(path), nullptr, false);
        ASSERT_FALSE(sheet.is_discarded()) << path;
        sheets.push_back(path);
        // Every symbol the sheet saw paying is one of the game's own.
        std::set<std::string> symbols;
        std::istringstream data(ReadAll(kSource + "/content/bundles/" + game + "/DATA.txt"));
        for (std::string line; std::getline(data, line);) {
            symbols.insert(line);
        }
        for (const auto& [table, figures] : sheet.at("tables").items()) {
            for (const auto& line : figures.at("lineReturn")) {
                const std::string symbol = line.at("symbol").get<std::string>();
                EXPECT_TRUE(symbols.count(symbol) == 1 || symbol == "wild") << table << " " << symbol;
            }
        }
    }
    std::vector<std::string> args = {"--par-table"};
    args.insert(args.end(), sheets.begin(), sheets.end());
    const ProgramRun run = RunProgram(kSim, args, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string readme = ReadAll(kSource + "/README.md");
    EXPECT_NE(readme.find("<!-- par-summary:begin -->\n" + run.out + "<!-- par-summary:end -->"),
              std::string::npos)
        << "README.md's summary is not that of content/par/: run scripts/par-sheets.sh";
}

}  // namespace
}  // namespace nl
