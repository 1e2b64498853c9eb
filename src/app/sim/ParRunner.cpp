/*
 * Plays a game's outcome tables by starting this same program again as worker processes, each with
 * one chunk of a table, and merges their statistics into one sheet. Main parses the options,
 * Finish completes or refuses them, and Run or RunMpi takes over. Both build the same plans, one
 * per table, start workers through ChunkArgs and Spawn, read the statistics back from files in a
 * work folder and merge them strictly by chunk number before WriteSheet. A chunk's seed and size
 * come from the options alone, so the number of workers or ranks does not change the figures.
 * TableMain is a separate entry that prints from finished sheets.
 */
#include "app/sim/ParRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "app/sim/ParMpi.h"
#include "app/sim/ParReport.h"
#include "app/sim/ParStats.h"
#include "platform/base/Sha256.h"

// POSIX leaves it to the program to declare this; Spawn hands it on so that workers get the
// parent's environment.
extern char** environ;

namespace nl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using SteadyClock = std::chrono::steady_clock;

// Exit status when the input cannot be used; a run that fails later returns 1.
constexpr int kBadArguments = 2;
constexpr int kNewPlayerSpins = 101;
constexpr int kSessionSpins = 1000;
// A ci table is not tested against its target before this many chunks are merged, so the
// half-width after the first chunk cannot end it, however small it is. A cap of one chunk still
// does.
constexpr int64_t kMinChunksForCi = 2;

// Takes the whole text or nothing: "12x" fails on the leftover, a number too large for 64 bits
// fails through errno, and `out` is written on success only.
bool ParseCount(const std::string& text, int64_t low, int64_t* out) {
    // strtoll turns an empty text into 0 without an error, which would pass wherever `low` is 0.
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low) {
        return false;
    }
    *out = v;
    return true;
}

// The SplitMix64 step. Each operation in it can be undone (the multipliers are odd), so different
// inputs give different outputs, which ChunkSeed relies on.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Rounds to whole seconds first and then splits: 75.4 gives "1m15s", and 3599.6 becomes 3600 and
// gives "1h00m".
std::string Duration(double seconds) {
    // Run passes NAN while nothing is known about the time left, and converting that to an integer
    // would be undefined.
    if (!std::isfinite(seconds) || seconds < 0) {
        return "?";
    }
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%lldh%02lldm", s / 3600, s / 60 % 60);
    } else {
        std::snprintf(text, sizeof text, "%lldm%02llds", s / 60, s % 60);
    }
    return text;
}

// One table's plan and progress.
struct Plan {
    ParRunner::Table table = ParRunner::Table::Later;
    bool byCi = false;
    int64_t chunks = 0;      // planned (or the cap with ci)
    int64_t chunkUnits = 0;  // spins, or new players, per chunk
    int64_t totalUnits = 0;  // without ci
    int64_t unitSpins = 1;   // spins a unit stands for, roughly
    // In Run, `merged` holds the chunks below nextMerge, and those from nextMerge up to nextLaunch
    // are being played or sit in `waiting`. RunMpi leaves nextLaunch at 0 and works out its chunk
    // numbers from the round.
    int64_t nextLaunch = 0;
    int64_t nextMerge = 0;
    std::map<int64_t, ParStats> waiting;  // played, not yet merged
    ParStats merged;
    bool finished = false;
    double jobSeconds = 0;

    // With ci every chunk is full. Otherwise the last one takes the rest: 99010 new players in
    // chunks of 2475 make 41 chunks, and chunk 40 gets 99010 - 40 * 2475 = 10. `chunk` must be
    // below `chunks`, or the rest is not positive.
    int64_t UnitsOf(int64_t chunk) const {
        if (byCi) {
            return chunkUnits;
        }
        return std::min(chunkUnits, totalUnits - chunk * chunkUnits);
    }
    bool CanLaunch() const { return !finished && nextLaunch < chunks; }
};

// One child process being played. It refers to its plan by index and is added to the running list
// only after the process has started.
struct Worker {
    pid_t pid = 0;
    size_t plan = 0;
    int64_t chunk = 0;
    SteadyClock::time_point start;
    std::string stats;
    std::string err;
};

// Set by SIGTERM and SIGINT: the run stops its workers and ends.
volatile sig_atomic_t stopRequested = 0;

// A signal handler may do very little safely, so it sets the flag and leaves killing and cleaning
// up to Run's loop.
void RequestStop(int) {
    stopRequested = 1;
}

