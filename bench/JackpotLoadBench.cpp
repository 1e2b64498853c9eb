// The game server measured beside nginx in one run, every process on cores of its own:
//   (n) nginx serving a static file (the reference every ratio is taken to), a content list
//       and a 2 MB bundle, on the cores the server gets below;
//   (a) ninelines-server on a SQLite database: the jackpot exchange, the same content list and
//       the same bundle, from the same folder;
//   (b1) nginx with server/nginx.conf.sample in front of one ninelines-server on a PostgreSQL
//       database (a throwaway cluster) and (b) in front of two on the same database.
// The load comes from this process: kept-alive connections on loopback driven by a few epoll
// threads, each connection sending its next request when the last is answered. Each
// contribution carries an identifier of its own, as the game's do, and after every exchange run
// the pool must have grown by exactly what was answered. The whole set is measured several
// times over, one kind after another, so the spread of each figure shows what the machine's
// other work does to it.
//
//   JackpotLoadBench [--connections N] [--seconds S] [--repeat R] [--cores C:F:A:B:P]
//                    [--client-threads T] [--only a|b] [--url http://HOST:PORT]
//
// --cores names the cores of the load (C), of the nginx in front (F), of the first server (A,
// where the reference nginx runs too) and the second (B), and of PostgreSQL (P), each a taskset
// list (by default "0-3:4-7:8:9:10-14" on 15 cores). With --url it loads the jackpot exchange of
// that running server instead; the pool check then holds only when nobody else plays that pool.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Coins.h"

namespace {

// Load and pool reading both go through PostJackpot, so this one name keeps the contributions and
// the pool check on the same pool.
constexpr const char* kGame = "loadbench";
constexpr const char* kHost = "slots.example.org";

struct Options {
    int connections = 64;
    double seconds = 3;
    int repeat = 3;
    int clientThreads = 4;
    std::string cores;  // C:F:A:B:P, empty: from the cores this process may use
    std::string url;
    std::string only;  // "a": only the SQLite server and nginx; "b": only PostgreSQL
};

void Usage() {
    std::fprintf(stderr,
                 "usage: JackpotLoadBench [--connections N] [--seconds S] [--repeat R] "
                 "[--cores C:F:A:B:P] [--client-threads T] [--only a|b] [--url http://HOST:PORT]\n");
}

// Each option takes a value, so a last argument standing alone is refused, and so is --only with
// anything but a or b. Numbers go through atoi or atof: text that isn't a number reads as 0 and is
// then raised to the minimum, so "--seconds abc" runs for 0.2 s. A repeated option keeps its last
// value.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return std::nullopt;
        }
        const std::string v = argv[++i];
        if (arg == "--connections") {
            o.connections = std::max(1, std::atoi(v.c_str()));
        } else if (arg == "--seconds") {
            o.seconds = std::max(0.2, std::atof(v.c_str()));
        } else if (arg == "--repeat") {
            o.repeat = std::max(1, std::atoi(v.c_str()));
        } else if (arg == "--client-threads") {
            o.clientThreads = std::max(1, std::atoi(v.c_str()));
        } else if (arg == "--cores") {
            o.cores = v;
        } else if (arg == "--url") {
            o.url = v;
        } else if (arg == "--only" && (v == "a" || v == "b")) {
            o.only = v;
        } else {
            Usage();
            return std::nullopt;
        }
    }
    return o;
}

// "0-3,8" as the list of cores.
std::vector<int> CoreList(const std::string& text) {
    std::vector<int> cores;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const size_t dash = part.find('-');
        // atoi stops at the dash, so "0-3" gives 0 here and the text after the dash gives 3. A
        // range written backwards adds no core.
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last; ++c) {
            cores.push_back(c);
        }
    }
    return cores;
}

// The cores from index `from` on, joined with commas in the form taskset reads. A count past the
// end is cut short: from 2, count 5 of {0,1,2,3} gives "2,3".
std::string CoreText(const std::vector<int>& cores, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < from + count && i < cores.size(); ++i) {
        text += (text.empty() ? "" : ",") + std::to_string(cores[i]);
    }
    return text;
}

// A list is handed to taskset or read by CoreList, depending on the part, so it should keep to
// what both understand: numbers, commas and ranges with a dash.
struct Layout {
    std::string client, front, a, b, pg;
};

