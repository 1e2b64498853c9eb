#pragma once

#include <httplib.h>

namespace nl {

// The HTTP library's server with its connection loop replaced: each accepted connection is
// served through a ConnectionStream (one receive per arriving burst, one send per reply) and
// waits for its next request in one poll instead of the library's wake-up every 10 ms. Routing,
// parsing and the writing of replies stay the library's.
class HttpCore : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace nl
