#pragma once

#include <memory>
#include <string>

#include "server/SqliteGameStore.h"

namespace nl {

class AvatarStore;
class ContentService;
class GameService;
class HttpServer;
class SqliteWalletStore;
class WalletService;

// The content service and the game service with its records, opened from two folders and
// added to a route table: what the embedded server binds on a socket and what the browser
// build answers in the page. The services must outlive the route table's use of them.
class ServerServices {
public:
    ServerServices();
    ~ServerServices();
    ServerServices(const ServerServices&) = delete;
    ServerServices& operator=(const ServerServices&) = delete;

    // Opens the content folder (when not "") and the records in `recordsDir` (when not ""):
    // the SQLite files "server.sqlite3" and "wallet.sqlite3" and the avatar folder "server-avatars", made
    // when missing. Each service opened is added to `routes`; false with the reason when any fails.
    bool Open(const std::string& contentDir, const std::string& recordsDir,
              SqliteGameStore::Durability durability, HttpServer& routes, std::string* error);

private:
    std::unique_ptr<ContentService> content_;
    std::unique_ptr<SqliteGameStore> store_;
    std::unique_ptr<AvatarStore> avatars_;
    std::unique_ptr<GameService> game_;
    std::unique_ptr<SqliteWalletStore> wallets_;  // "wallet.sqlite3" beside the records
    std::unique_ptr<WalletService> wallet_;
};

}  // namespace nl
