/*
 * Drives one HTTP/1.1 connection as a chain of asynchronous steps, where a step's completion
 * handler starts the next. WaitForRequest, ReadHeader, OnHeader and ReadBody lead to Dispatch;
 * Answered or Refuse then builds on Send, and OnWritten loops through WriteNext until the body is
 * out, going back to WaitForRequest or on to Linger. Handlers hold a shared pointer to the
 * connection, so it lives as long as a step is pending, and a handler that returns without
 * starting another lets it be destroyed. Request, response, parser and output buffer are members
 * reused from request to request, so the steps have to follow one another and not overlap.
 */
#include "server/HttpConnection.h"

#ifndef __EMSCRIPTEN__
#include <sys/sendfile.h>
#endif

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "server/ConnectionLimits.h"
#include "server/FileDescriptor.h"

namespace nl {

namespace net = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;

namespace {

// Also the spare room in buffer_ beyond the header limit: with headerMaxBytes at 8192 the buffer
// may hold 8192 + 16384 = 24576 bytes.
constexpr size_t kReadChunk = 16u << 10;
constexpr size_t kWriteChunk = 64u << 10;
constexpr size_t kSendfileChunk = 1u << 20;
// Large files go out with sendfile; the browser build has no sockets and reads them in chunks.
#ifdef __EMSCRIPTEN__
constexpr bool kHasSendfile = false;
#else
constexpr bool kHasSendfile = true;
#endif
// After a refusal: how long, and how much, the client's further bytes are read and dropped.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr size_t kLingerBytes = 256u << 10;
// The metrics' route of a request that matched none.
constexpr const char* kNoRoute = "none";

// Zero or a negative setting becomes one second, since a deadline of zero seconds would have
// passed before the operation began.
std::chrono::seconds Seconds(time_t value) {
    return std::chrono::seconds(value > 0 ? value : 1);
}

}  // namespace

// The server and the limits are kept by reference and must outlive the connection. Members are
// built in the order the class declares them: buffer_ reads settings_ and sendTimer_ reads
// stream_, so those two must stay declared first.
HttpConnection::HttpConnection(net::ip::tcp::socket socket, const HttpServer& server,
                               ConnectionLimits& limits, std::string address, int port, bool proxy)
    : stream_(std::move(socket)),
      server_(server),
      settings_(server.GetSettings()),
      limits_(limits),
      address_(std::move(address)),
      port_(port),
      proxy_(proxy),
      buffer_(settings_.headerMaxBytes + kReadChunk),
      sendTimer_(stream_.get_executor()) {}

// Gives back whatever is still held when the last handler lets go, for instance the forwarded slot
// of a request whose body timed out. A ticket of 0 means Run was not called, so there is no
// admission to release.
HttpConnection::~HttpConnection() {
    if (!forwardedFor_.empty()) {
        limits_.ReleaseForwarded(forwardedFor_);
    }
    if (ticket_ != 0) {
        limits_.Release(ticket_);
    }
}

void HttpConnection::Evict() {
    // Posted, not called directly: pending_ is read on the strand that also changes it, and
    // nothing here runs inside the caller's own call.
    net::post(stream_.get_executor(), [self = shared_from_this()] {
        if (!self->pending_) {
            return;  // it became busy meanwhile: its request is answered, not cut off
        }
        self->server_.GetMetrics().CountRefusal("slow_evicted");
        error_code ec;
        self->stream_.socket().shutdown(net::ip::tcp::socket::shutdown_both, ec);
        // Closing ends the outstanding read with an error; its handler starts nothing new, and the
        // destructor then returns the ticket.
        self->stream_.close();
    });
}

// Tells the limits about changes only. pending_ starts out true, so the first WaitForRequest does
// not report anything.
void HttpConnection::SetPending(bool pending) {
    if (pending_ != pending) {
        pending_ = pending;
        limits_.SetPending(ticket_, pending);
    }
}

// Endings after which no reply is sent: the client closed or reset the connection, a deadline
// passed, or the operation was cancelled, as by Evict.
bool HttpConnection::Quiet(error_code ec) {
    return ec == http::error::end_of_stream || ec == net::error::eof || ec == boost::beast::error::timeout ||
           ec == net::error::operation_aborted || ec == net::error::connection_reset;
}

// The connection must already be owned by a shared_ptr, as shared_from_this needs one. The ticket
// is stored before the dispatch so that the first step can already use it.
void HttpConnection::Run(uint64_t ticket) {
    ticket_ = ticket;
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Begin(); });
}

