#pragma once

#include <httplib.h>

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

namespace nl {

// One accepted connection as the HTTP library reads and writes it, with fewer system calls
// than the library's own socket stream: reads are served from a buffer filled by one receive
// that only waits (polls) when nothing has arrived yet, and a reply's headers wait for its
// first piece of body, so a small reply leaves in one send (one segment). The peer's and our
// own address are looked up once per connection.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int sock, time_t readTimeoutSeconds, time_t writeTimeoutSeconds);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

    // Sends what has been gathered; false when the peer cannot take it within the write time-out.
    bool Flush();
    // Waits up to `seconds` for the next request on a kept-alive connection, and only
    // while the server still listens; true when bytes (or the peer's close) are there to read.
    bool WaitForRequest(time_t seconds, const std::atomic<socket_t>& listening);

private:
    static constexpr size_t kReadBlock = 16 * 1024;
    static constexpr size_t kWriteBlock = 16 * 1024;  // never held back beyond this

    bool Buffered() const { return readPos_ < readEnd_; }
    // One receive into the empty read buffer: bytes read, 0 at the peer's close, -1 on an error
    // or after the read time-out.
    ssize_t Fill();
    static void Describe(const sockaddr_storage& addr, std::string& ip, int& port);
    // Both ends of the connection, asked of the system once.
    void LookUpAddresses() const;

    int sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    std::vector<char> in_;
    size_t readPos_ = 0;
    size_t readEnd_ = 0;
    std::string out_;
    bool holdNext_ = true;  // the next write starts a reply
    bool failed_ = false;
    mutable bool addressesKnown_ = false;
    mutable std::string remoteIp_, localIp_;
    mutable int remotePort_ = 0, localPort_ = 0;
};

}  // namespace nl
