/*
 * Puts an HTTP server together from whichever services the settings ask for and runs it inside the
 * process. Start() builds the services first, adds them to a local server and moves that server
 * into server_ only once it has started, so a set server_ marks a successful start for Stop() and
 * Url(). The services are members because the server's handlers call into them while it runs.
 */
#include "server/EmbeddedServer.h"

#include <filesystem>
#include <system_error>

#include "server/AvatarStore.h"
#include "server/ContentService.h"
#include "server/GameService.h"
#include "server/HttpServer.h"

namespace nl {

EmbeddedServer::EmbeddedServer() = default;

// Members are destroyed in reverse order of declaration, so server_ goes before the services its
// handlers use.
EmbeddedServer::~EmbeddedServer() {
    Stop();
}

bool EmbeddedServer::Start(const Settings& settings, std::string* error) {
    if (server_) {
        if (error) {
            *error = "the embedded server runs already";
        }
        return false;
    }
    HttpServer::Settings http;
    http.host = "127.0.0.1";
    // Port 0 lets the system pick a free port.
    http.port = 0;
    http.quiet = true;
    // A worker serves one kept-alive connection at a time, and the game opens a connection per
    // request in flight: a scene's start sends a few at once, which must not wait for each other.
    http.threads = 4;
    http.keepAliveMaxCount = settings.keepAliveMaxCount;
    http.keepAliveTimeoutSeconds = settings.keepAliveTimeoutSeconds;
    auto server = std::make_unique<HttpServer>(http);

    if (!settings.contentDir.empty()) {
        content_ = std::make_unique<ContentService>(settings.contentDir);
        if (!content_->Init(error)) {
            return false;
        }
        server->Add(*content_);
    }
    if (!settings.recordsDir.empty()) {
        const std::filesystem::path records(settings.recordsDir);
        std::error_code ec;
        std::filesystem::create_directories(records, ec);
        store_ = SqliteGameStore::Open((records / "server.sqlite3").string(), error, settings.durability);
        if (!store_) {
            return false;
        }
        avatars_ = std::make_unique<AvatarStore>((records / "server-avatars").string());
        if (!avatars_->Init(error)) {
            return false;
        }
        // The service works on the store and the avatar folder made above, so both must exist
        // first.
        game_ = std::make_unique<GameService>(*store_, *avatars_);
        server->Add(*game_);
    }
    if (!server->Start(error)) {
        return false;
    }
    server_ = std::move(server);
    return true;
}

void EmbeddedServer::Stop() {
    if (server_) {
        server_->Stop();
    }
}

std::string EmbeddedServer::Url() const {
    return server_ ? server_->Url() : "";
}

}  // namespace nl
