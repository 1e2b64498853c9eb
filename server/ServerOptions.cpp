#include "server/ServerOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "server/CorsPolicy.h"
#include "server/HttpServer.h"
#include "server/Log.h"
#include "server/PostgresGameStore.h"

namespace nl {

std::optional<ServerOptions> ServerOptions::Parse(int argc, const char* const* argv, std::string* error) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return Parse(args, error);
}

std::optional<ServerOptions> ServerOptions::Parse(const std::vector<std::string>& args, std::string* error) {
    auto fail = [error](std::string text) -> std::optional<ServerOptions> {
        if (error != nullptr) {
            *error = std::move(text);
        }
        return std::nullopt;
    };
    ServerOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::optional<std::string> value;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value) {
                return value;
            }
            if (i + 1 < args.size()) {
                return args[++i];
            }
            return std::nullopt;
        };
        if (name == "--quiet" && !value) {
            options.quiet = true;
        } else if ((name == "--help" || name == "-h") && !value) {
            options.help = true;
        } else if (name == "--listen") {
            std::optional<std::string> listen = takeValue();
            if (!listen) {
                return fail("--listen needs HOST:PORT");
            }
            if (!ParseListen(*listen, &options.host, &options.port)) {
                return fail("--listen " + *listen + ": expected HOST:PORT with a port from 0 to 65535");
            }
        } else if (name == "--content") {
            std::optional<std::string> dir = takeValue();
            if (!dir || dir->empty()) {
                return fail("--content needs a folder");
            }
            options.contentDir = *dir;
        } else if (name == "--db") {
            std::optional<std::string> path = takeValue();
            if (!path || path->empty()) {
                return fail("--db needs a database file");
            }
            if (PostgresGameStore::HasPassword(*path)) {
                return fail(
                    "--db: a password on the command line is seen by every user of the machine; put it in "
                    "a PGPASSFILE (or PGPASSWORD in the environment file) and leave it out of --db");
            }
            options.dbPath = *path;
        } else if (name == "--avatars") {
            std::optional<std::string> dir = takeValue();
            if (!dir || dir->empty()) {
                return fail("--avatars needs a folder");
            }
            options.avatarDir = *dir;
        } else if (name == "--allow-origin") {
            std::optional<std::string> origin = takeValue();
            if (!origin || !CorsPolicy::IsOrigin(*origin)) {
                return fail("--allow-origin needs an origin such as https://play.example.org (no path)");
            }
            options.allowOrigins.push_back(*origin);
        } else if (name == "--pool-seed") {
            std::optional<std::string> seed = takeValue();
            double coins = -1;
            const char* end = seed ? seed->data() + seed->size() : nullptr;
            if (!seed || std::from_chars(seed->data(), end, coins).ptr != end || seed->empty() ||
                !std::isfinite(coins) || coins < 0 || coins > 1e15) {
                return fail("--pool-seed needs a number of coins from 0 to 1E+15");
            }
            options.poolSeed = coins;
        } else if (name == "--trusted-proxy" || name == "--metrics-from") {
            std::optional<std::string> list = takeValue();
            if (!list || list->empty()) {
                return fail(name + " needs one or more IP addresses, separated by commas");
            }
            std::vector<std::string>& into =
                name == "--trusted-proxy" ? options.trustedProxies : options.metricsFrom;
            size_t start = 0;
            while (start <= list->size()) {
                const size_t comma = std::min(list->find(',', start), list->size());
                const std::string address = list->substr(start, comma - start);
                if (HttpServer::NormalAddress(address).empty()) {
                    return fail(name + " " + *list + ": \"" + address + "\" is not an IP address");
                }
                into.push_back(address);
                start = comma + 1;
            }
        } else if (name == "--log-level") {
            std::optional<std::string> level = takeValue();
            Log::Level parsed{};
            if (!level || !Log::ParseLevel(*level, &parsed)) {
                return fail("--log-level needs error, warning, info or debug");
            }
            options.logLevel = *level;
        } else {
            return fail("unknown option " + arg + " (try --help)");
        }
    }
    if (!options.help && options.contentDir.empty() && options.dbPath.empty()) {
        return fail("nothing to serve: give --content DIR or --db PATH");
    }
    if (!options.avatarDir.empty() && options.dbPath.empty()) {
        return fail("--avatars is for the game server: give --db PATH too");
    }
    return options;
}

bool ServerOptions::ParseListen(const std::string& text, std::string* host, int* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') {
            return false;
        }
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false;  // an IPv6 address needs its brackets
    }
    const std::string p = text.substr(colon + 1);
    int value = -1;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (ec != std::errc() || end != p.data() + p.size() || value < 0 || value > 65535) {
        return false;
    }
    *host = h;
    *port = value;
    return true;
}

std::string ServerOptions::Usage() {
    return "usage: ninelines-server --listen HOST:PORT [--content DIR] [--db PATH|URI [--avatars DIR]\n"
           "                        [--pool-seed COINS]] [--allow-origin ORIGIN]... [--trusted-proxy "
           "ADDR,...]\n"
           "                        [--metrics-from ADDR,...] [--log-level LEVEL] [--quiet]\n"
           "  --listen HOST:PORT  the address to serve on (port 0: any free port); default 127.0.0.1:8080\n"
           "  --content DIR       the content folder: version.txt, data<N>.txt, Android/<bundle>\n"
           "  --db PATH|URI       the game server's store of player records, board and jackpot pools:\n"
           "                      a SQLite file, or postgresql://[user@]host[:port]/db to share one\n"
           "                      PostgreSQL database among several servers (then give --avatars)\n"
           "  --avatars DIR       the folder of uploaded avatars; default: avatars next to the database\n"
           "  --pool-seed COINS   what a new jackpot pool holds, and holds again after a claim;\n"
           "                      default 1000000\n"
           "  --allow-origin ORIGIN  a web page of another origin that may play against this server\n"
           "                      from a browser (the browser build's ?server=URL), e.g.\n"
           "                      https://play.example.org; repeatable; requests from other\n"
           "                      origins are refused\n"
           "  --trusted-proxy ADDR,...  proxies (nginx in front) whose X-Forwarded-For names the\n"
           "                      client; the caps, the log and the metrics' check use that address\n"
           "  --metrics-from ADDR,...   clients that may read /metrics; default: loopback only\n"
           "  --log-level LEVEL   error, warning, info (a line per request) or debug; default info\n"
           "  --quiet             no line per request on stderr\n";
}

}  // namespace nl
