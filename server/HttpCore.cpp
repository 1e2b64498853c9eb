/*
 * Serves one accepted socket until a request fails, a close is asked for, the wait for another
 * request ends or the keep-alive count is used up.
 */
#include "server/HttpCore.h"

#include <sys/socket.h>
#include <unistd.h>

#include "server/ConnectionStream.h"

namespace nl {

bool HttpCore::process_and_close_socket(socket_t sock) {
    bool ok = false;
    {
        // The inner scope destroys the stream before its socket is closed.
        ConnectionStream stream(sock, read_timeout_sec_, write_timeout_sec_);
        size_t left = keep_alive_max_count_ > 0 ? keep_alive_max_count_ : 1;
        while (left > 0 && stream.WaitForRequest(keep_alive_timeout_sec_, svr_sock_)) {
            // The last request the connection may carry is answered with "Connection: close".
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            // Flush comes first so it runs even after a failure.
            ok = stream.Flush() && ok;
            if (!ok || closed) {
                break;
            }
            --left;
        }
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

}  // namespace nl
