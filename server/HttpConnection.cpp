/*
 * Runs each connection as a chain of asynchronous steps, with one operation pending at a time.
 * WaitForRequest leads through ReadHeader, OnHeader and, where there is a body, ReadBody to
 * Dispatch or Refuse; both end in Send, and OnWritten then continues the body, waits again or
 * lingers. Every handler holds a shared pointer to the connection, so a step that starts nothing
 * new lets it be destroyed. Run therefore needs an object already owned by a shared_ptr. Bytes
 * left in buffer_ carry over to the next request, and out_ must stay untouched while a write is
 * pending.
 */
#include "server/HttpConnection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>
#include <cstdio>
#include <utility>

#include "server/ConnectionLimits.h"

namespace nl {

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;

namespace {

// Also the room buffer_ has beyond the header limit, so that a whole chunk can be prepared when it
// is empty.
constexpr size_t kReadChunk = 16u << 10;
constexpr size_t kWriteChunk = 64u << 10;
// After a refusal: how long, and how much, the client's further bytes are read and dropped.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr size_t kLingerBytes = 256u << 10;

// Zero or a negative setting becomes one second; otherwise the deadline would have passed before
// the operation began.
std::chrono::seconds Seconds(time_t value) {
    return std::chrono::seconds(value > 0 ? value : 1);
}

}  // namespace

HttpConnection::HttpConnection(net::ip::tcp::socket socket, const HttpServer& server,
                               ConnectionLimits& limits, std::string address, int port)
    : stream_(std::move(socket)),
      server_(server),
      settings_(server.GetSettings()),
      limits_(limits),
      address_(std::move(address)),
      port_(port),
      buffer_(settings_.headerMaxBytes + kReadChunk) {}

// Runs when the last handler lets go, however the connection ended, so the address is released
// exactly once.
HttpConnection::~HttpConnection() {
    limits_.Release(address_);
}

// Ends after which no reply is worth sending: the client closed, reset or was too slow, or the
// operation was cancelled.
bool HttpConnection::Quiet(error_code ec) {
    return ec == http::error::end_of_stream || ec == net::error::eof || ec == boost::beast::error::timeout ||
           ec == net::error::operation_aborted || ec == net::error::connection_reset;
}

// Errors here are not fatal: without no_delay replies may only leave later, and without an
// endpoint localAddress_ stays empty.
void HttpConnection::Run() {
    error_code ec;
    stream_.socket().set_option(net::ip::tcp::no_delay(true), ec);
    const net::ip::tcp::endpoint local = stream_.socket().local_endpoint(ec);
    if (!ec) {
        localAddress_ = local.address().to_string();
    }
    WaitForRequest();
}

void HttpConnection::WaitForRequest() {
    // Reading the socket first could stall here, since a client that has sent its whole request
    // may send nothing more until it is answered.
    if (buffer_.size() > 0) {
        ReadHeader();  // the next request came right behind the last one
        return;
    }
    stream_.expires_after(Seconds(settings_.keepAliveTimeoutSeconds));
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self = shared_from_this()](error_code ec, size_t n) {
                                if (ec) {
                                    return;  // idle too long, or the client went away
                                }
                                self->buffer_.commit(n);
                                self->ReadHeader();
                            });
}

void HttpConnection::ReadHeader() {
    // One deadline for the whole request, from its first byte: a client that trickles a byte
    // at a time is cut off all the same.
    stream_.expires_after(Seconds(settings_.readTimeoutSeconds));
    // A Beast parser handles a single message, so each request needs a fresh one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(settings_.headerMaxBytes));
    parser_->body_limit(boost::none);  // checked against the route once the headers are in
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, size_t) { self->OnHeader(ec); });
}