void HttpConnection::Begin() {
    error_code ec;
    // Small replies leave at once instead of waiting for earlier data to be acknowledged. A
    // failure here is ignored, as the connection works without the option.
    stream_.socket().set_option(net::ip::tcp::no_delay(true), ec);
    const net::ip::tcp::endpoint local = stream_.socket().local_endpoint(ec);
    if (!ec) {
        localAddress_ = local.address().to_string();
    }
    WaitForRequest();
}

void HttpConnection::WaitForRequest() {
    SetPending(true);
    // Bytes left over from the previous read belong to the next request; waiting for the socket
    // first could stall, because the client may have nothing more to send.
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
    // Taken here and not in WaitForRequest, so the idle time between two requests does not count
    // as request time.
    started_ = std::chrono::steady_clock::now();
    // Cleared before parsing, so that a refusal of unreadable headers is not logged or counted
    // with the previous request's method, path or route.
    request_ = HttpRequest();
    route_ = nullptr;
    // A parser handles a single message, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(settings_.headerMaxBytes));
    parser_->body_limit(boost::none);  // checked against the route once the headers are in
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, size_t) { self->OnHeader(ec); });
}

void HttpConnection::OnHeader(error_code ec) {
    if (ec) {
        if (ec == boost::beast::error::timeout) {
            server_.GetMetrics().CountRefusal("request_timeout");
        }
        if (Quiet(ec)) {
            return;
        }
        // Both mean too many header bytes: the parser's own limit was hit, or buffer_ reached its
        // maximum size.
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            Refuse(431,
                   "the request line and headers are larger than " +
                       std::to_string(settings_.headerMaxBytes) + " bytes",
                   "headers_too_large");
        } else if (ec == http::error::multiple_content_length) {
            Refuse(400, "more than one Content-Length", "framing");
        } else if (ec == http::error::bad_content_length) {
            Refuse(400, "the Content-Length is not a number, or comes with a Transfer-Encoding", "framing");
        } else if (ec == http::error::bad_transfer_encoding) {
            Refuse(400, "both Transfer-Encoding and Content-Length, or an unknown Transfer-Encoding",
                   "framing");
        } else {
            Refuse(400, "the request is not well-formed", "malformed");
        }
        return;
    }
    const auto& header = parser_->get();
    request_ = HttpRequest();
    request_.method = std::string(header.method_string());
    request_.target = std::string(header.target());
    size_t fields = 0;
    for (const auto& field : header) {
        // With headerMaxCount at 100, the 100th field is accepted and the 101st refused.
        if (++fields > settings_.headerMaxCount) {
            Refuse(431, "more than " + std::to_string(settings_.headerMaxCount) + " header fields",
                   "too_many_headers");
            return;
        }
        request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    const size_t question = request_.target.find('?');
    // Without a "?" the position is npos and substr takes the whole target. "/a%20b?x=1" gives the
    // path "/a b" and the query "x=1"; a "+" in the path stays a plus.
    request_.path = HttpRequest::Decode(std::string_view(request_.target).substr(0, question), false);
    if (question != std::string::npos) {
        request_.query = request_.target.substr(question + 1);
    }
    request_.remoteAddr = address_;
    request_.remotePort = port_;
    request_.localAddr = localAddress_;
    request_.clientAddr = proxy_ ? server_.ClientAddress(address_, request_) : address_;
    if (proxy_) {
        // Behind the proxy, the client's requests in progress stand for its connections.
        if (!limits_.AcquireForwarded(request_.clientAddr)) {
            Refuse(429, "too many requests at once from " + request_.clientAddr, "address_busy");
            return;
        }
        // Remembered only once the slot is acquired: a non-empty forwardedFor_ means a slot is
        // held, so the refusal above releases nothing.
        forwardedFor_ = request_.clientAddr;
    }

    // A null route does not end the request here: it goes on to Dispatch, where Answer gets the
    // null, and its metrics label is "none".
    route_ = server_.FindRoute(request_.method, request_.path, &request_.matches);
    const size_t bodyMax = server_.BodyLimit(route_);
    const HttpServer::Refusal refusal = HttpServer::CheckRequest(request_, bodyMax);
    if (refusal.status != 0) {
        Refuse(refusal.status, refusal.reason, refusal.key);
        return;
    }
    // A chunked body declares no length up front, so the parser has to enforce the limit while the
    // bytes arrive; OnBody turns that error into a 413.
    parser_->body_limit(static_cast<std::uint64_t>(bodyMax));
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
                // The write above replaced the stream's deadline with its own, so the body starts
                // with a fresh read time-out.
                self->stream_.expires_after(Seconds(self->settings_.readTimeoutSeconds));
                self->ReadBody();
            }
        });
        return;
    }
    ReadBody();
}

