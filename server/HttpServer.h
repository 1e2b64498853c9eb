#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <string>
#include <thread>

#include "server/HttpCore.h"

namespace nl {

class HttpServer;

// Something that answers requests: it binds its routes on the server before the server starts.
class Service {
public:
    virtual ~Service() = default;
    virtual void Register(HttpServer& server) = 0;
};

// The HTTP front of ninelines-server, usable in-process by the game and by tests. It listens on
// one address from a background thread with a fixed pool of workers, and refuses, before any
// route sees them, the request bodies that a careful server does not guess at: chunked or
// compressed bodies, bodies without a length and bodies over the payload limit.
class HttpServer {
public:
    struct Settings {
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port, see Port()
        size_t threads = 8;
        time_t readTimeoutSeconds = 5;
        time_t writeTimeoutSeconds = 5;
        size_t keepAliveMaxCount = 20;
        time_t keepAliveTimeoutSeconds = 2;
        size_t payloadMaxLength = 2u << 20;
        bool quiet = false;  // no line per request on stderr
    };

    HttpServer();
    explicit HttpServer(Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the service's routes; call before Start(). The service must outlive the server.
    void Add(Service& service);
    // Routes in the order they are added: the first pattern that matches a path answers it.
    httplib::Server& Raw() { return server_; }
    const Settings& GetSettings() const { return settings_; }

    // Binds the address and serves from a background thread. False with the reason when the
    // address cannot be bound or the server is already running.
    bool Start(std::string* error = nullptr);
    // Stops listening and waits for the requests in progress; nothing when not running.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

    // The bound port (the chosen one when the settings asked for 0); 0 before Start().
    int Port() const { return port_; }
    // "http://HOST:PORT/", with an IPv6 host in brackets.
    std::string Url() const;

    // Why a request must be refused before routing: its status (400, 411, 413, 415) and a
    // one-line reason; status 0 when it may go on.
    struct Refusal {
        int status = 0;
        std::string reason;
    };
    static Refusal CheckRequest(const httplib::Request& req, size_t payloadMaxLength);
    // A request's log line: method, path and status, with anything unprintable escaped.
    static std::string LogLine(const httplib::Request& req, const httplib::Response& res);

private:
    Settings settings_;
    HttpCore server_;
    std::thread thread_;
    int port_ = 0;
    int listenSocket_ = -1;  // the bound socket, as the library made it
};

}  // namespace nl