// The cores of each part: given, or cut from the cores this process may run on.
std::optional<Layout> PickLayout(const std::string& given) {
    Layout l;
    if (!given.empty()) {
        std::vector<std::string> parts;
        std::istringstream in(given);
        std::string part;
        while (std::getline(in, part, ':')) {
            parts.push_back(part);
        }
        // getline yields nothing after a final colon, so "0-3:4-7:8:9:" counts as four parts and
        // is refused, while an empty part in the middle still counts as one.
        if (parts.size() != 5) {
            return std::nullopt;
        }
        return Layout{parts[0], parts[1], parts[2], parts[3], parts[4]};
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Starting from the affinity mask rather than the machine's core count means a taskset around
    // the whole benchmark is respected.
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> mine;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(static_cast<size_t>(c), &set)) {
            mine.push_back(c);
        }
    }
    if (mine.size() < 8) {
        std::fprintf(stderr, "JackpotLoadBench needs 8 cores or more (it has %zu); give --cores\n",
                     mine.size());
        return std::nullopt;
    }
    // The load and the nginx in front need the most, PostgreSQL the rest. Each server gets one
    // core: what a second server adds is then what a core of server adds, where with more cores
    // each the exchange at 64 connections is bound by the round trips through nginx and
    // PostgreSQL rather than by the server.
    const size_t wide = mine.size() >= 14 ? 4 : 3;
    l.client = CoreText(mine, 0, wide);
    l.front = CoreText(mine, wide, wide);
    l.a = CoreText(mine, 2 * wide, 1);
    l.b = CoreText(mine, 2 * wide + 1, 1);
    l.pg = CoreText(mine, 2 * wide + 2, mine.size() - 2 * wide - 2);
    return l;
}

// The mask applies to the calling thread and is inherited by the threads and processes it starts
// later. So main calls it before there are any load threads, and Spawn calls it in the child only,
// which leaves the parent where it was.
void PinThisProcess(const std::string& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : CoreList(cores)) {
        CPU_SET(static_cast<size_t>(c), &set);
    }
    sched_setaffinity(0, sizeof set, &set);
}

// --- The load -------------------------------------------------------------------------------

std::string PostJackpot(int coins, const std::string& addId) {
    const std::string body = std::string("name=") + kGame + "&add=" + std::to_string(coins) +
                             "&isJackpot=False" + (addId.empty() ? "" : "&addId=" + addId);
    return std::string("POST /PHP/jackpot.php HTTP/1.1\r\nHost: ") + kHost +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string GetFile(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + std::string(kHost) + "\r\n\r\n";
}

// Returns a connected, non-blocking socket or -1. The host has to be a dotted IPv4 address, as no
// name is looked up.
int Connect(const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    // Small requests must leave at once. Without this the kernel could hold one back to merge it
    // with later data, and the wait would show up as latency.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    // Non-blocking comes only after the connect: set earlier, connect would return with
    // EINPROGRESS and be taken for a failure above. LoadThread::Readable needs it so that recv
    // reports EAGAIN instead of stalling every other connection of the thread.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// One exchange on a fresh connection, blocking: the status and body (for reading the pool).
int ExchangeOnce(const std::string& host, int port, const std::string& request, std::string* body) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return 0;
    }
    std::string in;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(fd);
            return 0;
        }
        in.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
            // A missing header gives npos, the largest size_t, so the one test `at < headerEnd`
            // rules out both a missing header and a match inside the body. The name is matched in
            // exactly this spelling, and 16 is its length with the colon and space.
            const size_t at = in.find("Content-Length: ");
            length = at < headerEnd ? static_cast<size_t>(std::atoll(in.c_str() + at + 16)) : 0;
        }
        // The connection is kept alive, so the end of the answer comes from the length and not
        // from the server closing. With the header ending at 100 and a length of 6, reading stops
        // once 110 bytes are in.
        if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + length) {
            break;
        }
    }
    close(fd);
    *body = in.substr(headerEnd + 4, length);
    return in.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(in.c_str() + 9) : 0;
}

// Adds nothing and takes the answer's body as the pool's amount. Gives nullopt for any status but
// 200, including the 0 of a failed connection.
std::optional<nl::Coins> ReadPool(const std::string& host, int port) {
    std::string body;
    if (ExchangeOnce(host, port, PostJackpot(0, ""), &body) != 200) {
        return std::nullopt;
    }
    return nl::Coins::Parse(body);
}

// Each LoadThread fills its own while driving and Load adds them up only after joining the
// threads, so no lock is needed.
struct Totals {
    std::vector<float> latencies;  // ms of each answered request
    int64_t failed = 0;
    // The last HTTP status that counted as a failure. It stays 0 when the failures were broken
    // connections.
    int lastFailure = 0;
    // What the pool must have grown by at the least; the unanswered coins are how much more it may
    // have grown.
    int64_t answeredCoins = 0;
    int64_t unansweredCoins = 0;
};

// Connections driven by one epoll thread until the deadline.
class LoadThread {
public:
    // `first` is the connection's number across all threads, not within this one. It goes into the
    // identifiers, so two threads given overlapping ranges would send the same ones.
    LoadThread(std::string host, int port, std::string path, bool jackpot, std::string run, int first,
               int count)
        : host_(std::move(host)),
          port_(port),
          path_(std::move(path)),
          jackpot_(jackpot),
          run_(std::move(run)) {
        for (int i = 0; i < count; ++i) {
            // The epoll events carry a raw pointer to the Conn, so each lives on the heap, where
            // its address stays the same while the vector grows.
            conns_.push_back(std::make_unique<Conn>());
            conns_.back()->index = first + i;
            // Amounts run from 1 to 7: connection 0 adds 1, connection 6 adds 7, connection 7 adds
            // 1 again. A connection keeps its amount for the whole run.
            conns_.back()->coins = (first + i) % 7 + 1;
        }
    }

