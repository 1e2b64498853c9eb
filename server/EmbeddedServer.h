#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "server/ServerServices.h"
#include "server/SqliteGameStore.h"

namespace nl {

class HttpServer;

// The game server and the content server in the calling process, on 127.0.0.1 at a free
// port: what the game runs when it is given no server, and what the simulator posts its
// jackpot contributions to. Stopped when it goes.
class EmbeddedServer {
public:
    struct Settings {
        // The content folder to serve; "" serves no content.
        std::string contentDir;
        // Where the game server keeps its records (the SQLite file "server.sqlite3" and the
        // avatar folder "server-avatars", made when missing); "" serves no game server.
        std::string recordsDir;
        SqliteGameStore::Durability durability = SqliteGameStore::Durability::Durable;
        // Requests one connection may carry, and how long an idle one stays open. The default
        // of one request each keeps an idle connection of the game from holding up Stop().
        size_t keepAliveMaxCount = 1;
        time_t keepAliveTimeoutSeconds = 2;
    };

    EmbeddedServer();
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Opens the records, binds a free port and serves from background threads; false with the
    // reason when any of it fails or it runs already.
    bool Start(const Settings& settings, std::string* error);
    // Stops serving and waits for the requests in progress; nothing when not running.
    void Stop();
    // "http://127.0.0.1:PORT/"; "" before Start().
    std::string Url() const;

private:
    ServerServices services_;  // declared first: the server uses the services until it goes
    std::unique_ptr<HttpServer> server_;
};

}  // namespace nl
