#pragma once

#include <memory>
#include <string>

#include "platform/net/emscripten/InPageRoutes.h"

namespace nl {

class AvatarStore;
class ContentService;
class GameService;
class HttpServer;
class SqliteGameStore;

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
    std::unique_ptr<ContentService> content_;
    std::unique_ptr<SqliteGameStore> store_;
    std::unique_ptr<AvatarStore> avatars_;
    std::unique_ptr<GameService> game_;
    std::unique_ptr<HttpServer> routes_;
};

}  // namespace nl