    // Opens every connection, then handles answers until none is active. The deadline isn't looked
    // at here: Done compares it when an answer is complete, so a run lasts a little longer than
    // asked and ends with no request in flight.
    void Drive(std::chrono::steady_clock::time_point deadline) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        for (auto& c : conns_) {
            Start(*c);
        }
        epoll_event events[64];
        while (active_ > 0) {
            const int n = epoll_wait(epoll_, events, 64, 1000);
            for (int i = 0; i < n; ++i) {
                // A Conn has one registered socket, so it appears at most once in a batch.
                // Readable may therefore close and reopen it without leaving a stale event for it
                // further on.
                Readable(*static_cast<Conn*>(events[i].data.ptr), deadline);
            }
        }
        close(epoll_);
    }

    Totals totals;

private:
    struct Conn {
        int index = 0;
        int coins = 1;
        int fd = -1;
        // Requests made so far. It is the last part of the identifier, so it must never go back
        // during a run.
        int64_t sent = 0;
        // True once a whole answer has been read on this socket. Only then can a close without a
        // byte be the server dropping an idle connection; on a new socket it is a failure.
        bool reused = false;
        std::string request;
        std::string head;
        bool inBody = false;
        int status = 0;
        bool closeAfter = false;
        // Body bytes still to come; 0 means the answer is complete.
        size_t left = 0;
        std::chrono::steady_clock::time_point t0;
    };

    // Leaves fd at -1 on failure. The connect blocks the whole thread for its duration. The event
    // is level-triggered, so bytes left unread are reported again by the next epoll_wait.
    bool Open(Conn& c) {
        c.fd = Connect(host_, port_);
        if (c.fd < 0) {
            return false;
        }
        c.reused = false;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = &c;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e);
        return true;
    }
    void Shut(Conn& c) {
        if (c.fd >= 0) {
            epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
            close(c.fd);
            c.fd = -1;
        }
    }
    void Start(Conn& c) {
        // Counted before the first Send, because a failing Send ends up in Failed, which may take
        // the connection out of the count again.
        ++active_;
        if (!Open(c)) {
            ++totals.failed;
            --active_;
            return;
        }
        Send(c, true);
    }
    // Sends the connection's next request (a new one, or the same again on a fresh connection).
    void Send(Conn& c, bool fresh) {
        // A resend skips this block: it keeps the identifier, so a contribution already counted
        // before the close can be told from a new one, and it keeps t0, so the latency includes
        // the lost attempt.
        if (fresh) {
            c.request = jackpot_ ? PostJackpot(c.coins, run_ + "-" + std::to_string(c.index) + "-" +
                                                            std::to_string(c.sent))
                                 : GetFile(path_);
            ++c.sent;
            c.t0 = std::chrono::steady_clock::now();
        }
        // Both must be reset for each request: Readable takes an empty head outside a body to mean
        // that nothing of the answer has arrived.
        c.head.clear();
        c.inBody = false;
        // A request is far smaller than a socket's buffer: it goes out whole at once.
        if (send(c.fd, c.request.data(), c.request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(c.request.size())) {
            Failed(c, 0);
        }
    }
    // Counts the request as lost and goes on with a new one on a new socket, so nothing left of
    // the old exchange can be read as the next answer. Status 0 means that no usable answer came.
    // The connection stays in active_ unless the reopening fails.
    void Failed(Conn& c, int status) {
        ++totals.failed;
        if (status != 0) {
            // An error status is taken to mean the coins were not added, so they enter neither
            // total. A server that counted them and still answered with an error would show up as
            // a pool mismatch.
            totals.lastFailure = status;
        } else if (jackpot_) {
            totals.unansweredCoins += c.coins;  // it may or may not have been counted
        }
        Shut(c);
        if (!Open(c)) {
            --active_;
            return;
        }
        Send(c, true);
    }
    // Reads what has arrived and carries the answer forward. An answer may come in many pieces, so
    // all progress is kept in the Conn and an EAGAIN simply waits for the next event.
    void Readable(Conn& c, std::chrono::steady_clock::time_point deadline) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            if (n <= 0) {
                if (c.reused && c.head.empty() && !c.inBody) {
                    // A kept-alive connection the server had closed: the same request on a new one.
                    Shut(c);
                    if (Open(c)) {
                        Send(c, false);
                    } else {
                        --active_;
                    }
                } else {
                    Failed(c, 0);
                }
                return;
            }
            if (!c.inBody) {
                c.head.append(buffer, static_cast<size_t>(n));
                // The blank line may be split between two reads, so the search runs over
                // everything gathered so far and not just the new piece.
                const size_t end = c.head.find("\r\n\r\n");
                if (end == std::string::npos) {
                    continue;
                }
                c.status = c.head.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(c.head.c_str() + 9) : 0;
                const size_t at = c.head.find("Content-Length: ");
                c.left = at < end ? static_cast<size_t>(std::atoll(c.head.c_str() + at + 16)) : 0;
                const size_t close = c.head.find("Connection: close");
                // npos is never below `end`, so a missing header reads as false, and so does the
                // same text inside the body.
                c.closeAfter = close < end;
                // Body bytes that came along with the header. With the blank line at 150, 400
                // bytes read and a length of 1000, extra is 246 and 754 bytes remain.
                const size_t extra = c.head.size() - end - 4;
                c.inBody = true;
                // The min keeps the unsigned count from wrapping round to a huge number if more
                // arrives than was announced.
                c.left -= std::min(c.left, extra);
            } else {
                c.left -= std::min(c.left, static_cast<size_t>(n));
            }
            if (c.left > 0) {
                continue;
            }
            // Nothing of `c` may be read in this loop afterwards: Done has either closed the
            // socket or sent the next request on it, whose answer will raise an event of its own.
            Done(c, deadline);
            return;
        }
    }
    void Done(Conn& c, std::chrono::steady_clock::time_point deadline) {
        const auto now = std::chrono::steady_clock::now();
        if (c.status != 200 && c.status != 206) {
            Failed(c, c.status);
            return;
        }
        // Only good answers leave a latency, so the size of this list is also the number of
        // answered requests from which Load takes the rate.
        totals.latencies.push_back(std::chrono::duration<float, std::milli>(now - c.t0).count());
        if (jackpot_) {
            totals.answeredCoins += c.coins;
        }
        // An answer arriving after the deadline still counts, with its coins. Dropping it would
        // leave the pool higher than the answered total.
        if (now >= deadline) {
            Shut(c);
            --active_;
            return;
        }
        // The server announced that it will close, as nginx does after a number of requests on one
        // connection. Reopening here is normal and not a failure, and Send starts the clock
        // afterwards, so the new connect is not part of any latency.
        if (c.closeAfter) {
            Shut(c);
            if (!Open(c)) {
                ++totals.failed;
                --active_;
                return;
            }
        } else {
            c.reused = true;
        }
        Send(c, true);
    }

    std::string host_;
    int port_;
    std::string path_;
    bool jackpot_;
    std::string run_;
    int epoll_ = -1;
    // Connections still taking part. Drive ends when it reaches 0, so each path that gives a
    // connection up must lower it exactly once.
    int active_ = 0;
    std::vector<std::unique_ptr<Conn>> conns_;
};

