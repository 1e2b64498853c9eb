#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/CommandLine.h"

namespace nl {

// The command line of ninelines-server:
//   ninelines-server [--listen HOST:PORT] [--content DIR] [--db PATH|URI [--avatars DIR]
//                    [--pool-seed COINS]] [--allow-origin ORIGIN]... [--trusted-proxy ADDR,...]
//                    [--metrics-from ADDR,...]
//                    [--log-level LEVEL] [--quiet]
// Every option is known by name; anything else is an error, so a mistyped option never
// starts a server that quietly ignores it. The options are the table of Describe(); an option
// is one entry there (and a field here).
class ServerOptions {
public:
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string contentDir;
    // The game server: its database, a SQLite file or a "postgresql://" URI (empty: content
    // only), its avatar folder (empty: "avatars" next to a SQLite file; required with
    // PostgreSQL) and what a jackpot pool starts at and returns to after a claim.
    std::string dbPath;
    std::string avatarDir;
    double poolSeed = 1'000'000;
    // Peers whose X-Forwarded-For is believed (nginx in front), and the client addresses that
    // may read /metrics (empty: loopback only). Each option takes a comma-separated list and
    // may be given again to add to it.
    std::vector<std::string> trustedProxies;
    // The web pages of other origins that may play against this server (the browser build):
    // exact origins such as "https://play.example.org"; none by default.
    std::vector<std::string> allowOrigins;
    std::vector<std::string> metricsFrom;
    std::string logLevel = "info";  // error, warning, info or debug
    int threads = 8;                // serving threads (and at most as many database connections)
    bool quiet = false;

    // The options' table, writing into this object (which must outlive the parse).
    CommandLine Describe();
    // What the options say together; empty when they make a server, else the one-line reason.
    std::string Check() const;

    // The options of argv[1..] (for tests); nothing with a one-line reason on a mistake, on
    // --help and on --version.
    static std::optional<ServerOptions> Parse(const std::vector<std::string>& args, std::string* error);

    // "HOST:PORT" or "[IPV6]:PORT", port 0 to 65535; false when it does not read.
    static bool ParseListen(const std::string& text, std::string* host, int* port);
};

}  // namespace nl