void HttpConnection::OnHeader(error_code ec) {
    if (ec) {
        if (Quiet(ec)) {
            return;
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            Refuse(431, "the request line and headers are larger than " +
                            std::to_string(settings_.headerMaxBytes) + " bytes");
        } else if (ec == http::error::multiple_content_length) {
            Refuse(400, "more than one Content-Length");
        } else if (ec == http::error::bad_content_length) {
            Refuse(400, "the Content-Length is not a number, or comes with a Transfer-Encoding");
        } else if (ec == http::error::bad_transfer_encoding) {
            Refuse(400, "both Transfer-Encoding and Content-Length, or an unknown Transfer-Encoding");
        } else {
            Refuse(400, "the request is not well-formed");
        }
        return;
    }
    const auto& header = parser_->get();
    request_ = HttpRequest();
    request_.method = std::string(header.method_string());
    request_.target = std::string(header.target());
    size_t fields = 0;
    for (const auto& field : header) {
        // With a limit of 100, the 101st field is the one refused; method and target are already
        // set for the log line.
        if (++fields > settings_.headerMaxCount) {
            Refuse(431, "more than " + std::to_string(settings_.headerMaxCount) + " header fields");
            return;
        }
        request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    // The split comes before decoding, so an encoded "%3F" stays part of the path. "/a%20b?x=1"
    // gives the path "/a b" and the query "x=1", which is kept undecoded. Without a '?', substr
    // takes the whole target.
    const size_t question = request_.target.find('?');
    request_.path = HttpRequest::Decode(std::string_view(request_.target).substr(0, question), false);
    if (question != std::string::npos) {
        request_.query = request_.target.substr(question + 1);
    }
    request_.remoteAddr = address_;
    request_.remotePort = port_;
    request_.localAddr = localAddress_;

    // The route is found before the body is read because the body limit depends on it.
    route_ = server_.FindRoute(request_.method, request_.path, &request_.matches);
    const size_t bodyMax = server_.BodyLimit(route_);
    const HttpServer::Refusal refusal = HttpServer::CheckRequest(request_, bodyMax);
    if (refusal.status != 0) {
        Refuse(refusal.status, refusal.reason);
        return;
    }
    // A chunked body declares no total, so the parser counts it as it arrives; going over the
    // limit reaches OnBody as body_limit.
    parser_->body_limit(static_cast<std::uint64_t>(bodyMax));
    // A request without a body is complete with its headers.
    if (parser_->is_done()) {
        Dispatch();
        return;
    }
    if (HttpRequest::SameName(request_.Header("Expect"), "100-continue")) {
        // The client waits for this before it sends the body.
        out_ = "HTTP/1.1 100 Continue\r\n\r\n";
        stream_.expires_after(Seconds(settings_.writeTimeoutSeconds));
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this()](error_code wec, size_t) {
            if (!wec) {
                // The write deadline replaced the request's own, so the body gets a full read
                // time-out of its own.
                self->stream_.expires_after(Seconds(self->settings_.readTimeoutSeconds));
                self->ReadBody();
            }
        });
        return;
    }
    ReadBody();
}

// Goes on with the same parser and buffer_, which may already hold the start of the body. No
// deadline is set here: the one already running still counts.
void HttpConnection::ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](error_code ec, size_t) { self->OnBody(ec); });
}

void HttpConnection::OnBody(error_code ec) {
    if (ec) {
        if (ec == http::error::body_limit) {
            Refuse(413, "the body is larger than " + std::to_string(server_.BodyLimit(route_)) + " bytes");
        }
        return;  // too slow, cut short or gone: nothing to answer
    }
    Dispatch();
}

// The handler runs inside this call, so the thread is occupied until Answer returns.
void HttpConnection::Dispatch() {
    request_.body = std::move(parser_->get().body());
    response_ = HttpResponse();
    server_.Answer(route_, request_, response_);
    if (!settings_.quiet) {
        const std::string line = HttpServer::LogLine(request_, response_) + "\n";
        std::fputs(line.c_str(), stderr);
    }
    ++served_;
    // With a maximum of 100 the 100th reply closes the connection; a maximum of 0 counts as 1.
    // Error replies close it too.
    const bool keepAlive = parser_->get().keep_alive() && response_.status < 400 &&
                           served_ < std::max<size_t>(settings_.keepAliveMaxCount, 1);
    sendBody_ = request_.method != "HEAD";
    Send(keepAlive);
}

