#pragma once

#include <memory>
#include <string>

#include "platform/net/emscripten/InPageRoutes.h"
#include "server/ServerServices.h"

namespace nl {

class HttpServer;

// The game server and the content server inside the page: the same services and route table
// the embedded server binds on a socket, handed each request directly. A request is checked
// and answered as the server's front would (refusals, routes, ranges), only without a
// connection: no socket, no thread.
class InPageServer {
public:
    InPageServer();
    ~InPageServer();
    InPageServer(const InPageServer&) = delete;
    InPageServer& operator=(const InPageServer&) = delete;

    // Opens the content folder (when not "") and the records in `recordsDir` (when not "");
    // false with the reason when either fails.
    bool Open(const std::string& contentDir, const std::string& recordsDir, std::string* error);
    // Answers one request as the route table does.
    InPageRoutes::Reply Answer(const InPageRoutes::Request& request) const;

private:
    ServerServices services_;  // declared first: the route table uses the services until it goes
    std::unique_ptr<HttpServer> routes_;
};

}  // namespace nl
