// Load on the jackpot exchange: many kept-alive connections on loopback, each posting
// contributions as fast as the answers come. Three runs of the same load:
//   (a) the game server alone (in this process, the same HTTP front and SQLite store as
//       ninelines-server, on a temporary database);
//   (b1) nginx with server/nginx.conf.sample in front of one ninelines-server on a PostgreSQL
//       database (a throwaway cluster), and (b) in front of two on the same database, all
//       started here and stopped after;
//   (c) the same nginx serving a small static file: the ceiling of this machine's loopback HTTP.
// Each contribution carries an identifier of its own, as the game's do. Prints each run's rate
// and latency percentiles, the ratios (a)/(c) and (b)/(b1), and checks that the pool grew by
// exactly what was answered.
//
//   JackpotLoadBench [--connections N] [--requests-per-connection M] [--threads T]
//                    [--only a|b|c] [--url http://HOST:PORT]
//
// With --url it loads that running server instead (run (a) only); the pool check then holds
// only when nobody else plays that pool meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Coins.h"
#include "server/AvatarStore.h"
#include "server/ContentService.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/SqliteGameStore.h"

namespace {

constexpr const char* kGame = "loadbench";

struct Options {
    int connections = 64;
    int requestsPerConnection = 200;
    size_t threads = 8;
    std::string only;  // "a", "b", "c" or empty for all
    std::string url;   // http://host:port of a running server; empty: in-process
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
        } else if (arg == "--only" && (v = next()) && (*v == "a" || *v == "b" || *v == "c")) {
            o.only = *v;
        } else if (arg == "--url" && (v = next())) {
            o.url = *v;
        } else {
            std::fprintf(stderr,
                         "usage: JackpotLoadBench [--connections N] [--requests-per-connection M] "
                         "[--threads T] [--only a|b|c] [--url http://HOST:PORT]\n");
            return std::nullopt;
        }
    }
    return o;
}

// A kept-alive HTTP/1.1 connection to 127.0.0.1 (or the --url host), made again when the
// server closes it. Replies are read by their Content-Length.
class Connection {
public:
    Connection(std::string host, int port) : host_(std::move(host)), port_(port) {}
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The reply's status and body; status 0 when the exchange failed.
    int Exchange(const std::string& request, std::string* body) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !Open()) {
                return 0;
            }
            const int status = TryExchange(request, body);
            if (status > 0) {
                return status;
            }
            Close();
            if (fresh_) {
                return 0;  // a new connection failed: not a stale kept-alive one
            }
        }
        return 0;
    }

private:
    bool Open() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        inet_pton(AF_INET, host_.c_str(), &addr.sin_addr);
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            Close();
            return false;
        }
        fresh_ = true;
        in_.clear();
        return true;
    }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    int TryExchange(const std::string& request, std::string* body) {
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return 0;
            }
            sent += static_cast<size_t>(n);
        }
        size_t headerEnd = std::string::npos;
        while ((headerEnd = in_.find("\r\n\r\n")) == std::string::npos) {
            if (!Read()) {
                return 0;
            }
        }
        const std::string head = in_.substr(0, headerEnd);
        const int status = head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(head.c_str() + 9) : 0;
        size_t length = 0;
        const size_t at = head.find("Content-Length: ");
        if (at != std::string::npos) {
            length = static_cast<size_t>(std::atoll(head.c_str() + at + 16));
        }
        while (in_.size() < headerEnd + 4 + length) {
            if (!Read()) {
                return 0;
            }
        }
        *body = in_.substr(headerEnd + 4, length);
        in_.erase(0, headerEnd + 4 + length);
        fresh_ = false;
        if (head.find("Connection: close") != std::string::npos) {
            Close();
        }
        return status;
    }
    bool Read() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) {
            return false;
        }
        char buffer[16384];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        in_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    std::string host_;
    int port_;
    int fd_ = -1;
    bool fresh_ = false;
    std::string in_;
};

