#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/ConnectionLimits.h"
#include "server/HttpServer.h"

namespace nl {

// One accepted connection, served without ever blocking a thread on the client: wait for a
// request (the keep-alive time-out), read its headers and body (one request time-out for
// both, however slowly the bytes trickle in), refuse it or answer it, write the reply (a
// write time-out per piece), then wait for the next one. A refused request ends the
// connection: what the client sent after it is drained unread, never parsed. While it waits
// for or reads a request it is pending in the limits, which may evict it to make room.
class HttpConnection : public ConnectionLimits::Evictable,
                       public std::enable_shared_from_this<HttpConnection> {
public:
    // `proxy`: the peer is a trusted proxy, whose requests name their client.
    HttpConnection(boost::asio::ip::tcp::socket socket, const HttpServer& server, ConnectionLimits& limits,
                   std::string address, int port, bool proxy);
    ~HttpConnection() override;
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Starts serving, on the connection's own strand, with the ticket the limits admitted it by.
    void Run(uint64_t ticket);
    // Closes the connection if it is still pending when this reaches its strand.
    void Evict() override;

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    void Begin();
    void WaitForRequest();
    void ReadHeader();
    void OnHeader(boost::beast::error_code ec);
    void ReadBody();
    void OnBody(boost::beast::error_code ec);
    // Answers the request: on this loop, or on a worker for a route that may wait.
    void Dispatch();
    // Logs and counts the answer, then sends it.
    void Answered();
    // Answers a request refused before its handler, and closes.
    void Refuse(int status, const std::string& reason, const char* key);
    void SetPending(bool pending);
    // Counts (and unless quiet logs) the request just answered or refused.
    void Record(std::string_view reason, const char* key);
    void Send(bool keepAlive);
    void WriteNext();
    // Sends the rest of a file body with sendfile, waiting for room (a write time-out each).
    void SendFile();
    void OnWritten(boost::beast::error_code ec);
    // Stops sending, reads and drops what the client still sends (briefly), then closes, so
    // the reply is not lost to a reset.
    void Linger();
    void Drain();
    static bool Quiet(boost::beast::error_code ec);

    boost::beast::tcp_stream stream_;
    const HttpServer& server_;
    const HttpServer::Settings& settings_;
    ConnectionLimits& limits_;
    std::string address_;
    int port_;
    bool proxy_;
    uint64_t ticket_ = 0;
    bool pending_ = true;
    std::string forwardedFor_;  // the client of the request in progress, while its slot is held
    std::chrono::steady_clock::time_point started_;
    std::string localAddress_;
    boost::beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    HttpRequest request_;
    HttpResponse response_;
    const HttpServer::Route* route_ = nullptr;
    size_t served_ = 0;
    // The reply being written: the bytes of the current write, the next body offset.
    std::string out_;
    uint64_t bodyFirst_ = 0;
    uint64_t bodyEnd_ = 0;
    uint64_t bodyAt_ = 0;
    bool keepAlive_ = false;
    boost::asio::steady_timer sendTimer_;
    bool sendBody_ = true;
    size_t drained_ = 0;
    char scratch_[4096];
};

}  // namespace nl