// A file that does not open gives an empty text and no error. For a statistics file that still
// ends the run, since the JSON parser throws on empty input.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns the options into one plan per table, with the sessions last. Run and every MPI rank call
// this with their options and must get the same plans in the same order, because chunks and flags
// are exchanged by plan index.
std::vector<Plan> MakePlans(const ParRunner::Options& options) {
    using Table = ParRunner::Table;
    std::vector<Plan> plans;
    std::vector<Table> tables = options.tables;
    if (options.sessions > 0) {
        tables.push_back(Table::Session);
    }
    for (Table t : tables) {
        Plan p;
        p.table = t;
        if (t == Table::Session) {
            p.unitSpins = kSessionSpins;
            // At least one unit, even when chunkSpins is smaller than what one player spins; a
            // chunk size of 0 would divide by zero below.
            p.chunkUnits = std::max<int64_t>(1, options.chunkSpins / kSessionSpins);
            p.totalUnits = options.sessions;
        } else {
            // ci decides the length of a table, except for the new players' table when spins is
            // given too; that one then plays the fixed number.
            p.byCi = options.ci > 0 && !(t == Table::New && options.spins > 0);
            p.unitSpins = t == Table::New ? kNewPlayerSpins : 1;
            p.chunkUnits = std::max<int64_t>(1, options.chunkSpins / p.unitSpins);
            // Rounded up to whole players: 10000000 spins at 101 each are 99010 players, which
            // play 10000010 spins.
            p.totalUnits = p.byCi ? 0 : (options.spins + p.unitSpins - 1) / p.unitSpins;
        }
        // A ci table may stop at any merge, so its chunk count comes from maxSpins and is only an
        // upper limit: 2000000000 spins in chunks of 250000 are 8000 chunks.
        const int64_t units = p.byCi ? (options.maxSpins + p.unitSpins - 1) / p.unitSpins : p.totalUnits;
        p.chunks = (units + p.chunkUnits - 1) / p.chunkUnits;
        plans.push_back(std::move(p));
    }
    return plans;
}

// The command line of the worker that plays `chunk` of plan `p` into `stats`.
std::vector<std::string> ChunkArgs(const ParRunner::Options& options, const std::string& program,
                                   const std::string& bundle, const Plan& p, int64_t chunk,
                                   const std::string& stats) {
    using Table = ParRunner::Table;
    const int64_t units = p.UnitsOf(chunk);
    // The seed goes out as a signed number, so one above the signed maximum is printed as
    // negative; converting it back to unsigned gives the same bits.
    std::vector<std::string> args = {
        program,
        "--bundle",
        bundle,
        "--seed",
        std::to_string(static_cast<int64_t>(ParRunner::ChunkSeed(options.seed, p.table, chunk))),
        "--par-stats",
        stats,
        "--chunk",
        std::to_string(chunk)};
    if (options.http) {
        args.insert(args.end(), {"--transport", "http"});
    }
    // `units` counts players for New and Session and spins for the other two, hence --sessions or
    // --spins. The 101 passed for Later is the length of the new players' table, kNewPlayerSpins,
    // written out by hand.
    switch (p.table) {
        case Table::New:
            args.insert(args.end(), {"--total-spin", "0", "--sessions", std::to_string(units),
                                     "--session-spins", std::to_string(kNewPlayerSpins)});
            break;
        case Table::Buyer:
            args.insert(args.end(), {"--total-spin", "-1", "--spins", std::to_string(units)});
            break;
        case Table::Later:
            args.insert(args.end(), {"--total-spin", "101", "--spins", std::to_string(units)});
            break;
        case Table::Session:
            args.insert(args.end(), {"--total-spin", "0", "--sessions", std::to_string(units),
                                     "--session-spins", std::to_string(kSessionSpins), "--curve"});
            break;
    }
    return args;
}

// Writes the sheet of the merged plans; the exit status.
int WriteSheet(const ParRunner::Options& options, const std::vector<Plan>& plans, double wall);

// Starts `args` with its standard error into `err`; the reason when it cannot.
std::string Spawn(const std::vector<std::string>& args, const std::string& err, pid_t* pid) {
    // argv needs writable, null-terminated strings, and its pointers lead into this copy, so the
    // copy has to stay unchanged until posix_spawn returns.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Workers read nothing and their standard output is dropped. Standard error goes to a file,
    // which keeps it out of the progress line and lets the caller quote it when the worker fails.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn does not search PATH, so args[0] must be a usable path. It returns the error
    // number itself instead of setting errno, which is why `rc` goes to strerror.
    const int rc = posix_spawn(pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? std::string() : "cannot start a worker (" + args[0] + "): " + std::strerror(rc);
}

}  // namespace

// These names also begin the work files' names and go into the sheet's settings, where
// ReadSettings expects new, buyer and later in the same spelling. Changing one makes older sheets
// unplayable.
const char* ParRunner::Name(Table table) {
    switch (table) {
        case Table::New:
            return "new";
        case Table::Buyer:
            return "buyer";
        case Table::Later:
            return "later";
        case Table::Session:
            return "session";
    }
    return "?";
}

