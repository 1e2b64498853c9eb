/*
 * Accepts TCP connections, matches requests to registered routes and runs their handlers, with the
 * checks, address rules and log text that go with them. Start() builds a Running, binds its
 * acceptor, queues the first accept and then starts one thread per loop. Each accepted socket
 * becomes an HttpConnection that the shared ConnectionLimits must admit before it runs. For a
 * request, FindRoute() picks the route, BodyLimit() gives CheckRequest() its limit, and Answer()
 * wraps the handler in the CORS policy and the Range step. Routes sit in a plain vector without a
 * lock, so they must be registered before Start().
 */
#include "server/HttpServer.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>
#include <thread>

#include "server/ByteRange.h"
#include "server/ConnectionLimits.h"
#include "server/CorsPolicy.h"
#include "server/HttpConnection.h"

namespace nl {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Also caps the reason in a log line, not just the path.
constexpr size_t kMaxLoggedPath = 200;
// Connections the system may queue before they are accepted; the system can apply a lower cap of
// its own.
constexpr int kListenBacklog = 512;

// The pattern as plain text when no character of it means anything to a regular expression.
std::string LiteralOf(const std::string& pattern) {
    // An empty result means "use the regex". "/metrics" comes back unchanged, while "/index.html"
    // gives an empty string because its dot is a regex character.
    return pattern.find_first_of(R"(\^$.|?*+()[]{})") == std::string::npos ? pattern : std::string();
}

// Digits only, so the signs and spaces that std::stoull would accept are turned down. The largest
// 19-digit number, 9999999999999999999, is below 2^64, so a text that passes cannot make
// std::stoull overflow; a 20-digit one is rejected even when it would fit.
bool IsDecimal(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Turns a finished 200 reply into a 206 or 416 when the request has a Range header. Other methods
// and other statuses pass through untouched, so an error text is never cut.
void ApplyRange(const HttpRequest& req, HttpResponse& res) {
    if ((req.method != "GET" && req.method != "HEAD") || res.status != 200 || !req.HasHeader("Range")) {
        return;
    }
    // Taken before the reply is changed: both Content-Range forms must give the full size, which
    // BodySize() would no longer report once the content is replaced.
    const uint64_t size = res.BodySize();
    const ByteRange range = ByteRange::Parse(req.Header("Range"), size);
    if (range.kind == ByteRange::Kind::Whole) {
        return;
    }
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        const std::string type = res.contentType;
        res.status = 416;
        res.SetContent("error: the range is past the end of the " + std::to_string(size) + " bytes\n",
                       "text/plain; charset=utf-8");
        res.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    res.status = 206;
    // Both ends are inclusive: the first 100 bytes of 1000 are "bytes 0-99/1000".
    res.SetHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                       "/" + std::to_string(size));
    if (res.IsStreamed()) {
        // The old reader moves into the new one, which shifts each offset by the start of the
        // range. For a range starting at 200, a read at offset 0 asks the old reader for offset
        // 200. streamSize and fileOffset must change with it so that all three describe the same
        // slice.
        HttpResponse::Reader whole = std::move(res.reader);
        const uint64_t first = range.first;
        res.reader = [whole = std::move(whole), first](uint64_t offset, size_t wanted, std::string* out) {
            return whole(first + offset, wanted, out);
        };
        res.streamSize = range.Length();
        res.fileOffset += first;
    } else {
        res.body = res.body.substr(static_cast<size_t>(range.first), static_cast<size_t>(range.Length()));
    }
}

}  // namespace

// The serving machinery of one Start(): what Stop() tears down. The limits outlive the
// connections, which the loops' destruction releases. Each loop is one io_context run by one
// thread, so a connection's completions never hop between threads; the acceptor hands new
// connections to the loops in turn.
struct HttpServer::Running {
    // Both counts must be at least 1, because the acceptor and the timer are built on
    // loops.front(); Start() raises a zero to 1.
    Running(const Settings& s, size_t loopCount, size_t workerCount)
        : limits(ConnectionLimits::Settings{s.maxConnections, s.maxConnectionsPerAddress,
                                            s.maxPendingPerAddress, s.maxPendingShare,
                                            std::chrono::milliseconds(s.slowAfterMilliseconds)}),
          loops(MakeLoops(loopCount)),
          workers(workerCount) {}