// The value at the nearest rank of a list sorted in ascending order. Of five values, p50 gives
// 0.5*4+0.5 = 2.5, index 2, the middle one; p99 gives 4.46, index 4, the largest. An empty list
// gives 0.
double Percentile(const std::vector<float>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

struct Figure {
    double rate = 0;
    double p50 = 0;
    double p99 = 0;
    bool ok = false;  // ran, nothing failed, and (for the exchange) the pool is exact
};

// `path` empty: the jackpot exchange, checked against the pool.
Figure Load(const std::string& label, const std::string& host, int port, const std::string& path,
            const Options& o) {
    const bool jackpot = path.empty();
    // A file run has no pool to read; it gets an empty amount just to pass the check below.
    std::optional<nl::Coins> before = jackpot ? ReadPool(host, port) : nl::Coins();
    if (!before) {
        std::printf("  %-44s cannot read the pool\n", label.c_str());
        return {};
    }
    // The run number keeps identifiers apart between runs on the same server, and the process id
    // between invocations. The third request of connection 5 in the second run of process 1234
    // carries "1234r2-5-2".
    static int runs = 0;
    const std::string run = std::to_string(getpid()) + "r" + std::to_string(++runs);
    std::vector<std::unique_ptr<LoadThread>> loads;
    // Never more threads than connections, so each thread has at least one to drive.
    const int threads = std::min(o.clientThreads, o.connections);
    for (int t = 0; t < threads; ++t) {
        // Multiplying before dividing spreads the remainder without gaps or overlaps: 10
        // connections on 4 threads start at 0, 2, 5 and 7, which makes shares of 2, 3, 2 and 3.
        const int first = o.connections * t / threads;
        const int last = o.connections * (t + 1) / threads;
        loads.push_back(std::make_unique<LoadThread>(host, port, path, jackpot, run, first, last - first));
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(o.seconds));
    std::vector<std::thread> running;
    for (auto& l : loads) {
        // `l` refers to the element in `loads`, which isn't changed until every thread has been
        // joined, so the captured reference stays valid.
        running.emplace_back([&l, deadline] { l->Drive(deadline); });
    }
    for (std::thread& t : running) {
        t.join();
    }
    // The time really taken, from before the first connect to the last answer. The late answers
    // are in the count, so dividing by the requested seconds would overstate the rate.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Totals all;
    for (auto& l : loads) {
        all.latencies.insert(all.latencies.end(), l->totals.latencies.begin(), l->totals.latencies.end());
        all.failed += l->totals.failed;
        all.lastFailure = std::max(all.lastFailure, l->totals.lastFailure);
        all.answeredCoins += l->totals.answeredCoins;
        all.unansweredCoins += l->totals.unansweredCoins;
    }
    std::sort(all.latencies.begin(), all.latencies.end());
    Figure f;
    f.rate = static_cast<double>(all.latencies.size()) / seconds;
    f.p50 = Percentile(all.latencies, 0.50);
    f.p99 = Percentile(all.latencies, 0.99);
    f.ok = all.failed == 0 && !all.latencies.empty();
    std::string pool;
    if (jackpot) {
        // Every answered contribution must be in the pool; an unanswered one may or may not be.
        std::optional<nl::Coins> after = ReadPool(host, port);
        // With 1000 before, 500 answered and 7 unanswered, anything from 1500 to 1507 passes. When
        // nothing went unanswered the two bounds meet and the pool must match to the coin.
        const nl::Coins low = *before->Plus(nl::Coins::Whole(all.answeredCoins));
        const nl::Coins high = *low.Plus(nl::Coins::Whole(all.unansweredCoins));
        const bool exact = after && *after >= low && *after <= high;
        // A failed request has already made the run not ok, so in that case the range only decides
        // which text is printed.
        f.ok = f.ok && exact;
        pool = exact ? "  pool exact (+" + std::to_string(all.answeredCoins) + ")"
                     : "  pool MISMATCH: " + before->ToString() + " + " + std::to_string(all.answeredCoins) +
                           " answered, now " + (after ? after->ToString() : std::string("unreadable"));
    }
    std::printf("  %-44s %8.0f req/s  p50 %5.2f  p99 %6.2f  max %6.2f ms", label.c_str(), f.rate, f.p50,
                f.p99, all.latencies.empty() ? 0.0 : static_cast<double>(all.latencies.back()));
    if (all.failed > 0) {
        std::printf("  %lld FAILED (last status %d)", static_cast<long long>(all.failed), all.lastFailure);
    }
    std::printf("%s\n", pool.c_str());
    std::fflush(stdout);
    return f;
}

// --- The processes --------------------------------------------------------------------------

int Shell(const std::string& command, const std::string& log) {
    return std::system((command + " >" + log + " 2>&1").c_str());
}

// A file that can't be opened reads as empty text. PortFromLog counts on this while the server
// hasn't written its log yet.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A program started on the given cores, its output in `log`; stopped with SIGTERM.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cores, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
        PinThisProcess(cores);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit and not exit: the child holds a copy of the parent's unflushed output, which exit
        // would write a second time.
        _exit(127);
    }
    return pid;
}

