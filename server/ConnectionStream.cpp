#include "server/ConnectionStream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace nl {

namespace {

// How often a connection waiting for its next request looks whether the server is stopping.
constexpr int kStopCheckMs = 100;

int ToMs(time_t seconds) {
    return static_cast<int>(std::clamp<time_t>(seconds, 0, 3600) * 1000);
}

// Waits for `events` on the socket; > 0 when ready, 0 on time-out, < 0 on an error.
int Wait(int sock, short events, int timeoutMs) {
    pollfd p{sock, events, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

}  // namespace

ConnectionStream::ConnectionStream(int sock, time_t readTimeoutSeconds, time_t writeTimeoutSeconds)
    : sock_(sock),
      readTimeoutMs_(ToMs(readTimeoutSeconds)),
      writeTimeoutMs_(ToMs(writeTimeoutSeconds)),
      in_(kReadBlock) {}

bool ConnectionStream::is_readable() const {
    return Buffered() || Wait(sock_, POLLIN, readTimeoutMs_) > 0;
}

bool ConnectionStream::is_writable() const {
    return !failed_;
}

ssize_t ConnectionStream::Fill() {
    readPos_ = readEnd_ = 0;
    for (;;) {
        const ssize_t n = ::recv(sock_, in_.data(), in_.size(), MSG_DONTWAIT);
        if (n >= 0) {
            readEnd_ = static_cast<size_t>(n);
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        if (Wait(sock_, POLLIN, readTimeoutMs_) <= 0) {
            return -1;
        }
    }
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    holdNext_ = true;
    if (!Buffered()) {
        // The peer may be waiting for what we have to say (an interim "100 Continue") before it
        // sends more.
        if (!Flush()) {
            return -1;
        }
        const ssize_t n = Fill();
        if (n <= 0) {
            return n;
        }
    }
    const size_t count = std::min(size, readEnd_ - readPos_);
    std::memcpy(ptr, in_.data() + readPos_, count);
    readPos_ += count;
    return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (failed_) {
        return -1;
    }
    out_.append(ptr, size);
    // The first write of a reply (its status line and headers) waits for the next one, so a
    // small reply leaves in one send; everything after goes out as it is written, so a reply
    // produced slowly reaches the peer piece by piece.
    if (holdNext_ && out_.size() < kWriteBlock) {
        holdNext_ = false;
        return static_cast<ssize_t>(size);
    }
    holdNext_ = false;
    return Flush() ? static_cast<ssize_t>(size) : -1;
}

bool ConnectionStream::Flush() {
    size_t sent = 0;
    while (!failed_ && sent < out_.size()) {
        const ssize_t n = ::send(sock_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            failed_ = Wait(sock_, POLLOUT, writeTimeoutMs_) <= 0;
        } else {
            failed_ = true;
        }
    }
    out_.clear();
    return !failed_;
}

bool ConnectionStream::WaitForRequest(time_t seconds, const std::atomic<socket_t>& listening) {
    if (Buffered()) {
        return true;  // the client sent its next request right behind the last one
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(std::max<time_t>(seconds, 0));
    while (listening != INVALID_SOCKET) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) {
            return false;
        }
        const int rc = Wait(sock_, POLLIN, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
        if (rc != 0) {
            return rc > 0;
        }
    }
    return false;
}

void ConnectionStream::Describe(const sockaddr_storage& addr, std::string& ip, int& port) {
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) == 0) {
        ip = host;
    }
    if (addr.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    }
}

void ConnectionStream::LookUpAddresses() const {
    if (addressesKnown_) {
        return;
    }
    addressesKnown_ = true;
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        Describe(addr, remoteIp_, remotePort_);
    }
    addr = {};
    length = sizeof addr;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        Describe(addr, localIp_, localPort_);
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    LookUpAddresses();
    ip = remoteIp_;
    port = remotePort_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    LookUpAddresses();
    ip = localIp_;
    port = localPort_;
}

}  // namespace nl
