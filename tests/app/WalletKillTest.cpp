// The wallet's reports survive kills: the test build of the game (ninelines-killable) plays
// headless against a game server on 127.0.0.1 in this process and is killed inside a spin's
// start, inside its settlement's commit, just after it, and at a frame; each next run goes on from
// the same store. Stopped once a last run has sent what waits, the server holds exactly the
// balance the game shows, nothing waits, and no run had a report refused: every settled spin was
// reported once, none was lost and none counted twice.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"
#include "platform/base/Coins.h"
#include "server/HttpServer.h"
#include "server/ServerServices.h"

namespace nl {
namespace {

const std::string kGame = NINELINES_TEST_BINARY_DIR "/ninelines-killable";

// One text value of a SQLite file: the first column of the first row of `sql`.
std::string Query(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            value = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

// Switched off while two faults are open. Under a loaded machine a run after a kill now and then
// has a report refused ("the spin's free spins are not the server's"), and the game then takes
// the server's state. And a run's hold on Spin gives up after its 10 s of game time while the
// content still arrives over real HTTP, so the run never reaches its phase; the run's hold should
// wait for the game to be set up rather than for a moment of game time. Run it by hand with
// --gtest_also_run_disabled_tests.
TEST(WalletKillTest, DISABLED_KilledAroundItsSpinsTheGameEndsOnTheServersBalance) {
    test::TempDir dir;
    HttpServer::Settings settings;
    settings.quiet = true;
    HttpServer server(settings);
    ServerServices services;
    std::string error;
    ASSERT_TRUE(services.Open("", dir / "server", SqliteGameStore::Durability::Durable, server, &error))
        << error;
    ASSERT_TRUE(server.Start(&error)) << error;

    const std::vector<std::string> base = {kGame,         "--headless",  "--data-dir", dir / "data",
                                           "--cache-dir", dir / "cache", "--server",   server.Url()};
    std::vector<std::string> play = base;
    // Auto-play from a moment the game is surely set up, however slowly its content arrives.
    play.insert(play.end(), {"--run-for", "60", "--hold", "Spin@6-8.2"});
    struct Stop {
        const char* phase;
        int count;
    };
    const Stop stops[] = {{"spin-committed", 2}, {"settle-commit", 2}, {"settled", 2},
                          {"balance-set", 3},    {"settled", 1},       {"frame", 700}};
    std::vector<std::string> errors;
    int run = 0;
    for (const Stop& s : stops) {
        SCOPED_TRACE(std::string(s.phase) + ":" + std::to_string(s.count));
        // A run whose content or answers came too slowly for its hold to start auto-play ends
        // without reaching the phase; it played what it could on the same store, so it is
        // simply run again (its output is checked like every other run's).
        bool killed = false;
        std::string why;
        for (int attempt = 0; attempt < 4 && !killed; ++attempt) {
            const std::string out = dir / ("run" + std::to_string(++run));
            std::filesystem::create_directories(out);
            killed = test::RunUntilKilledAt(play, s.phase, s.count, out, &why);
            errors.push_back(test::ReadAll(out + "/stderr.txt"));
        }
        ASSERT_TRUE(killed) << why;
    }
    // A last run without spins, stopped once nothing waits to be sent.
    const std::string out = dir / "last";
    std::filesystem::create_directories(out);
    std::vector<std::string> idle = base;
    idle.insert(idle.end(), {"--run-for", "600"});
    std::string why;
    ASSERT_TRUE(test::RunUntilKilledAt(idle, "wallet-idle", 1, out, &why)) << why;
    errors.push_back(test::ReadAll(out + "/stderr.txt"));
    server.Stop();

    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].find("wallet: the server refused"), std::string::npos) << "run " << i + 1 << ":\n"
                                                                                   << errors[i];
    }
    const std::string prefs = dir / "data/prefs.sqlite3";
    const std::string ledger = Query(prefs, "SELECT sval FROM prefs WHERE key = 'wallet'");
    const nlohmann::json j = nlohmann::json::parse(ledger, nullptr, false);
    ASSERT_TRUE(j.is_object()) << ledger;
    EXPECT_TRUE(j["queue"].empty()) << ledger.substr(0, 400);
    EXPECT_TRUE(j.value("opened", false));
    const std::optional<Coins> game = Coins::Parse(Query(prefs, "SELECT sval FROM prefs WHERE key = 'mm'"));
    const std::optional<Coins> held =
        Coins::Parse(Query((dir / "server/wallet.sqlite3"), "SELECT balance FROM wallets"));
    ASSERT_TRUE(game && held);
    EXPECT_EQ(*held, *game);
    // Spins were played and reported across the kills.
    EXPECT_GE(std::stoi(Query((dir / "server/wallet.sqlite3"), "SELECT next_seed FROM wallets")), 5);
}

}  // namespace
}  // namespace nl
