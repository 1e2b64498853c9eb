#include "server/HttpServer.h"

#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace nl {

namespace {

constexpr size_t kMaxLoggedPath = 200;
constexpr int kListenBacklog = 512;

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

// Escapes bytes that could break a log line or fake another one.
std::string Printable(std::string_view text, size_t maxLength) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    for (; i < text.size() && out.size() < maxLength; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < text.size()) {
        out += "...";
    }
    return out;
}

}  // namespace

HttpServer::HttpServer() : HttpServer(Settings{}) {}

HttpServer::HttpServer(Settings settings) : settings_(std::move(settings)) {
    const size_t threads = settings_.threads > 0 ? settings_.threads : 1;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_read_timeout(settings_.readTimeoutSeconds, 0);
    server_.set_write_timeout(settings_.writeTimeoutSeconds, 0);
    // Without it every reply on a kept-alive connection waits for the delayed-ACK timer.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(settings_.keepAliveMaxCount > 0 ? settings_.keepAliveMaxCount : 1);
    server_.set_keep_alive_timeout(settings_.keepAliveTimeoutSeconds);
    server_.set_payload_max_length(settings_.payloadMaxLength);
    // httplib's default also sets SO_REUSEPORT, which lets a second server bind the same port
    // and silently take half of the connections. SO_REUSEADDR alone still allows a quick restart.
    server_.set_socket_options([this](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = sock;
    });

    const size_t maxLength = settings_.payloadMaxLength;
    server_.set_pre_routing_handler([maxLength](const httplib::Request& req, httplib::Response& res) {
        Refusal refusal = CheckRequest(req, maxLength);
        if (refusal.status == 0) {
            // Many ranges of one file would multiply the reply (a thousand "0-" ranges of a
            // bundle); a server may ignore Range, and one range is all a resumed download needs.
            // The request object is httplib's own mutable one, handed over as const.
            if (req.ranges.size() > 1) {
                const_cast<httplib::Request&>(req).ranges.clear();
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        res.status = refusal.status;
        // The body was not read, so what follows on the connection is not a request.
        if (req.get_header_value("Connection") != "close") {
            res.set_header("Connection", "close");
        }
        res.set_content("error: " + refusal.reason + "\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    });
    if (!settings_.quiet) {
        server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::string line = LogLine(req, res) + "\n";
            std::fputs(line.c_str(), stderr);
        });
    }
}

HttpServer::~HttpServer() {
    Stop();
}

void HttpServer::Add(Service& service) {
    service.Register(*this);
}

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
    int port = 0;
    if (settings_.port == 0) {
        port = server_.bind_to_any_port(settings_.host);
    } else if (server_.bind_to_port(settings_.host, settings_.port)) {
        port = settings_.port;
    }
    if (port <= 0) {
        return fail("cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) +
                    " (the address is in use or not available here)");
    }
    port_ = port;
    // The library listens with a backlog of 5: a burst of new connections while the accept loop
    // is busy would be reset. Listening again on the bound socket only raises the backlog.
    if (listenSocket_ >= 0) {
        listen(listenSocket_, kListenBacklog);
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket already accepts connections; this only waits for the accept loop, briefly.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_.is_running()) {
        Stop();
        return fail("the server did not start");
    }
    return true;
}

void HttpServer::Stop() {
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

std::string HttpServer::Url() const {
    const bool ipv6 = settings_.host.find(':') != std::string::npos;
    std::string host = ipv6 ? "[" + settings_.host + "]" : settings_.host;
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

HttpServer::Refusal HttpServer::CheckRequest(const httplib::Request& req, size_t payloadMaxLength) {
    const bool hasLength = req.has_header("Content-Length");
    if (req.has_header("Transfer-Encoding")) {
        // Both framings at once is how requests are smuggled past a proxy.
        if (hasLength) {
            return {400, "both Transfer-Encoding and Content-Length"};
        }
        return {411, "a body must come with a Content-Length, not a Transfer-Encoding"};
    }
    if (hasLength) {
        if (req.get_header_value_count("Content-Length") != 1) {
            return {400, "more than one Content-Length"};
        }
        const std::string text = req.get_header_value("Content-Length");
        if (!IsDecimal(text)) {
            return {400, "the Content-Length is not a number"};
        }
        if (std::stoull(text) > payloadMaxLength) {
            return {413, "the body is larger than " + std::to_string(payloadMaxLength) + " bytes"};
        }
    }
    if (req.has_header("Content-Encoding")) {
        const std::string coding = req.get_header_value("Content-Encoding");
        if (req.get_header_value_count("Content-Encoding") != 1 || coding != "identity") {
            return {415, "compressed request bodies are not accepted"};
        }
    }
    if (!hasLength && (req.method == "POST" || req.method == "PUT" || req.method == "PATCH")) {
        return {411, "a " + req.method + " needs a Content-Length"};
    }
    return {};
}

std::string HttpServer::LogLine(const httplib::Request& req, const httplib::Response& res) {
    return Printable(req.method, 16) + " " + Printable(req.path, kMaxLoggedPath) + " " +
           std::to_string(res.status);
}

}  // namespace nl
