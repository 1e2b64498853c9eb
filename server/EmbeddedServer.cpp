#include "server/EmbeddedServer.h"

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
    http.port = 0;
    http.quiet = true;
    // The game opens a connection per request in flight: a scene's start sends a few at once,
    // which must not wait for each other's store calls.
    http.threads = 2;
    http.workers = 4;
    http.keepAliveMaxCount = settings.keepAliveMaxCount;
    http.keepAliveTimeoutSeconds = settings.keepAliveTimeoutSeconds;
    auto server = std::make_unique<HttpServer>(http);

    if (!services_.Open(settings.contentDir, settings.recordsDir, settings.durability, *server, error)) {
        return false;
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