// A contribution as the game sends it, with an identifier of its own when `addId` is given.
std::string PostJackpot(int coins, const std::string& addId = "") {
    const std::string body = std::string("name=") + kGame + "&add=" + std::to_string(coins) +
                             "&isJackpot=False" + (addId.empty() ? "" : "&addId=" + addId);
    return "POST /PHP/jackpot.php HTTP/1.1\r\nHost: slots.example.org\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::optional<nl::Coins> ReadPool(const std::string& host, int port) {
    Connection c(host, port);
    std::string body;
    if (c.Exchange(PostJackpot(0), &body) != 200) {
        return std::nullopt;
    }
    return nl::Coins::Parse(body);
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

struct RunResult {
    bool ran = false;
    double rate = 0;
    double p50 = 0;
    double p99 = 0;
    bool exact = true;
};

// `n` connections, each sending `m` requests; contributions are checked against the pool.
RunResult Run(const char* label, const std::string& host, int port, bool contributions, const Options& o) {
    const int n = o.connections;
    const int m = o.requestsPerConnection;
    std::optional<nl::Coins> before = contributions ? ReadPool(host, port) : nl::Coins();
    if (!before) {
        std::fprintf(stderr, "%s: cannot read the pool at %s:%d\n", label, host.c_str(), port);
        return {};
    }
    // Identifiers unique to this run, so that runs on one pool never take each other's.
    static int runs = 0;
    const std::string run = std::to_string(getpid()) + "r" + std::to_string(++runs);
    std::vector<std::vector<double>> latencies(static_cast<size_t>(n));
    std::atomic<int> failed{0};
    std::atomic<int64_t> answered{0};
    std::atomic<int64_t> unanswered{0};
    std::atomic<bool> go{false};
    std::atomic<int> lastFailure{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < n; ++c) {
        threads.emplace_back([&, c] {
            Connection connection(host, port);
            const int coins = c % 7 + 1;
            const std::string file = "GET /version.txt HTTP/1.1\r\nHost: slots.example.org\r\n\r\n";
            std::string request = file;
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(m));
            while (!go.load()) {
                std::this_thread::yield();
            }
            std::string body;
            for (int i = 0; i < m; ++i) {
                if (contributions) {
                    request = PostJackpot(coins, run + "-" + std::to_string(c) + "-" + std::to_string(i));
                }
                const auto t0 = std::chrono::steady_clock::now();
                const int status = connection.Exchange(request, &body);
                const auto t1 = std::chrono::steady_clock::now();
                if (status != 200) {
                    ++failed;
                    if (status != 0) {
                        lastFailure = status;
                    }
                    if (status == 0) {
                        unanswered += coins;
                    }
                    continue;
                }
                answered += coins;
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (const auto& l : latencies) {
        all.insert(all.end(), l.begin(), l.end());
    }
    std::sort(all.begin(), all.end());
    RunResult result;
    result.ran = true;
    result.rate = static_cast<double>(all.size()) / seconds;
    result.p50 = Percentile(all, 0.50);
    result.p99 = Percentile(all, 0.99);
    std::printf("%s\n  %zu ok, %d failed (last status %d), %d connections: %.0f requests/s over %.2f s\n",
                label, all.size(), failed.load(), lastFailure.load(), n, result.rate, seconds);
    std::printf("  latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", result.p50, Percentile(all, 0.90),
                result.p99, all.empty() ? 0.0 : all.back());
    if (contributions) {
        // Every answered contribution must be in the pool; an unanswered one may or may not be.
        std::optional<nl::Coins> after = ReadPool(host, port);
        const nl::Coins low = *before->Plus(nl::Coins::Whole(answered.load()));
        const nl::Coins high = *low.Plus(nl::Coins::Whole(unanswered.load()));
        result.exact = after && *after >= low && *after <= high;
        std::printf("  pool: %s before, %s after, %lld answered coins added: %s\n",
                    before->ToString().c_str(), after ? after->ToString().c_str() : "unreadable",
                    static_cast<long long>(answered.load()), result.exact ? "nothing lost" : "MISMATCH");
    }
    std::fflush(stdout);
    return result;
}

// A shell command's exit status (its output goes to the log file).
int Shell(const std::string& command, const std::string& log) {
    return std::system((command + " >" + log + " 2>&1").c_str());
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    char pattern[] = "/tmp/ninelines-loadbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string temp = pattern;
    auto wants = [&](const char* run) { return options->only.empty() || options->only == run; };
    RunResult a, b1, b, c;
    bool ok = true;

    if (!options->url.empty()) {
        const std::string hostPort = options->url.substr(options->url.find("://") + 3);
        const std::string host = hostPort.substr(0, hostPort.find(':'));
        const int port = std::atoi(hostPort.c_str() + hostPort.find(':') + 1);
        const std::string label = "(a) the server at " + options->url;
        a = Run(label.c_str(), host, port, true, *options);
        ok = a.ran && a.exact;
    } else {
        if (wants("a")) {
            std::string error;
            auto store = nl::SqliteGameStore::Open(temp + "/game.db", &error);
            nl::AvatarStore avatars(temp + "/avatars");
            if (!store || !avatars.Init(&error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            nl::GameService service(*store, avatars);
            std::filesystem::create_directories(temp + "/static");
            std::ofstream(temp + "/static/version.txt") << "4\n";
            nl::ContentService files(temp + "/static");
            nl::HttpServer::Settings settings;
            settings.quiet = true;
            settings.threads = options->threads;
            nl::HttpServer http(settings);
            http.Add(service);
            http.Add(files);
            if (!http.Start(&error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            const std::string label =
                "(a) the server alone (in-process, SQLite, " + std::to_string(options->threads) + " threads)";
            a = Run(label.c_str(), "127.0.0.1", http.Port(), true, *options);
            // The same front with the same static file as (c): what the front alone costs.
            Run("(a') the same server serving the static file of (c)", "127.0.0.1", http.Port(), false,
                *options);
            http.Stop();
            ok = ok && a.ran && a.exact;
        }
        if (wants("b") || wants("c")) {
            // PostgreSQL and nginx with two servers, started by the project's scripts.
            const std::string source = NINELINES_SOURCE_DIR;
            const std::string pgState = temp + "/pg";
            const std::string frontState = temp + "/front";
            const std::string content = temp + "/content";
            std::filesystem::create_directories(content);
            std::ofstream(content + "/version.txt") << "4\n";
            std::filesystem::permissions(temp, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
            std::filesystem::permissions(
                content, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                std::filesystem::perm_options::add);
            std::filesystem::permissions(content + "/version.txt", std::filesystem::perms::others_read,
                                         std::filesystem::perm_options::add);
            if (Shell(source + "/scripts/pg-test-cluster.sh start " + pgState, temp + "/pg.log") != 0) {
                std::fprintf(stderr, "cannot start PostgreSQL:\n%s", Slurp(temp + "/pg.log").c_str());
                ok = false;
            } else {
                std::string url = Slurp(pgState + "/url");
                url.erase(url.find_last_not_of("\n") + 1);
                const std::string server = std::string(NINELINES_BINARY_DIR) + "/ninelines-server";
                // One server behind nginx, then two, on the same database.
                for (int servers = 1; servers <= 2 && ok; ++servers) {
                    if (servers == 1 && !wants("b")) {
                        continue;
                    }
                    if (Shell(source + "/scripts/nginx-front.sh start " + frontState + " --server-bin " +
                                  server + " --db '" + url + "' --content " + content + " --servers " +
                                  std::to_string(servers) + " --rate 1000000r/s --burst 1000000",
                              temp + "/front.log") != 0) {
                        std::fprintf(stderr, "cannot start nginx and the servers:\n%s",
                                     Slurp(temp + "/front.log").c_str());
                        ok = false;
                        break;
                    }
                    std::istringstream ports(Slurp(frontState + "/ports"));
                    int plain = 0;
                    std::string word;
                    while (ports >> word) {
                        if (word.rfind("plain=", 0) == 0) {
                            plain = std::atoi(word.c_str() + 6);
                        }
                    }
                    if (wants("b")) {
                        RunResult& r = servers == 1 ? b1 : b;
                        r = Run(servers == 1 ? "(b1) nginx in front of one server on PostgreSQL"
                                             : "(b) nginx in front of two servers on PostgreSQL",
                                "127.0.0.1", plain, true, *options);
                        ok = ok && r.ran && r.exact;
                    }
                    if (servers == 2 && wants("c")) {
                        c = Run("(c) nginx serving a static file (the ceiling)", "127.0.0.1", plain, false,
                                *options);
                        ok = ok && c.ran;
                    }
                    Shell(source + "/scripts/nginx-front.sh stop " + frontState, "/dev/null");
                }
                Shell(source + "/scripts/pg-test-cluster.sh stop " + pgState, "/dev/null");
            }
        }
    }
    if (b1.ran && b.ran && b1.rate > 0) {
        std::printf(
            "ratio (b)/(b1), two servers on PostgreSQL to one: %.2f (target at least 1.7); p99 of (b) "
            "%.2f ms, of (b1) %.2f ms (target under 5 ms)\n",
            b.rate / b1.rate, b.p99, b1.p99);
    }
    if (a.ran && c.ran && c.rate > 0) {
        std::printf("ratio (a)/(c): %.2f (target at least 0.5); p99 of (a) %.2f ms (target under 5 ms)\n",
                    a.rate / c.rate, a.p99);
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return ok ? 0 : 1;
}