void HttpConnection::ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](error_code ec, size_t) { self->OnBody(ec); });
}

void HttpConnection::OnBody(error_code ec) {
    if (ec) {
        if (ec == http::error::body_limit) {
            Refuse(413, "the body is larger than " + std::to_string(server_.BodyLimit(route_)) + " bytes",
                   "body_too_large");
        } else if (ec == boost::beast::error::timeout) {
            server_.GetMetrics().CountRefusal("request_timeout");
        }
        return;  // too slow, cut short or gone: nothing to answer
    }
    Dispatch();
}

void HttpConnection::Dispatch() {
    // From here on Evict leaves the connection alone, also while a worker holds the request.
    SetPending(false);
    // Moves only the body out. The parser's header fields stay intact, and Answered still asks
    // them for keep_alive.
    request_.body = std::move(parser_->get().body());
    response_ = HttpResponse();
    if (route_ != nullptr && route_->work == HttpServer::Work::MayWait) {
        // Nothing else touches the connection meanwhile: no read or write of it is pending.
        server_.OffLoop([self = shared_from_this()] {
            self->server_.Answer(self->route_, self->request_, self->response_);
            // Back to the strand before the connection's state or socket is used again.
            net::post(self->stream_.get_executor(), [self] { self->Answered(); });
        });
        return;
    }
    server_.Answer(route_, request_, response_);
    Answered();
}

void HttpConnection::Answered() {
    // The slot covers reading and handling the request, not the sending of the reply.
    if (!forwardedFor_.empty()) {
        limits_.ReleaseForwarded(forwardedFor_);
        forwardedFor_.clear();
    }
    const std::string reason = HttpServer::ReasonOf(response_);
    // An empty key means no refusal is counted. From status 400 up, the handler's own key wins
    // over the one derived from the status.
    Record(reason, response_.status < 400            ? ""
                   : response_.refusalKey != nullptr ? response_.refusalKey
                                                     : HttpServer::RefusalKey(response_.status));
    ++served_;
    // served_ already includes this reply: with keepAliveMaxCount at 100 the 100th reply closes
    // the connection, and a setting of 0 acts like 1.
    const bool keepAlive = parser_->get().keep_alive() && response_.status < 400 &&
                           served_ < std::max<size_t>(settings_.keepAliveMaxCount, 1);
    sendBody_ = request_.method != "HEAD";
    Send(keepAlive);
}

void HttpConnection::Record(std::string_view reason, const char* key) {
    // Measured before the reply is sent, so a slowly reading client does not lengthen it.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const std::string& label = route_ != nullptr ? route_->label : std::string(kNoRoute);
    const uint64_t bytes = request_.method == "HEAD" ? 0 : response_.BodySize();
    Metrics& metrics = server_.GetMetrics();
    metrics.CountRequest(label, response_.status, seconds, bytes);
    if (key != nullptr && *key != '\0') {
        metrics.CountRefusal(key);
    }
    if (!settings_.quiet) {
        const Log::Level level = response_.status >= 500 ? Log::Level::Warning : Log::Level::Info;
        Log& log = server_.GetLog();
        if (log.Enabled(level)) {
            // A reference, so the placeholders land in request_ itself; ReadHeader clears them
            // before the next request.
            HttpRequest& shown = request_;
            if (shown.method.empty()) {
                shown.method = "?";
            }
            if (shown.clientAddr.empty()) {
                shown.clientAddr = address_;
            }
            log.Write(level, HttpServer::LogLine(shown, response_, seconds, reason));
        }
    }
}