    static std::vector<std::unique_ptr<net::io_context>> MakeLoops(size_t count) {
        std::vector<std::unique_ptr<net::io_context>> made;
        for (size_t i = 0; i < count; ++i) {
            // The 1 is Asio's concurrency hint: a single thread runs this context. The unique_ptr
            // is needed because an io_context can be neither copied nor moved, and it keeps the
            // address stable for the threads.
            made.push_back(std::make_unique<net::io_context>(1));
        }
        return made;
    }

    ConnectionLimits limits;
    // Must stay above acceptor and retry, whose initialisers use it. Members are destroyed in
    // reverse order, so those two are gone before the contexts they refer to.
    std::vector<std::unique_ptr<net::io_context>> loops;
    tcp::acceptor acceptor{*loops.front()};
    net::steady_timer retry{*loops.front()};
    std::vector<std::thread> threads;
    net::thread_pool workers;
    size_t next = 0;  // the loop of the next connection; used on the acceptor's loop only

    // Queues one accept, whose completion queues the next, so one is waiting at a time. The new
    // socket belongs to `loop`, though the completion runs on the acceptor's loop. With three
    // loops the sockets go to 0, 1, 2, then 0 again; a failed accept uses up a turn too.
    void Accept(const HttpServer& server) {
        net::io_context& loop = *loops[next];
        next = (next + 1) % loops.size();
        acceptor.async_accept(loop, [this, &server](boost::system::error_code ec, tcp::socket socket) {
            // Returning without another Accept() ends the chain once the acceptor is cancelled or
            // closed.
            if (ec == net::error::operation_aborted || !acceptor.is_open()) {
                return;
            }
            if (ec) {
                // Out of descriptors, most likely: try again shortly rather than spin.
                retry.expires_after(std::chrono::milliseconds(50));
                retry.async_wait([this, &server](boost::system::error_code) { Accept(server); });
                return;
            }
            boost::system::error_code endpointError;
            const tcp::endpoint peer = socket.remote_endpoint(endpointError);
            // A client that has already gone has no remote endpoint; its socket is dropped here
            // and accepting goes on.
            if (!endpointError) {
                // Normalised first, since the trusted list holds canonical text and is compared as
                // plain strings.
                std::string address = NormalAddress(peer.address().to_string());
                const bool proxy = server.IsTrustedProxy(address);
                auto connection = std::make_shared<HttpConnection>(std::move(socket), server, limits, address,
                                                                   peer.port(), proxy);
                std::vector<std::shared_ptr<ConnectionLimits::Evictable>> evict;
                const char* why = "";
                const uint64_t ticket = limits.Admit(address, proxy, connection, &evict, &why);
                // Admit() only names the connections that must make room; they are closed here,
                // after it has returned, whether or not the newcomer got a ticket.
                for (auto& victim : evict) {
                    victim->Evict();
                }
                // Ticket 0 means refused: `why` then holds the reason, and the connection is let
                // go without Run().
                if (ticket == 0) {
                    server.GetMetrics().CountRefusal(why);
                    if (server.GetLog().Enabled(Log::Level::Debug)) {
                        server.GetLog().Write(Log::Level::Debug,
                                              "client=" + address + " connection refused reason=" + why);
                    }
                } else {
                    connection->Run(ticket);
                }
            }
            Accept(server);
        });
    }
};

HttpServer::HttpServer() : HttpServer(Settings{}) {}

// settings_ is declared before log_, so it is already filled when log_ reads the level from it.
// Proxies that do not parse as an address are left out of the trusted list without an error.
HttpServer::HttpServer(Settings settings) : settings_(std::move(settings)), log_(settings_.logLevel) {
    log_.SetJournal(settings_.journal);
    for (const std::string& proxy : settings_.trustedProxies) {
        const std::string address = NormalAddress(proxy);
        if (!address.empty()) {
            trusted_.push_back(address);
        }
    }
}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Add(Service& service) {
    service.Register(*this);
}

// The pattern is compiled here, so a malformed one throws std::regex_error at registration and not
// while serving. The body limit of 0 selects the server's default.
void HttpServer::Get(const std::string& pattern, Handler handler, std::string label, Work work) {
    routes_.push_back(Route{"GET", std::regex(pattern), std::move(handler), 0,
                            label.empty() ? pattern : std::move(label), LiteralOf(pattern), work});
}