// The server is started on port 0 and prints the port it was given. The log is polled 100 times,
// 50 ms apart, so after about 5 s without the line the result is 0, which main treats as a failed
// start.
int PortFromLog(const std::string& log) {
    for (int i = 0; i < 100; ++i) {
        const std::string text = Slurp(log);
        const std::string mark = "listening on http://127.0.0.1:";
        const size_t at = text.find(mark);
        if (at != std::string::npos) {
            return std::atoi(text.c_str() + at + mark.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

// Binding to port 0 lets the kernel choose. The socket is closed again so that nginx can bind the
// same number, which has to be in its configuration before it starts.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Finds the word "plain=N" in the ports file of the front's state folder and gives N, or 0 when
// there is none.
int PlainPort(const std::string& state) {
    std::istringstream ports(Slurp(state + "/ports"));
    std::string word;
    while (ports >> word) {
        if (word.rfind("plain=", 0) == 0) {
            return std::atoi(word.c_str() + 6);
        }
    }
    return 0;
}

// Each figure over the repeats: its lowest and highest.
struct Spread {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    // `format` must be a printf format for a single double. A dash stands for a figure that was
    // never measured.
    std::string Text(const char* format) const {
        if (values.empty()) {
            return "-";
        }
        char low[32], high[32];
        std::snprintf(low, sizeof low, format, *std::min_element(values.begin(), values.end()));
        std::snprintf(high, sizeof high, format, *std::max_element(values.begin(), values.end()));
        return std::string(low) + " to " + high;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    // The sends already pass MSG_NOSIGNAL. An ignored signal stays ignored across exec, so the
    // programs started further down begin with SIGPIPE ignored too.
    signal(SIGPIPE, SIG_IGN);
    if (!options->url.empty()) {
        const std::string hostPort = options->url.substr(options->url.find("://") + 3);
        const std::string host = hostPort.substr(0, hostPort.find(':'));
        const int port = std::atoi(hostPort.c_str() + hostPort.find(':') + 1);
        bool ok = true;
        for (int r = 0; r < options->repeat; ++r) {
            // Load stands before `&& ok` so that the remaining repeats still run after a bad one.
            ok = Load("the jackpot exchange at " + options->url, host, port, "", *options).ok && ok;
        }
        return ok ? 0 : 1;
    }
    const std::optional<Layout> layout = PickLayout(options->cores);
    if (!layout) {
        Usage();
        return 2;
    }
    std::printf(
        "cores: load %s, nginx in front %s, server A (and the reference nginx) %s, server B %s, "
        "PostgreSQL %s (taskset); %d connections, %.1f s a run, %d rounds\n",
        layout->client.c_str(), layout->front.c_str(), layout->a.c_str(), layout->b.c_str(),
        layout->pg.c_str(), options->connections, options->seconds, options->repeat);
    std::fflush(stdout);
    // This has to come after PickLayout, which would otherwise see just the load's cores.
    // Everything started from here on inherits the mask, which is why the other processes are
    // moved away with taskset or by Spawn.
    PinThisProcess(layout->client);

    char pattern[] = "/tmp/ninelines-loadbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string temp = pattern;
    // Both directory macros must be string literals defined by the build.
    const std::string source = NINELINES_SOURCE_DIR;
    const std::string serverBin = std::string(NINELINES_BINARY_DIR) + "/ninelines-server";
    namespace fs = std::filesystem;
    const std::string content = temp + "/content";
    fs::create_directories(content + "/Android");
    fs::create_directories(temp + "/ref/logs");
    fs::create_directories(temp + "/ref/tmp");
    std::ofstream(content + "/version.txt") << "4\n";
    {
        // The enclosing block closes both files, and so flushes them, before permissions are set
        // and any server reads them.
        std::ofstream list(content + "/data4.txt");
        list << "{\"Items\":[";
        for (int i = 1; i <= 6; ++i) {
            list << (i > 1 ? "," : "") << "{\"Name\":\"game" << i << "\",\"LevelRequire\":" << i << "}";
        }
        list << "]}";
        std::ofstream bundle(content + "/Android/bundle", std::ios::binary);
        // A fixed seed gives the same bundle in every run, and random bytes leave nothing to gain
        // from compression.
        std::mt19937 random(7);
        // 2 << 20 is 2097152 bytes.
        std::string bytes(2u << 20, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random());
        }
        bundle << bytes;
    }
    // nginx's workers may run as another user: they must reach the folders.
    for (const std::string& p : {temp, content, content + "/Android", temp + "/ref", temp + "/ref/tmp"}) {
        // mkdtemp makes its folder accessible to the owner alone, which would stop such a worker
        // at the very top of the path.
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(temp + "/ref/tmp", fs::perms::all);
    for (const std::string& p :
         {content + "/version.txt", content + "/data4.txt", content + "/Android/bundle"}) {
        fs::permissions(p, fs::perms::others_read | fs::perms::group_read, fs::perm_options::add);
    }

    bool ok = true;
    std::vector<pid_t> children;
    // The reference: nginx serving the folder on server A's cores, a worker per core.
    const int refPort = FreePort();
    {
        std::ofstream conf(temp + "/ref/nginx.conf");
        // The pid file, the error log and the temporary paths all lie in the benchmark's own
        // folder, so this nginx needs no system folder and doesn't collide with one already
        // running.
        conf << "pid " << temp << "/ref/nginx.pid;\nerror_log " << temp << "/ref/logs/error.log warn;\n"
             << "worker_processes " << CoreList(layout->a).size()
             << ";\nevents { worker_connections 4096; }\n"
             << "http {\n    access_log off;\n    sendfile on;\n    tcp_nopush on;\n"
             << "    client_body_temp_path " << temp << "/ref/tmp/body;\n    proxy_temp_path " << temp
             << "/ref/tmp/proxy;\n    fastcgi_temp_path " << temp << "/ref/tmp/fastcgi;\n    uwsgi_temp_path "
             << temp << "/ref/tmp/uwsgi;\n    scgi_temp_path " << temp << "/ref/tmp/scgi;\n"
             << "    server {\n        listen 127.0.0.1:" << refPort << ";\n        root " << content
             << ";\n        location / { add_header Cache-Control \"no-cache\"; }\n    }\n}\n";
    }
    // nginx puts itself in the background by default, so the command returns once it is up, and
    // its workers keep the cores taskset gave it. It is no child to wait for and is stopped
    // through its pid file at the end.
    if (Shell("taskset -c " + layout->a + " nginx -p " + temp + "/ref -c " + temp + "/ref/nginx.conf",
              temp + "/ref.log") != 0) {
        std::fprintf(stderr, "cannot start nginx:\n%s", Slurp(temp + "/ref.log").c_str());
        return 1;
    }
    // Server A on SQLite, serving the same folder, a loop per core.
    const pid_t sqlite = Spawn(
        {serverBin, "--listen", "127.0.0.1:0", "--db", temp + "/game.db", "--avatars", temp + "/avatars",
         "--content", content, "--quiet", "--threads", std::to_string(CoreList(layout->a).size())},
        layout->a, temp + "/sqlite.log");
    // This server is started with --only b as well, since the warm-up loads it in either case.
    children.push_back(sqlite);
    const int sqlitePort = PortFromLog(temp + "/sqlite.log");
    // PostgreSQL, and nginx in front of one server and, separately, of two.
    std::string url;
    const std::string pgState = temp + "/pg";
    // With --only a the condition stops at its first half, so no cluster is started.
    bool pg = options->only != "a" && Shell("taskset -c " + layout->pg + " " + source +
                                                "/scripts/pg-test-cluster.sh start " + pgState,
                                            temp + "/pg.log") == 0;
    if (!pg && options->only != "a") {
        std::fprintf(stderr, "cannot start PostgreSQL:\n%s", Slurp(temp + "/pg.log").c_str());
    } else {
        url = Slurp(pgState + "/url");
        // The address goes into a shell command between quotes, so the newline at its end must go.
        // For empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so nothing is
        // erased and the url stays empty.
        url.erase(url.find_last_not_of('\n') + 1);
    }
    int front1 = 0, front2 = 0;
    // Both setups stay up side by side and share server A's cores with the reference nginx and the
    // SQLite server. That works because the runs come strictly one after another.
    for (int servers = 1; pg && servers <= 2; ++servers) {
        const std::string state = temp + "/front" + std::to_string(servers);
        // A slash separates the core lists of the servers: "8" for one, "8/9" for two.
        const std::string serverCores = servers == 1 ? layout->a : layout->a + "/" + layout->b;
        if (Shell(source + "/scripts/nginx-front.sh start " + state + " --server-bin " + serverBin +
                      " --db '" + url + "' --content " + content + " --servers " + std::to_string(servers) +
                      " --rate 1000000r/s --burst 1000000 --nginx-cores " + layout->front +
                      " --server-cores " + serverCores + " --server-threads " +
                      std::to_string(CoreList(layout->a).size()),
                  temp + "/front" + std::to_string(servers) + ".log") != 0) {
            std::fprintf(stderr, "cannot start nginx and the servers:\n%s",
                         Slurp(temp + "/front" + std::to_string(servers) + ".log").c_str());
            // Skips the PostgreSQL runs and their summary; the stop scripts at the end are still
            // called.
            pg = false;
            break;
        }
        (servers == 1 ? front1 : front2) = PlainPort(state);
    }
    if (sqlitePort == 0) {
        std::fprintf(stderr, "the SQLite server did not start:\n%s", Slurp(temp + "/sqlite.log").c_str());
        // No return here: the rounds are skipped, but the processes already started must still be
        // stopped below.
        ok = false;
    }

    // Looking up a key creates an empty Spread, so a name that differs between the rounds and the
    // summary prints a dash instead of failing.
    std::map<std::string, Spread> spreads;
    const std::string host = "127.0.0.1";
    if (ok) {
        // Every process warmed up (connections, caches, prepared statements) before a figure counts.
        Options warm = *options;
        warm.seconds = 0.5;
        std::printf("warming up\n");
        // The results of the warm-up are dropped: its figures enter no spread and a failure in it
        // doesn't change `ok`.
        Load("nginx", host, refPort, "/version.txt", warm);
        Load("server, SQLite", host, sqlitePort, "", warm);
        if (pg) {
            Load("one server, PostgreSQL", host, front1, "", warm);
            Load("two servers, PostgreSQL", host, front2, "", warm);
        }
    }
    // A round with a failure is finished, then no further one starts.
    for (int round = 1; ok && round <= options->repeat; ++round) {
        std::printf("round %d\n", round);
        // Measured anew in each round, so that a ratio compares runs made close together and a
        // slow spell of the machine weighs on both sides.
        const Figure ref =
            Load("(n) nginx, static file (version.txt)", host, refPort, "/version.txt", *options);
        ok = ok && ref.ok;
        spreads["nginx static"].Add(ref.rate);
        if (options->only != "b") {
            const Figure exchange = Load("(a) server, SQLite exchange", host, sqlitePort, "", *options);
            const Figure refSmall =
                Load("(n) nginx, content list (data4.txt)", host, refPort, "/data4.txt", *options);
            // Each file is compared with nginx serving that same file just before, not with
            // version.txt, so the size of the answer cancels out.
            const Figure small = Load("(a) server, content list", host, sqlitePort, "/data4.txt", *options);
            const Figure refBundle =
                Load("(n) nginx, 2 MB bundle", host, refPort, "/Android/bundle", *options);
            const Figure bundle =
                Load("(a) server, 2 MB bundle", host, sqlitePort, "/Android/bundle", *options);
            ok = ok && exchange.ok && refSmall.ok && small.ok && refBundle.ok && bundle.ok;
            spreads["exchange/nginx"].Add(exchange.rate / ref.rate);
            spreads["exchange p99"].Add(exchange.p99);
            spreads["small/nginx"].Add(small.rate / refSmall.rate);
            spreads["bundle/nginx"].Add(bundle.rate / refBundle.rate);
            spreads["exchange"].Add(exchange.rate);
            std::printf("  ratios: exchange/nginx %.2f, content list %.2f, bundle %.2f\n",
                        exchange.rate / ref.rate, small.rate / refSmall.rate, bundle.rate / refBundle.rate);
        }
        if (pg) {
            const Figure one = Load("(b1) nginx -> one server -> PostgreSQL", host, front1, "", *options);
            const Figure two = Load("(b) nginx -> two servers -> PostgreSQL", host, front2, "", *options);
            // This run only has to succeed: it enters `ok`, but its rate goes into no ratio or
            // summary line.
            const Figure front =
                Load("(c) nginx in front, static file", host, front2, "/version.txt", *options);
            ok = ok && one.ok && two.ok && front.ok;
            spreads["two/one"].Add(two.rate / one.rate);
            spreads["one"].Add(one.rate);
            spreads["two"].Add(two.rate);
            spreads["one p99"].Add(one.p99);
            spreads["two p99"].Add(two.p99);
            spreads["one/nginx"].Add(one.rate / ref.rate);
            spreads["two/nginx"].Add(two.rate / ref.rate);
            std::printf("  ratios: two servers/one %.2f\n", two.rate / one.rate);
        }
        std::fflush(stdout);
    }
    // The targets in the lines below are for the reader. Missing one doesn't change the exit
    // status, which depends on `ok` alone.
    std::printf("over %d rounds (lowest to highest):\n", options->repeat);
    std::printf("  nginx static file            %s req/s\n", spreads["nginx static"].Text("%.0f").c_str());
    if (options->only != "b") {
        std::printf("  SQLite exchange              %s req/s, %s of nginx; p99 %s ms (target under 5)\n",
                    spreads["exchange"].Text("%.0f").c_str(), spreads["exchange/nginx"].Text("%.2f").c_str(),
                    spreads["exchange p99"].Text("%.2f").c_str());
        std::printf("  content list                 %s of nginx (target at least 0.6)\n",
                    spreads["small/nginx"].Text("%.2f").c_str());
        std::printf("  2 MB bundle                  %s of nginx (target at least 0.8)\n",
                    spreads["bundle/nginx"].Text("%.2f").c_str());
    }
    if (pg) {
        std::printf("  nginx, one server, PG        %s req/s, %s of nginx; p99 %s ms\n",
                    spreads["one"].Text("%.0f").c_str(), spreads["one/nginx"].Text("%.2f").c_str(),
                    spreads["one p99"].Text("%.2f").c_str());
        std::printf("  nginx, two servers, PG       %s req/s, %s of nginx; p99 %s ms (target under 5)\n",
                    spreads["two"].Text("%.0f").c_str(), spreads["two/nginx"].Text("%.2f").c_str(),
                    spreads["two p99"].Text("%.2f").c_str());
        std::printf("  two servers / one            %s (target at least 1.7)\n",
                    spreads["two/one"].Text("%.2f").c_str());
    }
    // Speaks of the runs only. The check of the database files further down can still turn the
    // exit status to 1.
    std::printf("every run %s\n", ok ? "answered everything, every pool exact" : "NOT clean (see above)");

    // The fronts and their servers go first, while the database they are connected to is still up.
    for (int servers = 1; servers <= 2; ++servers) {
        Shell(source + "/scripts/nginx-front.sh stop " + temp + "/front" + std::to_string(servers),
              "/dev/null");
    }
    if (!url.empty()) {
        Shell(source + "/scripts/pg-test-cluster.sh stop " + pgState, "/dev/null");
    }
    // QUIT lets nginx finish what it is serving before it exits.
    Shell("kill -QUIT $(cat " + temp + "/ref/nginx.pid)", "/dev/null");
    for (pid_t child : children) {
        kill(child, SIGTERM);
        // The wait matters for the check that follows: SQLite removes its -wal and -shm files when
        // the last connection closes, so they may be looked for only after the process has ended.
        waitpid(child, nullptr, 0);
    }
    // The stopped server leaves no log of its database behind.
    if (fs::exists(temp + "/game.db-wal") || fs::exists(temp + "/game.db-shm")) {
        std::printf("the SQLite server left its -wal or -shm file after stopping\n");
        ok = false;
    }
    // With an error code remove_all doesn't throw, so a folder that can't be removed completely
    // leaves the result of the benchmark as it is.
    std::error_code ec;
    fs::remove_all(temp, ec);
    return ok ? 0 : 1;
}
