// The options of ninelines-server: their table for the command-line parser and the checks
// across them.
#include "server/ServerOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "server/CorsPolicy.h"
#include "server/HttpServer.h"
#include "server/Log.h"
#include "server/PostgresGameStore.h"

namespace nl {

// Turns the command line into checked server options. Describe builds a table whose handlers each
// check one value and write it into this object, Parse runs that table over the arguments, and
// Check then looks at how the options fit together. The handlers hold pointers to the object, so
// it must stay in place and outlive the CommandLine while arguments are parsed. A handler that
// returns false gives its reason through `reason`.
CommandLine ServerOptions::Describe() {
    CommandLine cli("ninelines-server",
                    "usage: ninelines-server [--listen HOST:PORT] [--content DIR]\n"
                    "                        [--db PATH|URI [--avatars DIR] [--pool-seed COINS]]\n"
                    "                        [--allow-origin ORIGIN]... [--trusted-proxy ADDR,...]\n"
                    "                        [--metrics-from ADDR,...]\n"
                    "                        [--log-level LEVEL] [--threads N] [--quiet]",
                    "Give --content, --db or both. Exit status: 0 stopped by SIGINT or SIGTERM, 1 it could\n"
                    "not start (a folder, the database or the address), 2 a bad command line.\n");
    cli.Add({"listen", "HOST:PORT",
             "the address to serve on (port 0: any free port);\ndefault 127.0.0.1:8080",
             [this](const std::string& value, std::string* reason) {
                 // ParseListen writes the host and port only when the whole text is good, so a
                 // refused value leaves the defaults alone.
                 if (!ParseListen(value, &host, &port)) {
                     *reason = "needs HOST:PORT with a port from 0 to 65535, not \"" + value + "\"";
                     return false;
                 }
                 return true;
             }});
    cli.Text("content", "DIR", "the content folder: version.txt, data<N>.txt, Android/<bundle>", &contentDir);
    cli.Add(
        {"db", "PATH|URI",
         "the game server's store of player records, board and jackpot pools:\n"
         "a SQLite file, or postgresql://[user@]host[:port]/db to share one\n"
         "PostgreSQL database among several servers (then give --avatars)",
         [this](const std::string& value, std::string* reason) {
             // Check reads an empty dbPath as no --db at all, so an empty value has to be refused
             // here while the difference can still be told.
             if (value.empty()) {
                 *reason = "needs a database file or URI";
                 return false;
             }
             // Comes before the value is stored, and the message does not quote the value, so the
             // password is not repeated in the output.
             if (PostgresGameStore::HasPassword(value)) {
                 *reason =
                     "holds a password, which every user of the machine would see on the command line; put "
                     "it in a PGPASSFILE (or PGPASSWORD in the environment file) and leave it out of --db";
                 return false;
             }
             dbPath = value;
             return true;
         }});
    cli.Text("avatars", "DIR", "the folder of uploaded avatars; default: avatars next to the database",
             &avatarDir);
    cli.Add({"pool-seed", "COINS",
             "what a new jackpot pool holds, and holds again after a claim;\ndefault 1000000",
             [this](const std::string& value, std::string* reason) {
                 double coins = -1;
                 const char* end = value.data() + value.size();
                 // The whole text must be a number, so "10x" fails because parsing stops before
                 // the end. "inf" and "nan" do parse, and isfinite turns them away; nan would pass
                 // both range comparisons. A number too large for a double, such as "1e999",
                 // leaves coins at -1 and so fails the range check.
                 if (value.empty() || std::from_chars(value.data(), end, coins).ptr != end ||
                     !std::isfinite(coins) || coins < 0 || coins > 1e15) {
                     *reason = "needs a number of coins from 0 to 1E+15";
                     return false;
                 }
                 poolSeed = coins;
                 return true;
             }});
    // A comma-separated list of IP addresses; the option may come again to add to it.
    auto addresses = [](std::vector<std::string>* into) {
        // Captures the target list's pointer by value, as the returned handler outlives this call.
        // Both address options share the code and differ only in the list they fill.
        return [into](const std::string& list, std::string* reason) {
            if (list.empty()) {
                *reason = "needs one or more IP addresses, separated by commas";
                return false;
            }
            size_t start = 0;
            while (start <= list.size()) {
                const size_t comma = std::min(list.find(',', start), list.size());
                const std::string address = list.substr(start, comma - start);
                if (HttpServer::NormalAddress(address).empty()) {
                    *reason = list + ": \"" + address + "\" is not an IP address";
                    return false;
                }
                // Kept as typed; the normal form serves only for the check above.
                into->push_back(address);
                start = comma + 1;
            }
            return true;
        };
    };
    cli.Add({"trusted-proxy", "ADDR,...",
             "proxies (nginx in front) whose X-Forwarded-For names the client; the\n"
             "caps, the log and the metrics' check use that address; repeatable",
             addresses(&trustedProxies), true});
    cli.Add({"metrics-from", "ADDR,...", "clients that may read /metrics; default: loopback only; repeatable",
             addresses(&metricsFrom), true});
    cli.Add({"log-level", "LEVEL", "error, warning, info (a line per request) or debug; default info",
             [this](const std::string& value, std::string* reason) {
                 Log::Level parsed{};
                 // The parsed level is used only to test the word; the text itself is what is
                 // stored.
                 if (!Log::ParseLevel(value, &parsed)) {
                     *reason = "needs error, warning, info or debug";
                     return false;
                 }
                 logLevel = value;
                 return true;
             }});
    cli.Add({"threads", "N",
             "event loops serving the connections, and at most as many database\n"
             "connections; default 8 (32 more threads make the store calls)",
             [this](const std::string& value, std::string* reason) {
                 int n = 0;
                 const char* end = value.data() + value.size();
                 // A number that does not fit an int leaves n at 0, so the lower bound refuses it
                 // as well.
                 if (value.empty() || std::from_chars(value.data(), end, n).ptr != end || n < 1 || n > 256) {
                     *reason = "needs a whole number from 1 to 256";
                     return false;
                 }
                 threads = n;
                 return true;
             }});
    cli.Add({"allow-origin", "ORIGIN",
             "a web page of another origin that may play against this server from a\n"
             "browser (the browser build's ?server=URL), e.g. https://play.example.org;\n"
             "requests from any other origin are refused; repeatable",
             [this](const std::string& value, std::string* reason) {
                 if (!CorsPolicy::IsOrigin(value)) {
                     *reason =
                         "needs an origin such as https://play.example.org (no path), not \"" + value + "\"";
                     return false;
                 }
                 // Each use of the option adds one origin, so earlier ones are kept.
                 allowOrigins.push_back(value);
                 return true;
             },
             true});
    cli.Flag("quiet", "no line per request on stderr", &quiet);
    return cli;
}

// Returns the first problem found, or an empty string when the options fit together.
std::string ServerOptions::Check() const {
    if (contentDir.empty() && dbPath.empty()) {
        return "nothing to serve: give --content DIR or --db PATH (try --help)";
    }
    if (!avatarDir.empty() && dbPath.empty()) {
        return "--avatars is for the game server: give --db PATH too";
    }
    // A database file gives the default avatar folder a place to be next to; a connection URI
    // names no local folder, so one must be given.
    if (avatarDir.empty() && PostgresGameStore::IsConnectionUri(dbPath)) {
        return "--db postgresql://... needs --avatars DIR";
    }
    return "";
}

std::optional<ServerOptions> ServerOptions::Parse(const std::vector<std::string>& args, std::string* error) {
    ServerOptions options;
    // The table points into `options`, which is why it is returned only after parsing is over.
    CommandLine cli = options.Describe();
    const CommandLine::Result result = cli.Parse(args);
    std::string why = result == CommandLine::Result::Run ? options.Check() : cli.Error();
    // Help and version are not failures of the parser, but they give no options to run with, so
    // they get a reason of their own and end in nullopt like an error.
    if (result == CommandLine::Result::Help || result == CommandLine::Result::Version) {
        why = "not a command line that runs";
    }
    if (!why.empty()) {
        // A caller that does not want the reason may pass null.
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    }
    return options;
}

bool ServerOptions::ParseListen(const std::string& text, std::string* host, int* port) {
    // Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:8080" gives
    // "[::1]" and "8080". An empty host or port is refused, which also makes the h.front() below
    // valid.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        return false;
    }
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        // Fewer than 3 characters cannot hold anything between the brackets, so "[]" is refused.
        // From "[::1]" the next step keeps "::1", without brackets.
        if (h.size() < 3 || h.back() != ']') {
            return false;
        }
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        // For example, "::1:8080" splits into "::1" and "8080", and the colon left in the host
        // gives it away.
        return false;  // an IPv6 address needs its brackets
    }
    const std::string p = text.substr(colon + 1);
    int value = -1;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    // The port must be all digits to its end: "80a" stops early, "-1" parses but falls below 0,
    // and "70000" lies above the range.
    if (ec != std::errc() || end != p.data() + p.size() || value < 0 || value > 65535) {
        return false;
    }
    *host = h;
    *port = value;
    return true;
}

}  // namespace nl
