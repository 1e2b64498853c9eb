// The wallet's exchange rate: spin reports replayed and kept per second by the game server on
// one serving thread, side by side with jackpot contributions on the same server. One client on
// one kept-alive loopback connection posts them one after the other; the server is the same
// HTTP front, the same services and the same SQLite files as the embedded server, on a
// temporary folder. Each report is a real spin's record (played by the game's rules from the
// seeds the server handed out), so every one is replayed and taken; the run checks that.
//
//   SpinReportBench [--reports N]
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/BetRules.h"
#include "engine/SpinRecord.h"
#include "engine/SpinReplay.h"
#include "engine/SymbolRules.h"
#include "server/HttpServer.h"
#include "server/ServerServices.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kRules = "N1L,N2L,N3L,N4L,N5L,N6L,WL,SL,BL,OL";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    int reports = 20000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--reports") {
            reports = std::atoi(argv[i + 1]);
        }
    }
    char pattern[] = "/tmp/ninelines-spinbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string dir = pattern;
    nl::HttpServer::Settings settings;
    settings.threads = 1;  // one core serves
    settings.quiet = true;
    settings.keepAliveMaxCount = 1'000'000;
    nl::HttpServer server(settings);
    nl::ServerServices services;
    std::string error;
    if (!services.Open("", dir, nl::SqliteGameStore::Durability::Durable, server, &error) ||
        !server.Start(&error)) {
        std::fprintf(stderr, "SpinReportBench: %s\n", error.c_str());
        return 1;
    }
    httplib::Client client("127.0.0.1", server.Port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string device = "bench-device";
    auto reg = client.Post("/PHP/register.php", httplib::Params{{"device", device}});
    if (!reg || reg->status != 200) {
        std::fprintf(stderr, "SpinReportBench: no registration\n");
        return 1;
    }
    const std::string secret = reg->body;
    const nl::SymbolSet symbols = *nl::SymbolRules::Parse(kRules);

    // The client's view of its wallet, kept as the game keeps it.
    nl::Coins balance = nl::Coins::Whole(1'000'000'000'000);
    int totalSpin = 0, freeSpins = 0, symbol = -1;
    Clock::duration spent{};
    int taken = 0;
    while (taken < reports) {
        auto open = client.Post("/PHP/wallet.php", httplib::Params{{"device", device},
                                                                   {"secret", secret},
                                                                   {"type", "open"},
                                                                   {"game", "reels"},
                                                                   {"rules", kRules},
                                                                   {"balance", balance.ToString()},
                                                                   {"totalSpin", "0"}});
        if (!open || open->status != 200) {
            std::fprintf(stderr, "SpinReportBench: the wallet did not open\n");
            return 1;
        }
        const nlohmann::json state = nlohmann::json::parse(open->body);
        // The batch's reports, made before the clock runs.
        std::vector<std::string> batch;
        for (const auto& s : state["seeds"]) {
            if (taken + static_cast<int>(batch.size()) >= reports) {
                break;
            }
            nl::SpinRecord r;
            r.game = "reels";
            r.seed = std::stoull(s.get<std::string>());
            r.totalSpin = totalSpin;
            r.freeSpinsBefore = freeSpins;
            r.free = freeSpins > 0;
            r.indexRandom = symbol;
            r.lanes = 9;
            r.bet = nl::BetRules::LineBet(0, 1);
            r.totalBet = r.bet.MulDiv(9, 1);
            r.balanceBefore = balance;
            const nl::SpinReplay::Result p = nl::SpinReplay::Play(symbols, nl::SpinReplay::StartOf(r));
            r.window = p.window;
            r.expanded = p.expanded;
            r.lines = p.settled.evaluation.wins;
            r.lineWin = p.settled.lineWin;
            r.scatterReturn = p.settled.scatterReturn;
            r.jackpot = p.settled.evaluation.jackpot;
            r.freeSpinsAwarded = p.freeSpinsAwarded;
            r.freeSpinsLeft = p.freeSpinsLeft;
            balance = balance - r.Charged() + p.paid;
            r.balanceAfter = balance;
            ++totalSpin;
            freeSpins = p.freeSpinsLeft;
            symbol = p.indexRandomAfter;
            batch.push_back(httplib::detail::params_to_query_str(httplib::Params{{"device", device},
                                                                                 {"secret", secret},
                                                                                 {"type", "spin"},
                                                                                 {"game", "reels"},
                                                                                 {"record", r.ToJson()}}));
        }
        const Clock::time_point start = Clock::now();
        for (const std::string& body : batch) {
            auto res = client.Post("/PHP/wallet.php", body, "application/x-www-form-urlencoded");
            if (!res || res->status != 200) {
                std::fprintf(stderr, "SpinReportBench: a report was refused: %s\n",
                             res ? res->body.c_str() : "");
                return 1;
            }
            ++taken;
        }
        spent += Clock::now() - start;
    }
    const double spinRate = taken / Seconds(spent);

    // The jackpot exchange on the same server and connection.
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < reports; ++i) {
        auto res =
            client.Post("/PHP/jackpot.php", "name=reels&add=45.0&isJackpot=False&addId=a" + std::to_string(i),
                        "application/x-www-form-urlencoded");
        if (!res || res->status != 200) {
            std::fprintf(stderr, "SpinReportBench: a contribution failed\n");
            return 1;
        }
    }
    const double jackpotRate = reports / Seconds(Clock::now() - start);
    std::printf("spin reports replayed: %d, %.0f per second (one serving thread)\n", taken, spinRate);
    std::printf("jackpot contributions: %d, %.0f per second (same server and connection)\n", reports,
                jackpotRate);
    std::printf("spin report / contribution: %.2f\n", spinRate / jackpotRate);
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
