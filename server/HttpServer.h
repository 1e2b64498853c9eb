#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/Log.h"
#include "server/Metrics.h"

namespace nl {

class CorsPolicy;
class HttpServer;

// Something that answers requests: it binds its routes on the server before the server starts.
class Service {
public:
    virtual ~Service() = default;
    virtual void Register(HttpServer& server) = 0;
};

// The HTTP front of ninelines-server, usable in-process by the game and by tests. It listens on
// one address and serves every connection event-driven on a few event loops (a thread each; a
// connection stays on one), so a slow or idle client holds a connection slot, never a thread;
// handlers that may wait run on worker threads, so a slow store holds no loop either. Before any route sees a
// request it refuses what a careful public server does not guess at: headers over the size or count limit,
// chunked or compressed bodies, bodies without a length, bodies over the route's limit, and requests that do
// not arrive within the request time-out. A refused request (any reply of status 400 or above) closes its
// connection: nothing sent after it on that connection is read.
//
// The client's address is the connection's peer, except behind a trusted proxy (an address the
// settings name): there it is the last address of X-Forwarded-For that is not itself a trusted
// proxy. The caps, the log and the metrics' access check all use that address. Slow clients are
// kept to a budget of pending connections per address and a share of all connections (see
// ConnectionLimits). Every request is counted in the metrics and, unless quiet, logged as one
// line: client, method, path, status, bytes, latency and the reason of a refusal.
class HttpServer {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port, see Port()
        // Event loops, a thread each, that serve the connections; each connection stays on one.
        // A quick handler (see Work) runs on its connection's loop.
        size_t threads = 8;
        // Threads that run the handlers that may wait (on a database, say), so no loop ever
        // waits: at most this many such requests are answered at once.
        size_t workers = 32;
        // A request must arrive whole (headers and body) within this, from its first byte.
        time_t readTimeoutSeconds = 5;
        // Each piece of a reply (up to 64 KiB) must be taken by the client within this.
        time_t writeTimeoutSeconds = 5;
        // Requests on one connection (the last one closes it): as many as nginx allows by default.
        size_t keepAliveMaxCount = 1000;
        // How long a connection may wait for its next request (or its first) without a byte.
        time_t keepAliveTimeoutSeconds = 2;
        // The largest body of a route that sets no limit of its own.
        size_t payloadMaxLength = 64u << 10;
        size_t headerMaxBytes = 8u << 10;       // request line and headers together
        size_t headerMaxCount = 64;             // header fields of one request
        size_t maxConnections = 1024;           // open at once; more are closed on accept
        size_t maxConnectionsPerAddress = 128;  // from one client address
        // Connections waiting for or reading a request: per address, and in all.
        size_t maxPendingPerAddress = 32;
        size_t maxPendingShare = 512;
        // How long a connection may wait for or read a request before it counts as slow and
        // may be closed to make room for a new one.
        time_t slowAfterMilliseconds = 250;
        // Peers whose X-Forwarded-For names the client (IPv4 or IPv6 addresses, exact).
        std::vector<std::string> trustedProxies;
        bool quiet = false;  // no line per request on stderr
        Log::Level logLevel = Log::Level::Info;
        bool journal = false;  // priority prefixes for the journal
        // Which pages of other origins may use the server (none when null); it must outlive
        // the server.
        const CorsPolicy* cors = nullptr;
    };

    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    // Where a handler runs. One that may wait runs on a worker thread and its connection's loop
    // goes on serving the others; a quick one (a file, a counter) answers on the loop itself.
    enum class Work { MayWait, Quick };

    HttpServer();
    explicit HttpServer(Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the service's routes; call before Start(). The service must outlive the server.
    void Add(Service& service);
    // Routes in the order they are added: the first whose method matches and whose pattern
    // matches the whole (decoded) path answers it. A GET route also answers HEAD. A body may
    // be up to `maxBody` bytes (0: the server's payloadMaxLength).
    // `label` names the route in the metrics (default: the pattern).
    void Get(const std::string& pattern, Handler handler, std::string label = {}, Work work = Work::MayWait);
    void Post(const std::string& pattern, Handler handler, size_t maxBody = 0, std::string label = {},
              Work work = Work::MayWait);
    const Settings& GetSettings() const { return settings_; }
    Metrics& GetMetrics() const { return metrics_; }
    Log& GetLog() const { return log_; }
    // Connections open, pending (waiting for or reading a request), and closed to make room.
    size_t OpenConnections() const;
    size_t PendingConnections() const;
    uint64_t EvictedConnections() const;

    // Binds the address and serves from background threads. False with the reason when the
    // address cannot be bound or the server is already running.
    bool Start(std::string* error = nullptr);
    // Stops listening, closes every connection and waits for the handlers in progress; nothing
    // when not running. Idle connections do not hold it up.
    void Stop();
    bool IsRunning() const;

    // The bound port (the chosen one when the settings asked for 0); 0 before Start().
    int Port() const { return port_; }
    // "http://HOST:PORT/", with an IPv6 host in brackets.
    std::string Url() const;

    // Why a request must be refused before routing: its status (400, 411, 413, 415) and a
    // one-line reason; status 0 when it may go on. `bodyMax` is the route's body limit.
    struct Refusal {
        int status = 0;
        std::string reason;
        const char* key = "";  // the reason's name in the metrics
    };
    static Refusal CheckRequest(const HttpRequest& req, size_t bodyMax);
    // A request's log line: client, method, path (never the query), status, bytes, latency and
    // the reason of a refusal, with anything unprintable escaped.
    static std::string LogLine(const HttpRequest& req, const HttpResponse& res, double seconds,
                               std::string_view reason);
    // The reason of a refusal a handler answered: the first line of its "error: ..." text.
    static std::string ReasonOf(const HttpResponse& res);
    // The metrics' name for the reason of a handler's refusal, from its status.
    static const char* RefusalKey(int status);

    // The address in canonical text ("::ffff:1.2.3.4" is "1.2.3.4"); empty when it is none.
    static std::string NormalAddress(std::string_view text);
    bool IsTrustedProxy(const std::string& address) const;
    // The client's address for a request that came from `peer` (see above).
    std::string ClientAddress(const std::string& peer, const HttpRequest& req) const;

    // What a connection needs of the server: the route for a request, and answering it.
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
        size_t maxBody = 0;
        std::string label;
        // The pattern itself when it has no special characters: compared as text, not run.
        std::string literal;
        Work work = Work::MayWait;
    };
    // The route for this method and path (with the pattern's groups in `matches`); null for none.
    const Route* FindRoute(const std::string& method, const std::string& path,
                           std::vector<std::string>* matches) const;
    // The body limit for a request: its route's, else the server's.
    size_t BodyLimit(const Route* route) const;
    // Runs the route's handler, or answers 404 without one; applies a Range to a GET's 200.
    void Answer(const Route* route, const HttpRequest& req, HttpResponse& res) const;
    // Runs `work` on a worker thread (for a route that may wait); only while running.
    void OffLoop(std::function<void()> work) const;

private:
    struct Running;

    void AnswerRoute(const Route* route, const HttpRequest& req, HttpResponse& res) const;

    Settings settings_;
    std::vector<std::string> trusted_;  // the proxies, in canonical text
    mutable Metrics metrics_;
    mutable Log log_;
    std::vector<Route> routes_;
    std::unique_ptr<Running> running_;
    int port_ = 0;
};

}  // namespace nl
