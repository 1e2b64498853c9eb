#pragma once

#include <string>

namespace nl {

// The service manager's readiness protocol, written by hand (one datagram on a Unix socket, so
// the server needs no libsystemd): when systemd starts the server as Type=notify it names a
// socket in $NOTIFY_SOCKET ("/run/..." or "@abstract"), and the server sends "READY=1" once it
// serves, "RELOADING=1" and "READY=1" around a reload, and "STOPPING=1" when it stops. Without
// the variable every call does nothing.
class SystemdNotify {
public:
    // Sends `state` ("READY=1", "STATUS=..." lines); false when there is a socket and the
    // message did not reach it.
    static bool Send(const std::string& state);
    // "RELOADING=1" with the monotonic time the manager wants beside it.
    static std::string Reloading();
};

}  // namespace nl