void HttpServer::Post(const std::string& pattern, Handler handler, size_t maxBody, std::string label,
                      Work work) {
    routes_.push_back(Route{"POST", std::regex(pattern), std::move(handler), maxBody,
                            label.empty() ? pattern : std::move(label), LiteralOf(pattern), work});
}

// The counters live in Running, so this and the next two methods report 0 before Start() and after
// Stop().
size_t HttpServer::OpenConnections() const {
    return running_ ? running_->limits.Open() : 0;
}

size_t HttpServer::PendingConnections() const {
    return running_ ? running_->limits.Pending() : 0;
}

uint64_t HttpServer::EvictedConnections() const {
    return running_ ? running_->limits.Evicted() : 0;
}

std::string HttpServer::NormalAddress(std::string_view text) {
    boost::system::error_code ec;
    net::ip::address address = net::ip::make_address(std::string(text), ec);
    if (ec) {
        return {};
    }
    // An IPv6 socket that also takes IPv4 reports such peers in mapped form; unmapping them lets
    // one client count as one address and match a proxy listed in plain IPv4.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

bool HttpServer::IsTrustedProxy(const std::string& address) const {
    return std::find(trusted_.begin(), trusted_.end(), address) != trusted_.end();
}

// The header is read only when the peer itself is trusted. With trusted proxies P and Q, peer P
// and the header "X, C, Q", the walk from the right passes Q, stops at C and returns C; X is never
// looked at. If every hop is trusted, the leftmost one is returned.
std::string HttpServer::ClientAddress(const std::string& peer, const HttpRequest& req) const {
    if (!IsTrustedProxy(peer)) {
        return peer;
    }
    // Every X-Forwarded-For field, in order, as one list; each proxy appends the address it saw.
    std::vector<std::string_view> hops;
    for (const auto& [name, value] : req.headers) {
        if (!HttpRequest::SameName(name, "X-Forwarded-For")) {
            continue;
        }
        std::string_view rest(value);
        while (!rest.empty()) {
            const size_t comma = rest.find(',');
            std::string_view hop = rest.substr(0, comma);
            while (!hop.empty() && (hop.front() == ' ' || hop.front() == '\t')) {
                hop.remove_prefix(1);
            }
            while (!hop.empty() && (hop.back() == ' ' || hop.back() == '\t')) {
                hop.remove_suffix(1);
            }
            // The views point into req.headers, which outlives this list.
            hops.push_back(hop);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    }
    // From the right: the first address not of a trusted proxy is the client. What stands to its
    // left was written by the client itself and is not believed.
    std::string client = peer;
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        const std::string address = NormalAddress(*it);
        // An empty or unreadable hop ends the walk, and the last good address stands, at worst the
        // peer.
        if (address.empty()) {
            break;
        }
        client = address;
        if (!IsTrustedProxy(address)) {
            break;
        }
    }
    return client;
}

bool HttpServer::IsRunning() const {
    return running_ != nullptr;
}

// Everything is set up in a local Running, so each failure return destroys it, closes the socket
// and leaves running_ null; Start() can then be tried again.
bool HttpServer::Start(std::string* error) {
    auto fail = [error](std::string text) {
        if (error != nullptr) {
            *error = std::move(text);
        }
        return false;
    };
    if (IsRunning()) {
        return fail("the server is already running");
    }
    if (settings_.port < 0 || settings_.port > 65535) {
        return fail("the port " + std::to_string(settings_.port) + " is not between 0 and 65535");
    }
    const std::string where = settings_.host + ":" + std::to_string(settings_.port);
    auto running = std::make_unique<Running>(settings_, settings_.threads > 0 ? settings_.threads : 1,
                                             settings_.workers > 0 ? settings_.workers : 1);
    boost::system::error_code ec;
    net::ip::address address = net::ip::make_address(settings_.host, ec);
    if (ec) {
        // A host that is not a literal address is resolved, and the first result is the one bound.
        tcp::resolver resolver(*running->loops.front());
        auto results = resolver.resolve(settings_.host, "", ec);
        if (ec || results.empty()) {
            return fail("cannot listen on " + where + " (the host is not known here)");
        }
        address = results.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings_.port));
    tcp::acceptor& acceptor = running->acceptor;
    // Each step runs only if the one before it succeeded, so `ec` keeps the first error for the
    // single check below.
    acceptor.open(endpoint.protocol(), ec);
    // SO_REUSEADDR allows a quick restart; SO_REUSEPORT is never set, so a second server cannot
    // bind the same port and quietly take half of the connections.
    if (!ec) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(kListenBacklog, ec);
    }
    if (ec) {
        return fail("cannot listen on " + where + " (the address is in use or not available here)");
    }
    // Asked of the socket and not copied from the settings, because with port 0 the system picks
    // the number.
    port_ = acceptor.local_endpoint(ec).port();
    // Only queued for now, as no thread runs the loop yet, so `next` is not touched by two
    // threads. Moving the unique_ptr below leaves the Running at the same address, and the queued
    // handler's `this` stays valid.
    running->Accept(*this);
    // Published before the first serving thread starts: a request answered at once (the
    // metrics) reads it from that thread.
    running_ = std::move(running);
    for (auto& loop : running_->loops) {
        running_->threads.emplace_back([io = loop.get()] {
            // Kept running while idle: a loop with no connection yet waits for one.
            auto work = net::make_work_guard(*io);
            io->run();
        });
    }
    return true;
}