// The table sits above bit 48 and the chunk below it, so for one run seed no two pairs share a
// seed as long as chunk numbers stay under 2^48. The enum's values are part of the result:
// renumbering them changes every sheet.
uint64_t ParRunner::ChunkSeed(uint64_t seed, Table table, int64_t chunk) {
    return Mix(Mix(seed) ^ Mix((static_cast<uint64_t>(table) << 48) ^ static_cast<uint64_t>(chunk)));
}

// The parsers write straight into `o` while the command line is parsed, so `o` has to outlive the
// returned object. Defaults that depend on several options are left to Finish.
CommandLine ParRunner::Describe(Options* o) {
    CommandLine cli("ninelines-sim",
                    "usage: ninelines-sim --par --bundle FILE --out DIR [options]\n"
                    "\n"
                    "Plays the game's outcome tables through the real machine and writes its PAR sheet:\n"
                    "DIR/par.json and DIR/par.html (one self-contained page).");
    auto count = [](int64_t low, int64_t high, std::function<void(int64_t)> set) {
        // Captures by value, since the returned parser is called long after `count` has returned.
        // The upper bound matters for --jobs, whose value is narrowed to int.
        return [low, high, set = std::move(set)](const std::string& value, std::string* why) {
            int64_t n = 0;
            if (!ParseCount(value, low, &n) || n > high) {
                *why = "needs a whole number of at least " + std::to_string(low) + ", not \"" + value + "\"";
                return false;
            }
            set(n);
            return true;
        };
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    cli.Add({"par", "", "write the PAR sheet (this mode)", nullptr});
    cli.Text("bundle", "FILE", "the game bundle", &o->bundle);
    cli.Text("out", "DIR", "the folder of par.json and par.html", &o->out);
    cli.Add({"jobs", "N", "worker processes (default: every core)",
             count(1, 1024, [o](int64_t n) { o->jobs = static_cast<int>(n); })});
    cli.Add({"spins", "N", "spins of each table (default 10000000 without --ci)",
             count(1, kMax, [o](int64_t n) { o->spins = n; })});
    cli.Add({"ci", "PERCENT",
             "play each table until its return is known to +-PERCENT at 90 %; with\n"
             "--spins as well, only the buyer and later tables, and the new players'\n"
             "table plays --spins (its spread would take a very long run)",
             [o](const std::string& value, std::string* why) {
                 char* end = nullptr;
                 const double v = std::strtod(value.c_str(), &end);
                 // The finite check also turns away "nan", which strtod accepts and which would
                 // pass both range comparisons.
                 if (value.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v >= 100) {
                     *why = "needs a percentage above 0, not \"" + value + "\"";
                     return false;
                 }
                 o->ci = v;
                 return true;
             }});
    cli.Add({"seed", "S", "the run's seed; every chunk's seed derives from it (default 1)",
             [o](const std::string& value, std::string* why) {
                 errno = 0;
                 char* end = nullptr;
                 const long long v = std::strtoll(value.c_str(), &end, 10);
                 if (value.empty() || errno != 0 || *end != '\0') {
                     *why = "needs a whole number, not \"" + value + "\"";
                     return false;
                 }
                 // A negative seed is allowed and wraps: -1 becomes 18446744073709551615. The
                 // sheet stores that unsigned value, and ReadSettings reads it back as such.
                 o->seed = static_cast<uint64_t>(v);
                 return true;
             }});
    cli.Add({"tables", "LIST",
             "of new, buyer, later (default all three): the first 101 spins of new\n"
             "players, a coin buyer's spins, every later spin",
             [o](const std::string& value, std::string* why) {
                 // Cleared first, so that a list given again replaces the earlier one. An empty
                 // name as in "new,,later" is refused, while a trailing comma yields no further
                 // name and passes.
                 o->tables.clear();
                 std::stringstream list(value);
                 for (std::string name; std::getline(list, name, ',');) {
                     Table t = Table::Later;
                     if (name == "new") {
                         t = Table::New;
                     } else if (name == "buyer") {
                         t = Table::Buyer;
                     } else if (name == "later") {
                         t = Table::Later;
                     } else {
                         *why = "takes new, buyer and later, not \"" + name + "\"";
                         return false;
                     }
                     // "new,new,later" becomes new, later. A table planned twice would have the
                     // same chunk seeds and the same work file names in both plans.
                     if (std::find(o->tables.begin(), o->tables.end(), t) == o->tables.end()) {
                         o->tables.push_back(t);
                     }
                 }
                 if (o->tables.empty()) {
                     *why = "names no table";
                     return false;
                 }
                 return true;
             }});
    cli.Add({"sessions", "N",
             "new players followed for 1,000 spins each for the session curve\n(default 1000; 0: none)",
             count(0, kMax, [o](int64_t n) { o->sessions = n; })});
    cli.Add({"chunk-spins", "N", "spins a worker plays at a time (default 250000)",
             count(1, kMax, [o](int64_t n) { o->chunkSpins = n; })});
    cli.Add({"max-spins", "N", "most spins of a table with --ci (default 2000000000)",
             count(1, kMax, [o](int64_t n) { o->maxSpins = n; })});
    cli.Flag("mpi",
             "this process is one rank of an MPI job (mpirun -n N ninelines-sim --par --mpi ...):\n"
             "each rank plays its share of the chunks, rank 0 writes the sheet",
             &o->mpi);
    cli.Text("par-from", "SHEET",
             "plays the sheet SHEET (a par.json) again with its own settings; the bundle must\n"
             "be the one it was played from (its SHA-256 is on the sheet)",
             &o->from);
    cli.Add({"transport", "T", "inprocess (default) or http, as for a plain run",
             [o](const std::string& value, std::string* why) {
                 if (value != "inprocess" && value != "http") {
                     *why = "needs inprocess or http, not \"" + value + "\"";
                     return false;
                 }
                 o->http = value == "http";
                 return true;
             }});
    return cli;
}

// Holds what ReadSettings needs to repeat a run, with the defaults already filled in by Finish.
// The number of jobs, the paths and --mpi stay out because they do not affect the figures.
nlohmann::ordered_json ParRunner::SettingsJson(const Options& o) {
    nlohmann::ordered_json tables = nlohmann::ordered_json::array();
    for (Table t : o.tables) {
        tables.push_back(Name(t));
    }
    // The game is played on nine lines at bet level 0; the line bet follows the player's level.
    return {{"seed", o.seed},
            {"ci", o.ci},
            {"spinsPerTable", o.spins},
            {"tables", std::move(tables)},
            {"sessions", o.sessions},
            {"chunkSpins", o.chunkSpins},
            {"maxSpins", o.maxSpins},
            {"transport", o.http ? "http" : "inprocess"},
            {"lines", 9},
            {"betIndex", 0}};
}

// The reverse of SettingsJson; a missing key or a wrong type throws and ends as a reason in `why`.
// Fields are written as they are read, so after a false return `o` is half filled and must not be
// used.
bool ParRunner::ReadSettings(const nlohmann::json& j, Options* o, std::string* why) {
    try {
        o->seed = j.at("seed").get<uint64_t>();
        o->ci = j.at("ci").get<double>();
        o->spins = j.at("spinsPerTable").get<int64_t>();
        o->tables.clear();
        for (const auto& name : j.at("tables")) {
            const std::string n = name.get<std::string>();
            if (n == "new") {
                o->tables.push_back(Table::New);
            } else if (n == "buyer") {
                o->tables.push_back(Table::Buyer);
            } else if (n == "later") {
                o->tables.push_back(Table::Later);
            } else {
                *why = "names a table \"" + n + "\"";
                return false;
            }
        }
        o->sessions = j.at("sessions").get<int64_t>();
        o->chunkSpins = j.at("chunkSpins").get<int64_t>();
        o->maxSpins = j.at("maxSpins").get<int64_t>();
        o->http = j.at("transport").get<std::string>() == "http";
    } catch (const std::exception& e) {
        *why = std::string("its settings do not read: ") + e.what();
        return false;
    }
    // Checks again what the command line parsers would have refused, since a sheet can be edited
    // by hand. Without spins and without ci no table would have a length.
    if (o->tables.empty() || o->chunkSpins < 1 || o->maxSpins < 1 || o->sessions < 0 || o->spins < 0 ||
        o->ci < 0 || (o->spins == 0 && o->ci == 0)) {
        *why = "its settings make no run";
        return false;
    }
    return true;
}

// Returns an empty string when the options are ready to run, otherwise the reason for refusing
// them. It has to follow parsing, as it asks `cli` which options were really given.
std::string ParRunner::Finish(Options* o, const CommandLine& cli) {
    if (o->bundle.empty() || o->out.empty()) {
        return "--par needs --bundle FILE and --out DIR (try --par --help)";
    }
    if (!o->from.empty()) {
        // An option that changes the figures would contradict the sheet, so it is refused instead
        // of being silently overwritten. --jobs and --mpi remain free to choose.
        for (const char* own :
             {"spins", "ci", "seed", "tables", "sessions", "chunk-spins", "max-spins", "transport"}) {
            if (cli.Given(own)) {
                return std::string("--par-from takes its settings from the sheet: --") + own +
                       " goes without it";
            }
        }
        std::ifstream in(o->from, std::ios::binary);
        if (!in) {
            return "cannot read " + o->from;
        }
        std::string why;
        try {
            const nlohmann::json sheet = nlohmann::json::parse(in);
            if (!ReadSettings(sheet.at("settings"), o, &why)) {
                return o->from + " cannot be played again: " + why;
            }
            const std::string hash = sheet.at("bundle").at("sha256").get<std::string>();
            std::ifstream bundle(o->bundle, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(bundle), std::istreambuf_iterator<char>()};
            // The iterators read the file's buffer directly and leave the stream's state alone, so
            // what this catches is a bundle that did not open.
            if (!bundle.good() && !bundle.eof()) {
                return "cannot read " + o->bundle;
            }
            const std::string have = Sha256::Hex(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
            // With another bundle the same settings and seeds would give other figures, so the
            // replay could not reproduce the sheet.
            if (have != hash) {
                return o->bundle + " is not the bundle " + o->from + " was played from (SHA-256 " + have +
                       ", the sheet's " + hash + ")";
            }
        } catch (const std::exception& e) {
            return o->from + " is not a PAR sheet: " + e.what();
        }
        // 0 means --jobs was not given. hardware_concurrency may itself return 0 when the count is
        // unknown, and a run with no jobs would start no worker.
        if (o->jobs == 0) {
            o->jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        }
        return "";
    }
    if (!cli.Given("tables")) {
        o->tables = {Table::New, Table::Buyer, Table::Later};
    }
    // With ci alone, spins stays 0, and MakePlans takes that as a sign to play the new players'
    // table to the target as well.
    if (o->spins == 0 && o->ci == 0) {
        o->spins = 10'000'000;
    }
    if (o->jobs == 0) {
        o->jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    return "";
}

int ParRunner::Main(int argc, char** argv) {
    Options options;
    CommandLine cli = Describe(&options);
    if (const std::optional<int> exit = cli.ParseOrExit(argc, argv)) {
        return *exit;
    }
    if (const std::string bad = Finish(&options, cli); !bad.empty()) {
        return cli.Refuse(bad);
    }
    std::error_code ec;
    // Workers must be this very program. argv[0] may be a bare name that the shell found through
    // PATH, which posix_spawn would not find, so it is just the fallback.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string program = ec ? std::string(argv[0]) : self.string();
    return options.mpi ? RunMpi(options, program) : Run(options, program);
}

int ParRunner::TableMain(int argc, char** argv) {
    bool table = false;
    bool page = false;
    CommandLine cli("ninelines-sim",
                    "usage: ninelines-sim --par-table SHEET.json...\n"
                    "       ninelines-sim --par-page SHEET.json",
                    "--par-table prints the sheets' summary as a Markdown table; --par-page prints a\n"
                    "sheet's page (par.html) again.");
    cli.Flag("par-table", "the summary of the sheets as one Markdown table", &table);
    cli.Flag("par-page", "the page of one sheet", &page);
    cli.TakeOperands();
    if (const std::optional<int> exit = cli.ParseOrExit(argc, argv)) {
        return *exit;
    }
    // Equal means neither or both were given; exactly one is needed.
    if (table == page) {
        return cli.Refuse("give --par-table or --par-page (try --help)");
    }
    std::vector<nlohmann::ordered_json> sheets;
    for (const std::string& arg : cli.Operands()) {
        std::ifstream in(arg, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "ninelines-sim: cannot read %s\n", arg.c_str());
            return kBadArguments;
        }
        try {
            sheets.push_back(nlohmann::ordered_json::parse(in));
            // Looks up the key for its exception: valid JSON without "tables" is turned away here
            // with the file's name and not later while printing.
            sheets.back().at("tables");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ninelines-sim: %s is not a PAR sheet: %s\n", arg.c_str(), e.what());
            return kBadArguments;
        }
    }
    if (sheets.empty() || (page && sheets.size() != 1)) {
        return cli.Refuse(page ? "--par-page needs one par.json"
                               : "--par-table needs the par.json files to sum up");
    }
    // Both calls return temporaries that live to the end of this statement, so the pointer stays
    // valid while fputs reads it.
    std::fputs(page ? ParReport::Html(sheets[0]).c_str() : ParReport::MarkdownTable(sheets).c_str(), stdout);
    // Output is buffered, so a write error such as a full disk may not appear before the flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Keeps up to options.jobs workers running, merges what they deliver and writes the sheet. The
// first failure is kept in `failure`, and every way out of the loop passes the same cleanup.
int ParRunner::Run(const Options& options, const std::string& program) {
    std::error_code ec;
    if (!fs::is_regular_file(options.bundle, ec)) {
        std::fprintf(stderr, "ninelines-sim: cannot read %s: not a file\n", options.bundle.c_str());
        return kBadArguments;
    }
    const fs::path bundle = fs::absolute(options.bundle, ec);
    const fs::path work = fs::path(options.out) / ".par-work";
    fs::create_directories(work, ec);
    if (ec) {
        std::fprintf(stderr, "ninelines-sim: cannot create %s: %s\n", work.c_str(), ec.message().c_str());
        return 1;
    }

    std::vector<Plan> plans = MakePlans(options);

    std::vector<Worker> running;
    const SteadyClock::time_point start = SteadyClock::now();
    const bool tty = isatty(2) != 0;
    SteadyClock::time_point lastProgress = start;
    std::string failure;

    const auto launch = [&](size_t index) {
        Plan& p = plans[index];
        // Taken before the start is tried, so each chunk number is handed out once.
        const int64_t chunk = p.nextLaunch++;
        Worker w;
        w.plan = index;
        w.chunk = chunk;
        const std::string stem = std::string(Name(p.table)) + "-" + std::to_string(chunk);
        w.stats = (work / (stem + ".json")).string();
        w.err = (work / (stem + ".err")).string();
        // After a failed start the main loop launches nothing more and waits for the workers that
        // are still running.
        failure = Spawn(ChunkArgs(options, program, bundle.string(), p, chunk, w.stats), w.err, &w.pid);
        if (!failure.empty()) {
            return;
        }
        w.start = SteadyClock::now();
        running.push_back(std::move(w));
    };

    // Only asks them to stop. The main loop still reaps them, and then drops their results because
    // their plan is finished.
    const auto stopWorkersOf = [&](size_t index) {
        for (Worker& w : running) {
            if (w.plan == index && w.pid > 0) {
                kill(w.pid, SIGTERM);
            }
        }
    };

    // Runs after a worker's result is merged, so the line stands still while none ends. A terminal
    // gets it at most every 250 ms, a log file every 10 seconds; `last` skips the wait.
    const auto progress = [&](bool last) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (!last && now - lastProgress < std::chrono::milliseconds(tty ? 250 : 10'000)) {
            return;
        }
        lastProgress = now;
        const double elapsed = std::chrono::duration<double>(now - start).count();
        double fraction = 1;
        std::string parts;
        for (const Plan& p : plans) {
            double f = 1;
            if (!p.finished) {
                if (p.byCi) {
                    const double half = p.merged.RtpHalfWidth() * 100;
                    // The half-width shrinks with the square root of the spins, so the share done
                    // is the squared ratio: at 1.0 with a target of 0.5, a quarter of the spins
                    // are played. Before there is a usable half-width it is 0.
                    f = std::isfinite(half) && half > 0 ? std::min(1.0, std::pow(options.ci / half, 2)) : 0;
                } else {
                    f = p.chunks > 0 ? static_cast<double>(p.nextMerge) / static_cast<double>(p.chunks) : 1;
                }
            }
            // The table that is least far along sets the bar, as the run ends with the slowest.
            fraction = std::min(fraction, f);
            char text[128];
            const double half = p.merged.RtpHalfWidth() * 100;
            std::snprintf(text, sizeof text, "  %s %.1fM %.2f%%", Name(p.table),
                          static_cast<double>(p.merged.Spins()) / 1e6, p.merged.Rtp() * 100);
            parts += text;
            if (p.table != Table::Session && std::isfinite(half)) {
                std::snprintf(text, sizeof text, "+-%.3f", half);
                parts += text;
            }
        }
        const int width = 24;
        const int filled = static_cast<int>(fraction * width);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(width, '.');
        // Assumes the pace so far continues: 60 seconds at a quarter done leave 60 * 0.75 / 0.25 =
        // 180. At 0 there is no pace yet, and Duration prints "?" for NAN.
        const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : NAN;
        // On a terminal "\r" draws over the previous line, and the trailing spaces cover what a
        // longer one left behind.
        std::fprintf(stderr, "%s[%s] %3.0f%%%s  %s, %s left%s", tty ? "\r" : "", bar.c_str(), fraction * 100,
                     parts.c_str(), Duration(elapsed).c_str(), last ? "0m00s" : Duration(left).c_str(),
                     tty && !last ? "   " : "\n");
        std::fflush(stderr);
    };

    // The flags stay zero, so without SA_RESTART a signal makes waitpid below return EINTR and
    // does not leave it waiting for a worker.
    struct sigaction stop {};
    stop.sa_handler = RequestStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    for (;;) {
        if (stopRequested) {
            failure = "stopped";
            break;
        }
        // Keep every worker busy, with the table that is furthest behind first.
        while (failure.empty() && static_cast<int>(running.size()) < options.jobs) {
            // Furthest behind means fewest chunks launched but not merged, and a tie goes to the
            // earlier plan. With three tables and four jobs the first launches are plans 0, 1, 2
            // and 0. `plans.size()` stands for none found.
            size_t best = plans.size();
            for (size_t i = 0; i < plans.size(); ++i) {
                if (plans[i].CanLaunch() &&
                    (best == plans.size() || plans[i].nextLaunch - plans[i].nextMerge <
                                                 plans[best].nextLaunch - plans[best].nextMerge)) {
                    best = i;
                }
            }
            if (best == plans.size()) {
                break;
            }
            launch(best);
        }
        // Nothing is running and nothing could be launched: either all tables are done or a start
        // has failed.
        if (running.empty()) {
            break;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) {
                continue;  // a stop request is seen at the top of the loop
            }
            failure = std::string("waiting for the workers failed: ") + std::strerror(errno);
            break;
        }
        auto it = std::find_if(running.begin(), running.end(), [&](const Worker& w) { return w.pid == pid; });
        if (it == running.end()) {
            continue;
        }
        // Moved out before the erase, which invalidates the iterator. Once off the list, the pid
        // is not signalled again; the system may have given it to another process.
        Worker w = std::move(*it);
        running.erase(it);
        Plan& p = plans[w.plan];
        if (p.finished) {
            continue;  // stopped, or no longer needed
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failure = "a worker of the " + std::string(Name(p.table)) + " table failed: " + ReadText(w.err);
            break;
        }
        // Counts chunks that are played and then dropped because ci ended the table, but not
        // workers that end after it is finished.
        p.jobSeconds += std::chrono::duration<double>(SteadyClock::now() - w.start).count();
        try {
            p.waiting.emplace(w.chunk, ParStats::FromJson(nlohmann::json::parse(ReadText(w.stats))));
        } catch (const std::exception& e) {
            failure = "cannot read " + w.stats + ": " + e.what();
            break;
        }
        fs::remove(w.stats, ec);
        fs::remove(w.err, ec);
        // Chunks join in their order; with ci the table ends at the first chunk whose merge is
        // known closely enough, whatever other chunks have already been played.
        while (!p.finished && p.waiting.count(p.nextMerge) != 0) {
            p.merged.Merge(p.waiting.at(p.nextMerge));
            p.waiting.erase(p.nextMerge);
            ++p.nextMerge;
            // RtpHalfWidth is a fraction and ci a percentage, hence the factor 100. A half-width
            // that is not a number fails the comparison, and the table plays on.
            if (p.byCi && p.nextMerge >= kMinChunksForCi && p.merged.RtpHalfWidth() * 100 <= options.ci) {
                p.finished = true;
            } else if (p.nextMerge == p.chunks) {
                p.finished = true;
            }
        }
        if (p.finished) {
            p.waiting.clear();
            stopWorkersOf(w.plan);
        }
        progress(false);
    }
    // After a normal end the list is empty. Otherwise each worker is waited for, so that none
    // still writes into the work folder while it is removed.
    for (Worker& w : running) {
        kill(w.pid, SIGTERM);
        waitpid(w.pid, nullptr, 0);
    }
    // `failure` already holds the text of the worker's error file, so the folder can go before the
    // message is printed.
    fs::remove_all(work, ec);
    if (!failure.empty()) {
        std::fprintf(stderr, "%sninelines-sim: %s\n", tty ? "\n" : "", failure.c_str());
        return 1;
    }
    progress(true);
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();

    return WriteSheet(options, plans, wall);
}

// Plays in rounds: each rank plays one chunk of every unfinished table, one after the other, rank
// 0 merges, and its decision goes back to all ranks. --jobs has no part in this; the number of
// ranks sets how much runs at once.
int ParRunner::RunMpi(const Options& options, const std::string& program) {
    ParMpi mpi;
    std::string error;
    if (!mpi.Start(&error)) {
        std::fprintf(stderr, "ninelines-sim: %s\n", error.c_str());
        return kBadArguments;
    }
    std::error_code ec;
    if (!fs::is_regular_file(options.bundle, ec)) {
        std::fprintf(stderr, "ninelines-sim: cannot read %s: not a file\n", options.bundle.c_str());
        return kBadArguments;
    }
    const fs::path bundle = fs::absolute(options.bundle, ec);
    // Each rank its own folder: ranks on other hosts share nothing but MPI's messages.
    const fs::path work = fs::path(options.out) / (".par-work-rank-" + std::to_string(mpi.Rank()));
    fs::create_directories(work, ec);
    std::vector<Plan> plans = MakePlans(options);
    const SteadyClock::time_point start = SteadyClock::now();
    const int64_t ranks = mpi.Size();
    std::string failure;
    for (int64_t round = 0;; ++round) {
        // This rank's chunks of the round, one of each table still playing, as
        // [[plan, chunk, seconds, stats or null, error]...].
        Json mine = Json::array();
        for (size_t i = 0; i < plans.size(); ++i) {
            const Plan& p = plans[i];
            // With 4 ranks, round 2 covers chunks 8 to 11 and rank 1 plays 9. A round is thus an
            // unbroken run of chunk numbers, and rank 0 can merge all of it at once.
            const int64_t chunk = round * ranks + mpi.Rank();
            if (p.finished || chunk >= p.chunks) {
                continue;
            }
            const std::string stem = std::string(Name(p.table)) + "-" + std::to_string(chunk);
            const std::string stats = (work / (stem + ".json")).string();
            const std::string err = (work / (stem + ".err")).string();
            const SteadyClock::time_point began = SteadyClock::now();
            pid_t pid = 0;
            std::string why = Spawn(ChunkArgs(options, program, bundle.string(), p, chunk, stats), err, &pid);
            int status = 0;
            // A failure is not acted on here. It travels to rank 0 as text in the entry, so that
            // all ranks leave the loop together.
            if (why.empty() &&
                (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
                why = "a worker of the " + std::string(Name(p.table)) + " table failed: " + ReadText(err);
            }
            const double seconds = std::chrono::duration<double>(SteadyClock::now() - began).count();
            mine.push_back({i, chunk, seconds, why.empty() ? Json(ReadText(stats)) : Json(), why});
            fs::remove(stats, ec);
            fs::remove(err, ec);
        }
        // Every rank reaches this and the broadcast once per round, even with an empty list; a
        // rank that skipped one would leave the others waiting.
        const std::vector<std::string> all = mpi.Gather(mine.dump());
        // Rank 0 merges the round's chunks in chunk order; a table stops as Run stops it.
        std::vector<int> flags(plans.size() + 1, 0);
        // The other ranks do not merge, so their plans keep empty statistics and learn from the
        // flags alone which tables are finished.
        if (mpi.Rank() == 0) {
            try {
                for (const std::string& text : all) {
                    for (const Json& entry : Json::parse(text)) {
                        const size_t i = entry.at(0).get<size_t>();
                        if (!entry.at(4).get<std::string>().empty()) {
                            failure = entry.at(4).get<std::string>();
                            continue;
                        }
                        plans[i].jobSeconds += entry.at(2).get<double>();
                        plans[i].waiting.emplace(
                            entry.at(1).get<int64_t>(),
                            ParStats::FromJson(Json::parse(entry.at(3).get<std::string>())));
                    }
                }
            } catch (const std::exception& e) {
                failure = std::string("a rank's chunks do not read: ") + e.what();
            }
            for (Plan& p : plans) {
                while (!p.finished && p.waiting.count(p.nextMerge) != 0) {
                    p.merged.Merge(p.waiting.at(p.nextMerge));
                    p.waiting.erase(p.nextMerge);
                    ++p.nextMerge;
                    // The same test as in Run, in the same chunk order. Chunks of this round
                    // beyond the stopping point are dropped, so the merged figures match those of
                    // a run without MPI.
                    if ((p.byCi && p.nextMerge >= kMinChunksForCi &&
                         p.merged.RtpHalfWidth() * 100 <= options.ci) ||
                        p.nextMerge == p.chunks) {
                        p.finished = true;
                        p.waiting.clear();
                    }
                }
            }
            for (size_t i = 0; i < plans.size(); ++i) {
                flags[i] = plans[i].finished ? 1 : 0;
            }
            // One slot more than there are plans: the last one tells every rank that the run has
            // failed.
            flags.back() = failure.empty() ? 0 : 1;
        }
        mpi.Broadcast(&flags);
        bool done = true;
        for (size_t i = 0; i < plans.size(); ++i) {
            plans[i].finished = flags[i] != 0;
            done = done && plans[i].finished;
        }
        if (flags.back() != 0 || done) {
            break;
        }
    }
    fs::remove_all(work, ec);
    // Past the loop there is work for rank 0 alone; the others report success even after a
    // failure, which rank 0 prints and returns.
    if (mpi.Rank() != 0) {
        return 0;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "ninelines-sim: %s\n", failure.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    return WriteSheet(options, plans, wall);
}

namespace {

// Copies the merged plans into a report and writes it; returns 0, or 1 with the reason on standard
// error. The session plan goes to its own field because it feeds the curve and is not one of the
// outcome tables.
int WriteSheet(const ParRunner::Options& options, const std::vector<Plan>& plans, double wall) {
    using Table = ParRunner::Table;
    ParReport report;
    // Just the file name, so the folder the bundle was played from leaves no trace in this field.
    report.game = fs::path(options.bundle).filename().string();
    report.settings = ParRunner::SettingsJson(options);
    {
        const std::string bytes = ReadText(options.bundle);
        // Hashed from the file's bytes as Finish does it, since --par-from compares the two texts.
        report.bundleSha256 = Sha256::Hex(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    report.seed = options.seed;
    report.ci = options.ci;
    report.spins = options.spins;
    report.jobs = options.jobs;
    report.wallSeconds = wall;
    for (const Plan& p : plans) {
        if (p.table == Table::Session) {
            report.session = p.merged;
            report.hasSession = true;
        } else {
            report.tables.push_back({ParRunner::Name(p.table), p.merged, p.jobSeconds});
        }
    }
    std::string error;
    if (!report.Write(options.out, &error)) {
        std::fprintf(stderr, "ninelines-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace nl
