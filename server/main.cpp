// ninelines-server: the content files and the game server over HTTP.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/AvatarStore.h"
#include "server/ContentService.h"
#include "server/CorsPolicy.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/PostgresGameStore.h"
#include "server/ServerOptions.h"
#include "server/SqliteGameStore.h"

int main(int argc, char** argv) {
    std::string error;
    std::optional<nl::ServerOptions> options = nl::ServerOptions::Parse(argc, argv, &error);
    if (!options) {
        std::fprintf(stderr, "ninelines-server: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(nl::ServerOptions::Usage().c_str(), stdout);
        return 0;
    }

    nl::ContentService content(options->contentDir);
    if (!options->contentDir.empty() && !content.Init(&error)) {
        std::fprintf(stderr, "ninelines-server: %s\n", error.c_str());
        return 1;
    }

    // The game server, when a database is given.
    std::unique_ptr<nl::GameStore> store;
    std::unique_ptr<nl::AvatarStore> avatars;
    std::unique_ptr<nl::GameService> game;
    nl::HttpServer::Settings settings;
    if (!options->dbPath.empty()) {
        const bool postgres = nl::PostgresGameStore::IsConnectionUri(options->dbPath);
        if (postgres) {
            // One connection per serving thread at most. The connection string may hold a
            // password: it is never printed.
            store = nl::PostgresGameStore::Open(options->dbPath, settings.threads, &error);
        } else {
            store = nl::SqliteGameStore::Open(options->dbPath, &error);
        }
        if (!store) {
            std::fprintf(stderr, "ninelines-server: %s\n", error.c_str());
            return 1;
        }
        std::string avatarDir = options->avatarDir;
        if (avatarDir.empty() && postgres) {
            std::fprintf(stderr, "ninelines-server: --db postgresql://... needs --avatars DIR\n");
            return 2;
        }
        if (avatarDir.empty()) {
            avatarDir = (std::filesystem::path(options->dbPath).parent_path() / "avatars").string();
        }
        avatars = std::make_unique<nl::AvatarStore>(avatarDir);
        if (!avatars->Init(&error)) {
            std::fprintf(stderr, "ninelines-server: %s\n", error.c_str());
            return 1;
        }
        nl::GameService::Settings gameSettings;
        gameSettings.poolSeed = options->poolSeed;
        game = std::make_unique<nl::GameService>(*store, *avatars, gameSettings);
    }

    // Blocked before any thread starts, so every worker inherits the mask and the signals
    // arrive only at the sigwait below, where stopping is an ordinary call.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);

    settings.host = options->host;
    settings.port = options->port;
    settings.quiet = options->quiet;
    const nl::CorsPolicy cors(options->allowOrigins);
    if (!options->allowOrigins.empty()) {
        settings.cors = &cors;
    }
    nl::HttpServer server(settings);
    if (!options->contentDir.empty()) {
        server.Add(content);
    }
    if (game) {
        server.Add(*game);
    }
    if (!server.Start(&error)) {
        std::fprintf(stderr, "ninelines-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("ninelines-server listening on %s\n", server.Url().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    if (!options->quiet) {
        std::fprintf(stderr, "ninelines-server: stopped\n");
    }
    return 0;
}