// The order matters: loops stop, their threads are joined, then the workers, and only then is
// Running freed, since handlers may still use it. Must not be called from a handler, which would
// wait for its own thread. A second call does nothing.
void HttpServer::Stop() {
    if (!running_) {
        return;
    }
    for (auto& loop : running_->loops) {
        // stop() makes run() return even though the work guard is still held.
        loop->stop();
    }
    for (std::thread& t : running_->threads) {
        t.join();
    }
    // Handlers in progress finish; what they hand back to a stopped loop is never run.
    running_->workers.join();
    // Destroying the loops destroys every waiting operation, and with them the connections.
    running_.reset();
}

std::string HttpServer::Url() const {
    const bool ipv6 = settings_.host.find(':') != std::string::npos;
    std::string host = ipv6 ? "[" + settings_.host + "]" : settings_.host;
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

// Returns the first match in order of registration. matches[0] is the whole path and the groups
// follow: "/files/(\d+)" on "/files/42" gives "/files/42" and "42". A literal route gives the path
// alone, and `matches` is left as it was when nothing matches.
const HttpServer::Route* HttpServer::FindRoute(const std::string& method, const std::string& path,
                                               std::vector<std::string>* matches) const {
    const std::string& wanted = method == "HEAD" ? std::string("GET") : method;
    for (const Route& route : routes_) {
        if (route.method != wanted) {
            continue;
        }
        if (!route.literal.empty()) {
            if (path == route.literal) {
                matches->assign(1, path);
                return &route;
            }
            continue;
        }
        std::smatch m;
        if (std::regex_match(path, m, route.pattern)) {
            matches->clear();
            for (const auto& group : m) {
                // A group that took no part in the match is stored as an empty string, so the
                // group numbers do not shift.
                matches->push_back(group.str());
            }
            return &route;
        }
    }
    return nullptr;
}

size_t HttpServer::BodyLimit(const Route* route) const {
    return route != nullptr && route->maxBody > 0 ? route->maxBody : settings_.payloadMaxLength;
}

void HttpServer::Answer(const Route* route, const HttpRequest& req, HttpResponse& res) const {
    // Pages of other origins: the policy answers their preflights and refusals itself.
    if (settings_.cors != nullptr && !settings_.cors->Admit(req, res)) {
        return;
    }
    // A 404 or a failed handler's 500 comes back as a normal reply, so Finish() sees those too.
    AnswerRoute(route, req, res);
    if (settings_.cors != nullptr) {
        settings_.cors->Finish(req, res);
    }
}

void HttpServer::AnswerRoute(const Route* route, const HttpRequest& req, HttpResponse& res) const {
    if (route == nullptr) {
        res.status = 404;
        return;
    }
    try {
        route->handler(req, res);
    } catch (const std::exception& e) {
        log_.Write(Log::Level::Error, std::string("a handler failed: ") + Log::Printable(e.what(), 200));
        // Starts from a fresh response, so nothing the handler set before it threw reaches the
        // client. The exception's text goes to the log only.
        res = HttpResponse();
        res.status = 500;
        res.SetContent("error: internal error\n", "text/plain; charset=utf-8");
        return;
    }
    ApplyRange(req, res);
}

// Reads running_ without a check, so a server that is not running must not get here. post() never
// runs the work inside this call.
void HttpServer::OffLoop(std::function<void()> work) const {
    net::post(running_->workers, std::move(work));
}

// The checks run in a fixed order and the first failure decides: framing, then size, then coding,
// then a missing length. A GET without a body passes them all and returns status 0.
HttpServer::Refusal HttpServer::CheckRequest(const HttpRequest& req, size_t bodyMax) {
    const bool hasLength = req.HasHeader("Content-Length");
    if (req.HasHeader("Transfer-Encoding")) {
        // Both framings at once is how requests are smuggled past a proxy.
        if (hasLength) {
            return {400, "both Transfer-Encoding and Content-Length", "framing"};
        }
        return {411, "a body must come with a Content-Length, not a Transfer-Encoding", "length_required"};
    }
    if (hasLength) {
        // Counted before the value is read, since two lengths would leave the end of the body open
        // to interpretation.
        if (req.HeaderCount("Content-Length") != 1) {
            return {400, "more than one Content-Length", "framing"};
        }
        const std::string text = req.Header("Content-Length");
        if (!IsDecimal(text)) {
            return {400, "the Content-Length is not a number", "framing"};
        }
        // A body of exactly bodyMax bytes is allowed: with 65536, a length of 65536 passes and
        // 65537 gets the 413.
        if (std::stoull(text) > bodyMax) {
            return {413, "the body is larger than " + std::to_string(bodyMax) + " bytes", "body_too_large"};
        }
    }
    if (req.HasHeader("Content-Encoding")) {
        const std::string coding = req.Header("Content-Encoding");
        if (req.HeaderCount("Content-Encoding") != 1 || coding != "identity") {
            return {415, "compressed request bodies are not accepted", "compressed_body"};
        }
    }
    // An empty body must still be declared with "Content-Length: 0" for these methods.
    if (!hasLength && (req.method == "POST" || req.method == "PUT" || req.method == "PATCH")) {
        return {411, "a " + req.method + " needs a Content-Length", "length_required"};
    }
    return {};
}

std::string HttpServer::LogLine(const HttpRequest& req, const HttpResponse& res, double seconds,
                                std::string_view reason) {
    char latency[32];
    // Seconds become milliseconds with three decimals: 0.0123 is logged as 12.300.
    std::snprintf(latency, sizeof latency, "%.3f", seconds * 1000);
    const std::string client = req.clientAddr.empty() ? req.remoteAddr : req.clientAddr;
    // Missing values are written as "-" so that each field keeps a value. Printable() escapes
    // quotes, so a path cannot close its own quotes and add fields.
    std::string line = "client=" + Log::Printable(client.empty() ? "-" : client, 64) +
                       " method=" + Log::Printable(req.method.empty() ? "-" : req.method, 16) + " path=\"" +
                       Log::Printable(req.path, kMaxLoggedPath) + "\" status=" + std::to_string(res.status) +
                       " bytes=" + std::to_string(res.BodySize()) + " ms=" + latency;
    if (!reason.empty()) {
        line += " reason=\"" + Log::Printable(reason, kMaxLoggedPath) + "\"";
    }
    return line;
}

// "error: no such game\n" gives "no such game": the newline is at 19 and the prefix is 7 long, so
// 12 characters are taken. A streamed body, or one without the prefix, falls back to the status's
// standard phrase.
std::string HttpServer::ReasonOf(const HttpResponse& res) {
    if (res.status < 400) {
        return {};
    }
    const std::string_view prefix = "error: ";
    if (!res.IsStreamed() && res.body.rfind(prefix, 0) == 0) {
        const size_t end = res.body.find('\n');
        return res.body.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
    }
    return std::string(HttpResponse::Reason(res.status));
}

// Maps to a fixed set of names, so the number of metric keys stays bounded. Statuses without a
// case are grouped: 405 becomes "bad_request" and 502 "server_error".
const char* HttpServer::RefusalKey(int status) {
    switch (status) {
        case 400:
            return "bad_request";
        case 403:
            return "forbidden";
        case 404:
            return "not_found";
        case 413:
            return "too_large";
        case 415:
            return "unsupported_type";
        case 416:
            return "bad_range";
        case 429:
            return "address_busy";
        case 503:
            return "unavailable";
        default:
            return status >= 500 ? "server_error" : "bad_request";
    }
}

}  // namespace nl
