// ninelines-server: the content files and the game server over HTTP, run by hand or by systemd
// (Type=notify: readiness once the store and the listener are up; SIGHUP reopens the database
// and reloads the content folder without closing a connection; SIGTERM and SIGINT stop it).
#include <signal.h>
#include <unistd.h>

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
#include "server/Log.h"
#include "server/OpsService.h"
#include "server/PostgresGameStore.h"
#include "server/ReloadableGameStore.h"
#include "server/ServerOptions.h"
#include "server/SqliteGameStore.h"
#include "server/SqliteWalletStore.h"
#include "server/SystemdNotify.h"
#include "server/WalletService.h"

int main(int argc, char** argv) {
    std::string error;
    nl::ServerOptions options;
    nl::CommandLine cli = options.Describe();
    if (const std::optional<int> exit = cli.ParseOrExit(argc, argv)) {
        return *exit;
    }
    if (const std::string bad = options.Check(); !bad.empty()) {
        return cli.Refuse(bad);
    }

    nl::HttpServer::Settings settings;
    nl::Log::ParseLevel(options.logLevel, &settings.logLevel);
    settings.journal = nl::Log::StderrIsJournal();
    nl::Log log(settings.logLevel);
    log.SetJournal(settings.journal);
    auto fail = [&log](const std::string& text, int status) {
        log.Write(nl::Log::Level::Error, nl::Log::Printable(text, 400));
        nl::SystemdNotify::Send("STATUS=" + nl::Log::Printable(text, 200));
        return status;
    };

    nl::ContentService content(options.contentDir);
    if (!options.contentDir.empty() && !content.Init(&error)) {
        return fail(error, 1);
    }

    // The HTTP front's metrics are the ones the store's calls are counted in, so the server is
    // made first; routes are added before it starts.
    settings.host = options.host;
    settings.port = options.port;
    settings.quiet = options.quiet;
    settings.trustedProxies = options.trustedProxies;
    settings.threads = static_cast<size_t>(options.threads);
    const nl::CorsPolicy cors(options.allowOrigins);
    if (!options.allowOrigins.empty()) {
        settings.cors = &cors;
    }
    nl::HttpServer server(settings);

    // The game server, when a database is given.
    std::unique_ptr<nl::ReloadableGameStore> store;
    std::unique_ptr<nl::AvatarStore> avatars;
    std::unique_ptr<nl::GameService> game;
    std::unique_ptr<nl::SqliteWalletStore> wallets;
    std::unique_ptr<nl::WalletService> wallet;
    if (!options.dbPath.empty()) {
        const bool postgres = nl::PostgresGameStore::IsConnectionUri(options.dbPath);
        const std::string db = options.dbPath;
        const size_t connections = settings.threads;
        // The connection string may hold a password: it is never printed.
        nl::ReloadableGameStore::Opener open =
            [postgres, db, connections](std::string* why) -> std::unique_ptr<nl::GameStore> {
            if (postgres) {
                // One connection per serving thread at most.
                return nl::PostgresGameStore::Open(db, connections, why);
            }
            return nl::SqliteGameStore::Open(db, why);
        };
        store = std::make_unique<nl::ReloadableGameStore>(std::move(open), server.GetMetrics(),
                                                          postgres ? std::string() : db);
        if (!store->Open(&error)) {
            return fail(error, 1);
        }
        std::string avatarDir = options.avatarDir;
        if (avatarDir.empty()) {
            avatarDir = (std::filesystem::path(options.dbPath).parent_path() / "avatars").string();
        }
        avatars = std::make_unique<nl::AvatarStore>(avatarDir);
        if (!avatars->Init(&error)) {
            return fail(error, 1);
        }
        nl::GameService::Settings gameSettings;
        gameSettings.poolSeed = options.poolSeed;
        game = std::make_unique<nl::GameService>(*store, *avatars, gameSettings);
        if (std::optional<size_t> moved = game->MovePicturesToPublicIds(&error); !moved) {
            log.Write(nl::Log::Level::Warning, "cannot move the pictures stored under device identifiers: " +
                                                   nl::Log::Printable(error, 300));
        } else if (*moved > 0) {
            log.Write(nl::Log::Level::Info,
                      std::to_string(*moved) +
                          " pictures stored under device identifiers moved to their public ones");
        }
        // The wallets: a SQLite file beside the records' file ("wallet.sqlite3"). A server on
        // PostgreSQL keeps no wallets yet and answers the older exchanges only.
        if (!postgres) {
            const std::filesystem::path walletPath =
                std::filesystem::path(db).parent_path() / "wallet.sqlite3";
            wallets = nl::SqliteWalletStore::Open(walletPath.string(), &error);
            if (!wallets) {
                return fail(error, 1);
            }
            wallet = std::make_unique<nl::WalletService>(*store, *wallets);
            game->UseWallets(wallets.get());
        }
    }
    nl::ReloadableGameStore* probed = store.get();
    nl::OpsService ops(
        probed == nullptr ? nl::OpsService::Probe()
                          : [probed](std::string* why) { return probed->Probe(why); },
        options.metricsFrom);

    // Blocked before any thread starts, so every worker inherits the mask and the signals
    // arrive only at the sigwait below, where stopping and reloading are ordinary calls.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that goes away mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);

    server.Add(ops);
    if (game) {
        server.Add(*game);
    }
    if (wallet) {
        server.Add(*wallet);
    }
    if (!options.contentDir.empty()) {
        server.Add(content);
    }
    if (!server.Start(&error)) {
        return fail(error, 1);
    }
    std::printf("ninelines-server listening on %s\n", server.Url().c_str());
    std::fflush(stdout);
    log.Write(nl::Log::Level::Info, "listening on " + server.Url());
    nl::SystemdNotify::Send("READY=1\nSTATUS=serving on " + server.Url());

    for (;;) {
        int received = 0;
        if (sigwait(&signals, &received) != 0) {
            continue;
        }
        if (received != SIGHUP) {
            break;
        }
        // Reload: the listener and every connection stay; the store is closed and opened again
        // once the calls in progress are done (new ones wait the moment it takes), and the
        // content folder is looked up afresh.
        nl::SystemdNotify::Send(nl::SystemdNotify::Reloading());
        bool ok = true;
        std::string why;
        if (store && !store->Reload(&why)) {
            ok = false;
            log.Write(nl::Log::Level::Error,
                      "reload: the database cannot be reopened (the game exchanges answer 503 "
                      "until a reload succeeds): " +
                          nl::Log::Printable(why, 300));
        }
        if (!options.contentDir.empty() && !content.Reload(&why)) {
            ok = false;
            log.Write(nl::Log::Level::Error, "reload: " + nl::Log::Printable(why, 300));
        }
        server.GetMetrics().CountReload(ok);
        log.Write(ok ? nl::Log::Level::Info : nl::Log::Level::Warning,
                  ok ? "reloaded the database and the content" : "reload incomplete");
        nl::SystemdNotify::Send(std::string("READY=1\nSTATUS=") +
                                (ok ? "serving, reloaded" : "serving, reload failed"));
    }
    nl::SystemdNotify::Send("STOPPING=1");
    server.Stop();
    game.reset();
    store.reset();  // closes the database and checkpoints its log
    log.Write(nl::Log::Level::Info, "stopped");
    return 0;
}
