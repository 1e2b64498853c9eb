#pragma once

// A plain TCP connection to a server on 127.0.0.1 for tests that need the bytes exactly as sent
// and received: no client tidies a path, adds a header or hides how a connection ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace nl {

// What came back on one connection.
struct RawReply {
    std::string bytes;
    int Status() const { return bytes.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(bytes.c_str() + 9) : 0; }
    int StatusLines() const {
        int count = 0;
        for (size_t at = bytes.find("HTTP/1."); at != std::string::npos; at = bytes.find("HTTP/1.", at + 1)) {
            ++count;
        }
        return count;
    }
    std::string Body() const {
        size_t end = bytes.find("\r\n\r\n");
        return end == std::string::npos ? "" : bytes.substr(end + 4);
    }
    bool HasHeader(const std::string& line) const {
        return bytes.find("\r\n" + line + "\r\n") != std::string::npos;
    }
};

class RawConnection {
public:
    // `from`: the loopback address to connect from ("127.0.0.5"); the default is 127.0.0.1.
    explicit RawConnection(int port, const char* from = nullptr) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ >= 0 && from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ADD_FAILURE() << "cannot bind " << from;
            }
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ADD_FAILURE() << "cannot connect to port " << port;
            Close();
        }
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    // Sends all of it; stops early when the server no longer reads (it may refuse first).
    void Send(const std::string& bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
    }

    // Sends all of it; false when the server stopped taking it (it closed or reset).
    bool SendSome(const std::string& bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return fd_ >= 0;
    }

    // Reads until `text` has arrived (kept in the reply), the server closes or `seconds` pass
    // without a byte; true when the text came.
    bool ReadUntil(const std::string& text, int seconds = 8) {
        while (reply.bytes.find(text) == std::string::npos) {
            if (!ReadSome(seconds)) {
                return false;
            }
        }
        return true;
    }
    // Reads until the server closes the connection; false when it stays open `seconds` long.
    bool ReadToClose(int seconds = 8) {
        while (ReadSome(seconds)) {
        }
        return closedByPeer_;
    }

    RawReply reply;

private:
    bool ReadSome(int seconds) {
        if (fd_ < 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, seconds * 1000) <= 0) {
            return false;
        }
        char buffer[65536];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closedByPeer_ = true;
            return false;
        }
        reply.bytes.append(buffer, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool closedByPeer_ = false;
};

// Sends the bytes exactly as given and reads until the server closes or a few seconds pass.
inline RawReply SendRaw(int port, const std::string& request) {
    RawConnection connection(port);
    connection.Send(request);
    connection.ReadToClose();
    return connection.reply;
}

}  // namespace nl