// Can be called before the request was parsed at all. It closes because the unread rest, such as a
// refused body, would otherwise be taken for the next request.
void HttpConnection::Refuse(int status, const std::string& reason, const char* key) {
    SetPending(false);
    if (!forwardedFor_.empty()) {
        limits_.ReleaseForwarded(forwardedFor_);
        forwardedFor_.clear();
    }
    response_ = HttpResponse();
    response_.status = status;
    response_.SetContent("error: " + reason + "\n", "text/plain; charset=utf-8");
    Record(reason, key);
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
    // BodySize and not the bytes to be sent: a reply to HEAD states the length its body would
    // have.
    out_ += "Content-Length: " + std::to_string(res.BodySize()) + "\r\n";
    if (!keepAlive) {
        out_ += "Connection: close\r\n";
    }
    out_ += "\r\n";
    bodyFirst_ = bodyAt_ = 0;
    // With no body to send, start and end are both 0 and OnWritten sees the reply as complete
    // after the headers.
    bodyEnd_ = sendBody_ ? res.BodySize() : 0;
    if (!res.IsStreamed() && sendBody_) {
        out_ += res.body;  // a small reply leaves in one write
        // Marks the body as sent, since it goes out together with the headers.
        bodyAt_ = bodyEnd_;
    }
    stream_.expires_after(Seconds(settings_.writeTimeoutSeconds));
    // out_ is a member because its bytes must stay unchanged until the write completes.
    net::async_write(stream_, net::buffer(out_),
                     [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
}

void HttpConnection::WriteNext() {
    if (kHasSendfile && response_.file && response_.file->Ok()) {
        SendFile();
        return;
    }
    out_.clear();
    // Above zero here, as OnWritten calls this only while bodyAt_ is below bodyEnd_. A 150000-byte
    // body whose reader returns just what is wanted goes out as 65536, 65536 and 18928 bytes.
    const uint64_t left = bodyEnd_ - bodyAt_;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(left, kWriteChunk));
    if (!response_.reader(bodyAt_, wanted, &out_) || out_.empty()) {
        stream_.socket().close();  // the body cannot go on: end the reply early
        return;
    }
    // The reader may append more than was wanted; bytes beyond the announced Content-Length would
    // be read by the client as the start of the next reply.
    if (out_.size() > left) {
        out_.resize(static_cast<size_t>(left));
    }
    bodyAt_ += out_.size();
    stream_.expires_after(Seconds(settings_.writeTimeoutSeconds));
    net::async_write(stream_, net::buffer(out_),
                     [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
}

void HttpConnection::SendFile() {
#ifdef __EMSCRIPTEN__
    // The browser build answers in the page, without sockets: never reached.
    OnWritten(error_code());
#else
    auto& socket = stream_.socket();
    error_code ec;
    // sendfile is called on the raw descriptor, which must not block, or a slow client would hold
    // up the thread.
    if (!socket.native_non_blocking()) {
        socket.native_non_blocking(true, ec);
    }
    while (!ec && bodyAt_ < bodyEnd_) {
        // Computed afresh from bodyAt_ each time, so the offset that sendfile writes back is not
        // needed.
        auto offset = static_cast<off_t>(response_.fileOffset + bodyAt_);
        const auto wanted = static_cast<size_t>(std::min<uint64_t>(bodyEnd_ - bodyAt_, kSendfileChunk));
        const ssize_t n = ::sendfile(socket.native_handle(), response_.file->Get(), &offset, wanted);
        if (n > 0) {
            bodyAt_ += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client has not taken what was sent yet: wait for room, within the time-out.
            sendTimer_.expires_after(Seconds(settings_.writeTimeoutSeconds));
            // The socket is waited on directly, which the stream's own deadline does not cover,
            // hence this timer. Closing the socket makes the wait below fail, and the sending ends
            // there.
            sendTimer_.async_wait([self = shared_from_this()](error_code tec) {
                if (!tec) {
                    error_code ignored;
                    self->stream_.socket().close(ignored);  // too slow a reader
                }
            });
            socket.async_wait(net::ip::tcp::socket::wait_write, [self = shared_from_this()](error_code wec) {
                // Cancelling gives the timer's handler an error, so it does not close the socket.
                self->sendTimer_.cancel();
                if (!wec) {
                    self->SendFile();
                }
            });
            return;
        }
        // The file is shorter than it was (cut in place) or the client is gone: end the reply early.
        socket.close(ec);
        return;
    }
    if (ec) {
        return;
    }
    OnWritten(ec);
#endif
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
    SetPending(false);
    // Reported before the shutdown, so the limits know of it even when the shutdown fails and
    // Linger returns early.
    limits_.Closing(ticket_);
    error_code ec;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
    if (ec) {
        return;
    }
    // Drops what is already buffered, such as further requests sent behind the last one.
    buffer_.clear();
    stream_.expires_after(kLinger);  // once: a trickling client does not extend it
    Drain();
}

// Ends on an error, the kLinger deadline or kLingerBytes, which is 64 full reads of 4096 bytes. No
// new read then keeps the connection alive, and its destruction closes the socket.
void HttpConnection::Drain() {
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t n) {
        self->drained_ += n;
        if (!ec && self->drained_ < kLingerBytes) {
            self->Drain();
        }
    });
}

}  // namespace nl
