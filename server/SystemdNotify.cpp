// sd_notify by hand: one datagram to $NOTIFY_SOCKET.
#include "server/SystemdNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace nl {

// Hands one state message to the service manager as a single datagram and closes the socket again,
// so nothing is kept between calls. Reloading only builds text; its caller still has to pass that
// to Send.
bool SystemdNotify::Send(const std::string& state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || path[0] == '\0') {
        return true;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t length = std::strlen(path);
    if ((path[0] != '/' && path[0] != '@') || length >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path, length);
    if (path[0] == '@') {
        addr.sun_path[0] = '\0';  // an abstract socket
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // An abstract name has no closing zero, so the size counts just the name's bytes; the full
    // struct size would name a different socket.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    const ssize_t sent =
        sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), size);
    close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

std::string SystemdNotify::Reloading() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds: 12 s and 345678 ns give 12000345.
    const long long usec = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return "RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec);
}

}  // namespace nl