// Never keeps the connection alive: unread body bytes could otherwise be taken for the next
// request.
void HttpConnection::Refuse(int status, const std::string& reason) {
    response_ = HttpResponse();
    response_.status = status;
    response_.SetContent("error: " + reason + "\n", "text/plain; charset=utf-8");
    if (!settings_.quiet) {
        HttpRequest shown = request_;
        if (shown.method.empty() && parser_) {
            shown.method = "?";
        }
        const std::string line = HttpServer::LogLine(shown, response_) + "\n";
        std::fputs(line.c_str(), stderr);
    }
    sendBody_ = true;
    Send(false);
}

void HttpConnection::Send(bool keepAlive) {
    keepAlive_ = keepAlive;
    const HttpResponse& res = response_;
    out_ = "HTTP/1.1 " + std::to_string(res.status) + " " + std::string(HttpResponse::Reason(res.status)) +
           "\r\n";
    for (const auto& [name, value] : res.headers) {
        out_ += name + ": " + value + "\r\n";
    }
    if (!res.contentType.empty()) {
        out_ += "Content-Type: " + res.contentType + "\r\n";
    }
    // The full size is announced even for HEAD, whose reply carries no body.
    out_ += "Content-Length: " + std::to_string(res.BodySize()) + "\r\n";
    if (!keepAlive) {
        out_ += "Connection: close\r\n";
    }
    out_ += "\r\n";
    bodyFirst_ = bodyAt_ = 0;
    bodyEnd_ = sendBody_ ? res.BodySize() : 0;
    // Setting bodyAt_ to bodyEnd_ marks the body as sent. A streamed one leaves bodyAt_ at 0, so
    // OnWritten calls WriteNext once the headers are out.
    if (!res.IsStreamed() && sendBody_) {
        out_ += res.body;  // a small reply leaves in one write
        bodyAt_ = bodyEnd_;
    }
    stream_.expires_after(Seconds(settings_.writeTimeoutSeconds));
    net::async_write(stream_, net::buffer(out_),
                     [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
}

// Sends one piece of a streamed body. If the reader fills each request, 150000 bytes leave as
// 65536, 65536 and 18928.
void HttpConnection::WriteNext() {
    out_.clear();
    const uint64_t left = bodyEnd_ - bodyAt_;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, kWriteChunk));
    // The status line and length are already sent, so an error can only be shown by closing short
    // of the promised size.
    if (!response_.reader(bodyAt_, wanted, &out_) || out_.empty()) {
        stream_.socket().close();  // the body cannot go on: end the reply early
        return;
    }
    // Bytes past the announced length would be read by the client as the start of the next reply.
    if (out_.size() > left) {
        out_.resize(static_cast<size_t>(left));
    }
    bodyAt_ += out_.size();
    stream_.expires_after(Seconds(settings_.writeTimeoutSeconds));
    net::async_write(stream_, net::buffer(out_),
                     [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
}

void HttpConnection::OnWritten(error_code ec) {
    if (ec) {
        return;
    }
    if (bodyAt_ < bodyEnd_) {
        WriteNext();
        return;
    }
    if (keepAlive_) {
        WaitForRequest();
    } else {
        Linger();
    }
}

void HttpConnection::Linger() {
    error_code ec;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
    if (ec) {
        return;
    }
    // Drops what arrived behind the last request; later bytes go to scratch_ and never reach a
    // parser.
    buffer_.clear();
    stream_.expires_after(kLinger);  // once: a trickling client does not extend it
    Drain();
}

// Repeats until an error, the deadline or 256 KiB, which is 64 full reads of 4096 bytes. Then no
// handler is left, and destroying the connection closes the socket.
void HttpConnection::Drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t n) {
        self->drained_ += n;
        if (!ec && self->drained_ < kLingerBytes) {
            self->Drain();
        }
    });
}

}  // namespace nl
