// Load on the jackpot exchange: many connections on loopback each posting contributions to
// one pool as fast as the server answers. Prints contributions per second and the latency
// percentiles, then checks that the pool grew by exactly the sum of what was sent.
//
//   JackpotLoadBench [--connections N] [--requests-per-connection M] [--threads T] [--url URL]
//
// Without --url it starts the game server in-process (the same HTTP front and SQLite store as
// ninelines-server, on a temporary database). With --url it loads a running server; the pool
// check then only holds when nobody else plays that pool meanwhile.
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Format.h"
#include "server/AvatarStore.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/SqliteGameStore.h"

namespace {

constexpr const char* kGame = "loadbench";

struct Options {
    int connections = 64;
    int requestsPerConnection = 200;
    size_t threads = 8;
    std::string url;  // scheme://host:port of a running server; empty: in-process
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::optional<std::string> {
            return i + 1 < argc ? std::optional<std::string>(argv[++i]) : std::nullopt;
        };
        std::optional<std::string> v;
        if (arg == "--connections" && (v = next())) {
            o.connections = std::max(1, std::atoi(v->c_str()));
        } else if (arg == "--requests-per-connection" && (v = next())) {
            o.requestsPerConnection = std::max(1, std::atoi(v->c_str()));
        } else if (arg == "--threads" && (v = next())) {
            o.threads = static_cast<size_t>(std::max(1, std::atoi(v->c_str())));
        } else if (arg == "--url" && (v = next())) {
            o.url = *v;
        } else {
            std::fprintf(stderr,
                         "usage: JackpotLoadBench [--connections N] [--requests-per-connection M] "
                         "[--threads T] [--url http://HOST:PORT]\n");
            return std::nullopt;
        }
    }
    return o;
}

// The pool's amount, read with a contribution of 0.
std::optional<double> ReadPool(const std::string& url) {
    httplib::Client client(url);
    auto r = client.Post("/PHP/jackpot.php", std::string("name=") + kGame + "&add=0&isJackpot=False",
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) {
        return std::nullopt;
    }
    return nl::Format::ParseDouble(r->body);
}

double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        return 2;
    }

    // The in-process server, when no address is given.
    std::string tempDir;
    std::unique_ptr<nl::SqliteGameStore> store;
    std::unique_ptr<nl::AvatarStore> avatars;
    std::unique_ptr<nl::GameService> service;
    std::unique_ptr<nl::HttpServer> http;
    std::string url = options->url;
    if (url.empty()) {
        char pattern[] = "/tmp/ninelines-loadbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        tempDir = pattern;
        std::string error;
        store = nl::SqliteGameStore::Open(tempDir + "/game.db", &error);
        avatars = std::make_unique<nl::AvatarStore>(tempDir + "/avatars");
        if (!store || !avatars->Init(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        service = std::make_unique<nl::GameService>(*store, *avatars);
        nl::HttpServer::Settings settings;
        settings.quiet = true;
        settings.threads = options->threads;
        http = std::make_unique<nl::HttpServer>(settings);
        http->Add(*service);
        if (!http->Start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        url = "http://127.0.0.1:" + std::to_string(http->Port());
    }

    std::optional<double> before = ReadPool(url);
    if (!before) {
        std::fprintf(stderr, "cannot read the pool at %s\n", url.c_str());
        return 1;
    }

    // Whole-coin contributions keep every sum exact, so the check below is an equality.
    const int n = options->connections;
    const int m = options->requestsPerConnection;
    std::vector<std::vector<double>> latencies(static_cast<size_t>(n));
    std::atomic<int> failed{0};
    std::atomic<int64_t> sent{0};
    std::atomic<int64_t> unanswered{0};  // coins of failed requests: the server may still have added them
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < n; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client(url);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const std::string body =
                std::string("name=") + kGame + "&add=" + std::to_string(c % 7 + 1) + "&isJackpot=False";
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(m));
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < m; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                auto r = client.Post("/PHP/jackpot.php", body, "application/x-www-form-urlencoded");
                auto t1 = std::chrono::steady_clock::now();
                if (!r || r->status != 200) {
                    ++failed;
                    if (!r) {
                        unanswered += c % 7 + 1;
                    }
                    continue;
                }
                sent += c % 7 + 1;
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    auto start = std::chrono::steady_clock::now();
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> all;
    for (auto& l : latencies) {
        all.insert(all.end(), l.begin(), l.end());
    }
    std::sort(all.begin(), all.end());
    std::optional<double> after = ReadPool(url);

    std::printf("jackpot contributions: %zu ok, %d failed, %d connections, server threads %s\n", all.size(),
                failed.load(), n,
                options->url.empty() ? std::to_string(options->threads).c_str() : "external");
    std::printf("throughput: %.0f contributions/s over %.2f s\n", static_cast<double>(all.size()) / seconds,
                seconds);
    std::printf("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", Percentile(all, 0.50),
                Percentile(all, 0.90), Percentile(all, 0.99), all.empty() ? 0.0 : all.back());

    // Every answered contribution must be in the pool. A request that got no answer (a time-out,
    // a closed connection) may or may not have been added, so it widens the range only upward.
    const double low = *before + static_cast<double>(sent.load());
    const double high = low + static_cast<double>(unanswered.load());
    const bool poolOk = after && *after >= low && *after <= high;
    std::printf(
        "pool: %s before, %s after, %lld answered coins added%s: %s\n", nl::Format::General(*before).c_str(),
        after ? nl::Format::General(*after).c_str() : "unreadable", static_cast<long long>(sent.load()),
        unanswered.load() > 0 ? (" (+ up to " + std::to_string(unanswered.load()) + " unanswered)").c_str()
                              : "",
        poolOk ? "nothing lost" : "MISMATCH");

    if (http) {
        http->Stop();
    }
    if (!tempDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempDir, ec);
    }
    return poolOk ? 0 : 1;
}
