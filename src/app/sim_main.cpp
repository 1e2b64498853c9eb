// ninelines-sim: plays spins of one game bundle through the real slot machine, headless on the
// virtual clock in fast-forward with auto-play on, and reports the game's mathematics (return to
// player, hit rate, feature rates) and, on request, one line of JSON per evaluated spin.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/sim/ParRunner.h"
#include "app/sim/ParStats.h"
#include "app/sim/SimulatedGame.h"
#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "content/PayTableLoader.h"
#include "engine/SlotMachine.h"
#include "engine/SpinRecord.h"
#include "model/BalanceStore.h"
#include "model/PayData.h"
#include "online/GameServerJackpot.h"
#include "platform/assets/ContentBundle.h"
#include "platform/audio/Audio.h"
#include "platform/base/CommandLine.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "scenes/GameScene.h"
#include "server/EmbeddedServer.h"
#include "server/GameService.h"

namespace fs = std::filesystem;

namespace {

// Parses the command line into one Options value, checks the bundle, then drives a SimulatedGame
// through either fresh auto-play spins or recorded ones. Evaluated spins come back through the
// player's onEvaluated callback: in a fresh run it feeds the totals, the PAR sums and the spin
// log, in a replay it captures the one record being waited for. Those callbacks refer to local
// variables, so they are cleared before the locals go. The random stream is seeded before the
// player starts, and the summary is printed only after the player has been taken down. Messages go
// to the standard error stream, records and the summary to standard output.
constexpr int kBadArguments = 2;

// Filled by the handlers that Describe() registers and then only read by Run(). The usage text
// repeats several of these defaults by hand, so a default changed here has to be changed there
// too.
struct Options {
    std::string bundle;
    // Counts only while sessionSpins is 0; with sessions, sessions and sessionSpins decide how
    // long the run is.
    int64_t spins = 10000;
    uint64_t seed = 1;
    nl::Coins balance = nl::Coins::Whole(1'000'000'000'000'000);
    // Left unset, nothing is written to the store at the start and its own 0 stands; the same goes
    // for level.
    std::optional<int> totalSpin;
    int lines = 9;
    int betIndex = 0;
    std::optional<int> level;
    // Empty means no log is written.
    std::string log;
    // Empty means a normal run; "-" means standard input. When set, the recorded spins are played
    // instead of new ones and no summary is printed.
    std::string replay;
    // The --transport handler sets at most one of this and service; SimulatedGame::Start() would
    // look at http first.
    bool http = false;     // the jackpot exchange as form posts to a local server
    bool service = false;  // the jackpot exchange through the game service in this process
    // Not in the usage: how a PAR sheet's worker plays one chunk. New players one after another
    // (sessions of at least sessionSpins spins each; 0: one player for --spins), the sheet's
    // sums written to parStats, and the chunk's number.
    int64_t sessions = 1;
    int64_t sessionSpins = 0;
    // Run() hands the sheet sessionSpins as the curve's length when this is set, and 0 otherwise;
    // without parStats it has no effect.
    bool curve = false;  // the sheet records each session's curve
    std::string parStats;
    int64_t chunk = 0;
    // Not in the usage: the game server's pool holds this much when play begins (none: the seed).
    std::optional<nl::Coins> poolStart;
    bool rssReport = false;  // not in the usage: resident size at 20,000 and 200,000 spins, on stderr
    bool watched = false;    // not in the usage: plays as if somebody watched (the same spins, slower)
};

// Accepts the text only if strtoll consumes it to the end and the value lies in low..high, both
// included. With 1 to 9, "9" passes while "10", "9x" and "" are refused. On refusal *out keeps its
// old value.
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but never clears it, so a value left over from an earlier
    // call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // A number too long for 64 bits shows in errno, text without digits leaves end at the start,
    // and trailing characters leave end before the terminator.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

// An integer option from low to high stored by `set`.
nl::CommandLine::Apply Integer(int64_t low, int64_t high, std::string says,
                               std::function<void(int64_t)> set) {
    // Captures by copy: the handler runs during parsing, long after the bounds, the message and
    // the setter passed to Integer() have gone.
    return [=](const std::string& value, std::string* why) {
        int64_t n = 0;
        // The setter runs only for a value within the bounds, which is what makes the narrowing
        // casts to int in Describe() lossless.
        if (!ParseInteger(value, low, high, &n)) {
            *why = says + ", not \"" + value + "\"";
            return false;
        }
        set(n);
        return true;
    };
}

// The handlers keep the pointer o, so the Options must outlive the returned command line. A
// handler returns true to accept a value; to refuse one it fills *why and returns false, leaving
// its option as it was.
nl::CommandLine Describe(Options* o) {
    nl::CommandLine cli(
        "ninelines-sim", "usage: ninelines-sim --bundle FILE [options]",
        "ninelines-sim --par ... writes a game's PAR sheet (see ninelines-sim --par --help);\n"
        "ninelines-sim --par-table SHEET.json... prints the sheets' summary as a Markdown table;\n"
        "ninelines-sim --par-page SHEET.json prints a sheet's page again.\n"
        "\n"
        "Prints one JSON object: spins, paidSpins, freeSpins, totalBet, totalWin, rtp, hitRate,\n"
        "freeSpinAwards, bonusTriggers, bonusWin, jackpots, finalBalance, spinsPerSecond. The pick bonus\n"
        "is played as a player would (a chest every half second, then the collect); what it pays is\n"
        "the bonusWin of the spin that opened it, and part of totalWin.\n"
        "Exit status: 0 done, 1 the run failed, 2 a bad command line or an unreadable bundle.\n");
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The upper bound for options that end up in an int, although they are parsed as 64-bit
    // numbers.
    constexpr int64_t kIntMax = std::numeric_limits<int>::max();
    // A missing bundle is not noticed here but in main(), after parsing.
    cli.Text("bundle", "FILE", "the game bundle (a zip archive holding the game's DATA.txt)", &o->bundle);
    cli.Add({"spins", "N", "spins to play (default 10000)",
             Integer(1, kMax, "needs a whole number of at least 1", [o](int64_t n) { o->spins = n; })});
    // Any 64-bit value; a negative one stands for its two's complement.
    cli.Add({"seed", "S", "seed of every random draw (default 1)",
             Integer(std::numeric_limits<int64_t>::min(), kMax, "needs a whole number",
                     [o](int64_t n) { o->seed = static_cast<uint64_t>(n); })});
    // Goes through BalanceStore::Parse rather than Integer(), since the amount is held as Coins
    // and not as a 64-bit integer.
    cli.Add({"balance", "COINS", "starting balance (default 1000000000000000, enough not to run out)",
             [o](const std::string& value, std::string* why) {
                 const std::optional<nl::Coins> v = nl::BalanceStore::Parse(value);
                 if (!v) {
                     *why = "needs a number of coins of at least 0, not \"" + value + "\"";
                     return false;
                 }
                 o->balance = *v;
                 return true;
             }});
    cli.Add({"total-spin", "K", "spins played before: -1 a coin buyer, 0 a new player (default 0)",
             Integer(-1, kIntMax, "needs -1 (a coin buyer) or a count of spins",
                     [o](int64_t n) { o->totalSpin = static_cast<int>(n); })});
    cli.Add({"lines", "L", "paylines played, 1 to 9 (default 9)",
             Integer(1, nl::PayData::kPaylines, "needs 1 to 9",
                     [o](int64_t n) { o->lines = static_cast<int>(n); })});
    cli.Add({"bet-index", "I", "bet level, 0 to 7 (default 0)",
             Integer(0, nl::PayData::kBetLevels - 1, "needs 0 to 7",
                     [o](int64_t n) { o->betIndex = static_cast<int>(n); })});
    // The bound stops one short of the largest int, so level + 1 still fits.
    cli.Add({"level", "V", "the player's level (default 1)",
             Integer(1, kIntMax - 1, "needs a level of at least 1",
                     [o](int64_t n) { o->level = static_cast<int>(n); })});
    cli.Text("log", "FILE", "one JSON line per evaluated spin", &o->log);
    cli.Text("replay", "FILE",
             "plays again, from its seed and starting state, every spin of FILE (lines of\n"
             "--log, recall entries, or recall lists as JSON arrays; - reads the\n"
             "standard input) and prints each spin's record as the log writes it",
             &o->replay);
    // Both flags are written each time, so when the option is repeated the last one wins: http
    // followed by inprocess leaves both false.
    cli.Add({"transport", "T",
             "how the jackpot exchange reaches the game server: inprocess (its pools kept\n"
             "in this process's memory by the server's rules, the default), service (its\n"
             "service and store called in this process) or http (posts to a local server)",
             [o](const std::string& value, std::string* why) {
                 if (value != "inprocess" && value != "service" && value != "http") {
                     *why = "needs inprocess, service or http, not \"" + value + "\"";
                     return false;
                 }
                 o->http = value == "http";
                 o->service = value == "service";
                 return true;
             }});
    // How a PAR sheet's worker plays its chunk, and a measurement: not in the usage.
    cli.Add({"sessions", "N", "",
             Integer(1, kIntMax, "needs a whole number", [o](int64_t n) { o->sessions = n; }), false, true});
    cli.Add({"session-spins", "N", "",
             Integer(1, kIntMax, "needs a whole number", [o](int64_t n) { o->sessionSpins = n; }), false,
             true});
    // Chunks may be numbered from 0, unlike the two counts above, which start at 1.
    cli.Add({"chunk", "N", "", Integer(0, kIntMax, "needs a whole number", [o](int64_t n) { o->chunk = n; }),
             false, true});
    // An empty name is refused because Run() reads an empty parStats as "no sheet wanted".
    cli.Add({"par-stats", "FILE", "",
             [o](const std::string& value, std::string* why) {
                 if (value.empty()) {
                     *why = "needs a file name";
                     return false;
                 }
                 o->parStats = value;
                 return true;
             },
             false, true});
    cli.Add({"pool-start", "COINS", "",
             [o](const std::string& value, std::string* why) {
                 const std::optional<nl::Coins> v = nl::BalanceStore::Parse(value);
                 if (!v) {
                     *why = "needs a number of coins of at least 0, not \"" + value + "\"";
                     return false;
                 }
                 o->poolStart = *v;
                 return true;
             },
             false, true});
    // The assignment's own value, true, is also the handler's answer that the switch was accepted;
    // the two switches below work the same way.
    cli.Add(
        {"curve", "", "", [o](const std::string&, std::string*) { return o->curve = true; }, false, true});
    cli.Add({"watched", "", "", [o](const std::string&, std::string*) { return o->watched = true; }, false,
             true});
    cli.Add({"rss-report", "", "", [o](const std::string&, std::string*) { return o->rssReport = true; },
             false, true});
    return cli;
}

// Returns the whole file as bytes, or nothing with the reason in *error. An empty file is not an
// error here: it gives an empty vector, which is left to ContentBundle::Open() to judge.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on Linux and fail only on reading, so the kind
    // of file is checked first. The error_code overload keeps a missing path from throwing.
    if (!fs::is_regular_file(path, ec)) {
        *error = "cannot read " + path + ": not a file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal and does not set bad(); a read error does, and would
    // otherwise pass for a shorter file.
    if (in.bad()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

// The game's pool on the server: the bundle's file name, kept to the letters, digits, "_" and
// "-" the server accepts in a name.
std::string PoolName(const std::string& bundlePath) {
    // For example "games/Lucky 7.v2.zip" has the stem "Lucky 7.v2", which becomes "Lucky-7-v2":
    // only the last extension is dropped.
    std::string name;
    for (char c : fs::path(bundlePath).stem().string()) {
        // Compares against ASCII ranges byte by byte, so the result does not depend on the locale;
        // a letter encoded as two UTF-8 bytes becomes two dashes.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-';
        name += plain ? c : '-';
    }
    // By now every character is a single ASCII byte, so the cut cannot split one. Bundles whose
    // names agree in the first 64 characters get the same pool name.
    name = name.substr(0, 64);
    return name.empty() ? "game" : name;
}

// Resident set size in kB from /proc/self/status; 0 when it cannot be read.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 tests only the start of the line, a prefix check that does not
        // search the rest.
        if (line.rfind("VmRSS:", 0) == 0) {
            // Skips the 6 characters of "VmRSS:"; strtol then passes over the blanks and stops at
            // the unit, so "VmRSS:   5120 kB" gives 5120.
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// The sums over every evaluated spin.
struct Totals {
    // Always paidSpins plus freeSpins. It also serves as the number of the spin in the log, which
    // therefore starts at 1.
    int64_t spins = 0;
    int64_t paidSpins = 0;
    int64_t freeSpins = 0;
    nl::Coins totalBet;
    nl::Coins totalWin;
    int64_t hits = 0;
    int64_t freeSpinAwards = 0;
    int64_t bonusTriggers = 0;
    nl::Coins bonusWin;
    int64_t jackpots = 0;

    // Called once per evaluated spin; bonusIndex is the machine's index of the bonus symbol,
    // needed to count its cells.
    void Add(const nl::SpinRecord& r, int bonusIndex) {
        ++spins;
        // The conditional picks one of the two counters itself, not a copy, so the increment lands
        // in the member.
        ++(r.free ? freeSpins : paidSpins);
        totalBet += r.Charged();
        const nl::Coins win = r.TotalWin();
        totalWin += win;
        // A hit is any spin that paid something, free spins included, even when the win is smaller
        // than the bet.
        if (win > nl::Coins()) {
            ++hits;
        }
        // Turns spins awarded into awards: if one award were 10 spins, a record with 20 would
        // count as 2.
        freeSpinAwards += r.freeSpinsAwarded / nl::PayData::totalFreeSpins;
        // The same threshold of 3 cells at which SimulatedGame::Evaluated() holds a spin for its
        // pick bonus; the two have to stay in step.
        if (r.Cells(bonusIndex) >= 3) {
            ++bonusTriggers;
        }
        bonusWin += r.bonusWin;
        if (r.jackpot) {
            ++jackpots;
        }
    }
};

// Writes the spin log through a large buffer; a failed write is remembered and reported once.
class SpinLog {
public:
    bool Open(const std::string& path, std::string* error) {
        // Mode "w" empties an existing file, so a log holds one run only.
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            *error = "cannot write the log " + path;
            return false;
        }
        // A 1 MiB buffer (1 << 20 bytes). It has to be set before anything else is done with the
        // stream.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return true;
    }
    bool IsOpen() const { return file_ != nullptr; }
    // Needs an open log: the caller checks IsOpen() first. Nothing is returned, since a failure
    // here is kept for Close() to report.
    void Write(const nl::SpinRecord& r, int64_t spin) {
        // The wall time is no part of a spin's outcome: logs of the same seed stay the same.
        nl::SpinRecord logged = r;
        // Done on a copy, because the caller's record is const and shared with the other sums.
        logged.time = 0;
        const std::string line = logged.JsonLine(spin);
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
            std::fputc('\n', file_) == EOF) {
            failed_ = true;
        }
    }
    // False when anything could not be written.
    bool Close() {
        if (!file_) {
            return true;
        }
        // Must be read before fclose(), after which the stream may no longer be touched.
        const bool ok = !failed_ && std::ferror(file_) == 0;
        // fclose() writes out what is still buffered, so a full disk may show only here; its
        // result counts as much as the earlier writes.
        const bool closed = std::fclose(file_) == 0;
        // Makes a second Close(), such as the destructor's after Run() has closed the log, do
        // nothing and return true.
        file_ = nullptr;
        return ok && closed;
    }
    // Covers the paths on which Run() returns early; the result is dropped there.
    ~SpinLog() { Close(); }

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// Hands the status back so that a caller can report and return in one statement.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "ninelines-sim: %s\n", message.c_str());
    return status;
}

// The jackpot when spins are played again: a claim pays what the record says it paid, a
// contribution is answered with an empty pool.
class RecordedJackpot : public nl::JackpotService {
public:
    // Set by ReplayAll() before each spin is resumed; a value left from the previous entry would
    // pay the wrong claim.
    nl::Coins claimPays;
    // The answer is complete as soon as it is returned, so no request is ever in flight during a
    // replay.
    AnswerPtr Send(const Exchange& exchange) override {
        return std::make_shared<Fixed>(exchange.claim ? claimPays : nl::Coins());
    }

private:
    class Fixed : public Answer {
    public:
        explicit Fixed(nl::Coins pool) : pool_(pool) {}
        bool IsDone() const override { return true; }
        nl::Coins Pool() const override { return pool_; }

    private:
        nl::Coins pool_;
    };
};

// Plays every recorded spin of `path` again through the machine and prints its record; 0 when
// every entry could be played, 2 when one could not be read, 1 when one did not finish.
int ReplayAll(nl::SimulatedGame& player, RecordedJackpot& pool, const std::string& path) {
    // Needs a player started with `pool` as its jackpot and playBonus off. With playBonus on, a
    // spin that opened a bonus would be held instead of told about, and the wait below would run
    // out.
    nl::Engine& engine = player.GetEngine();
    nl::SlotMachine& machine = player.Machine();
    std::ifstream file;
    if (path != "-") {
        file.open(path);
        if (!file) {
            return Fail(kBadArguments, "cannot read " + path);
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    int status = 0;
    std::string line;
    int64_t lineNumber = 0;
    std::optional<nl::SpinRecord> played;
    // The callback only stores the record; the loop below watches for it to know that the spin is
    // through.
    player.onEvaluated = [&](const nl::SpinRecord& r) { played = r; };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        // With exceptions turned off, a malformed line gives a discarded value instead of
        // throwing. That is no array, so it goes on as a single entry for FromJson() to judge.
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        std::vector<nlohmann::json> entries;
        if (parsed.is_array()) {
            // A recall list on one line becomes its entries, played in their order; an empty list
            // plays nothing and is no error.
            entries.assign(parsed.begin(), parsed.end());
        } else {
            entries.push_back(parsed);
        }
        for (const nlohmann::json& entry : entries) {
            const std::optional<nl::SpinRecord> recorded = nl::SpinRecord::FromJson(entry);
            if (!recorded) {
                // The remaining entries are still played. Each failure overwrites the status, so
                // the last one decides what is returned.
                status = Fail(kBadArguments, path + ":" + std::to_string(lineNumber) + ": not a spin record");
                continue;
            }
            // The number is only carried over to the printed record; an entry without an integer
            // "spin" is played all the same.
            std::optional<int64_t> spin;
            if (auto it = entry.find("spin"); it != entry.end() && it->is_number_integer()) {
                spin = it->get<int64_t>();
            }
            pool.claimPays = recorded->jackpotWin;
            played.reset();
            machine.StopPlay();
            // The purse starts as it stood once the bet was taken: a record with 1000 before the
            // spin and 90 charged begins at 910. This has to precede ResumeSpin(), which plays on
            // from that balance.
            machine.Purse().Adopt(recorded->balanceBefore - recorded->Charged());
            machine.ResumeSpin(*recorded);
            // Measured on the engine's virtual clock, so this is 600 seconds of game time and not
            // of waiting.
            const double until = engine.Now() + 600;
            while (!played && engine.Now() < until) {
                engine.Frame();
            }
            if (!played) {
                status = Fail(1, path + ":" + std::to_string(lineNumber) + ": the spin did not finish");
                continue;
            }
            // A pick bonus the spin opened is an outcome of its own, drawn and committed apart
            // from the spin's stream: like the jackpot pool, the replay takes it from the record.
            if (!recorded->bonusWin.IsZero()) {
                // The balance has to move with the win: a bonus of 500 on a replayed balance of
                // 1200 prints as 1700, in line with a log that was told about the spin after its
                // bonus had paid.
                played->bonusWin = recorded->bonusWin;
                played->balanceAfter += recorded->bonusWin;
            }
            std::printf("%s\n", played->ToJson(spin).c_str());
        }
    }
    // The callback refers to the local `played`, while the player lives on in the caller.
    player.onEvaluated = nullptr;
    // Output is buffered, so a failed write may show only at the flush; it then replaces whatever
    // status the entries gave.
    return std::fflush(stdout) == 0 ? status : 1;
}

// The checks that need no running game come first and end with status 2. Then the player runs in a
// block of its own, and the results are written once it is gone.
int Run(const Options& options) {
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = ReadFile(options.bundle, &error);
    if (!bytes) {
        return Fail(kBadArguments, error);
    }
    nl::ContentBundlePtr bundle = nl::ContentBundle::Open(std::move(*bytes), &error);
    if (!bundle) {
        return Fail(kBadArguments, "cannot open the bundle " + options.bundle + ": " + error);
    }
    // The game must be playable before anything is set up for it.
    const nl::PayTableLoader::Result game = nl::PayTableLoader::Load(*bundle);
    // An empty pay table gives false here as well, so it is refused like one holding only special
    // symbols.
    const bool paying =
        std::any_of(game.settingPays.begin(), game.settingPays.end(),
                    [](const nl::SettingPay& p) { return p.tyleStyle == nl::SymbolKind::Normal; });
    if (!game.error.empty() || !paying) {
        return Fail(kBadArguments, "the bundle " + options.bundle + " holds no playable game (" +
                                       (game.error.empty() ? "no ordinary symbol" : game.error) + ")");
    }
    // Opened before the player exists, so a bad path costs no setup, and declared outside the
    // player's block, so it outlives the callback that writes to it.
    SpinLog log;
    if (!options.log.empty() && !log.Open(options.log, &error)) {
        return Fail(kBadArguments, error);
    }

    nl::SimulatedGame::Settings settings;
    settings.balance = options.balance;
    settings.totalSpin = options.totalSpin;
    settings.level = options.level;
    settings.lines = options.lines;
    settings.betIndex = options.betIndex;
    settings.http = options.http;
    settings.service = options.service;
    settings.watched = options.watched;
    settings.poolName = PoolName(options.bundle);
    settings.poolStart = options.poolStart;
    // Spins played again take their jackpot from the record, and the pick bonus they opened
    // from it too: both are outcomes of their own, not drawn from the spin's stream.
    auto recordedPool = std::make_shared<RecordedJackpot>();
    // Both settings belong together: the recorded pool supplies the claims, and ReplayAll() adds
    // the bonus win itself.
    if (!options.replay.empty()) {
        settings.jackpot = recordedPool;
        settings.playBonus = false;
    }

    // Comes before Start(), so that any draw made while the scene loads is covered by the seed
    // too.
    nl::Random::Seed(options.seed);
    Totals totals;
    nl::ParStats par;
    nl::Coins finalBalance;
    double loopSeconds = 0;
    nl::SimulatedGame::Stop stop = nl::SimulatedGame::Stop::Done;
    std::string unplayable;
    int replayStatus = 0;
    {
        // Leaving this block runs the player's destructor, which stops the local server and
        // removes the temporary folder before anything below reports.
        nl::SimulatedGame player;
        bool badBundle = false;
        if (!player.Start(bundle, settings, &error, &badBundle)) {
            if (!badBundle) {
                return Fail(1, error);
            }
            // Start() always gives a reason along with this flag, so a non-empty string doubles as
            // the mark of an unplayable bundle. The message waits until the player has been taken
            // down.
            unplayable = error;
        }
        if (unplayable.empty() && !options.replay.empty()) {
            replayStatus = ReplayAll(player, *recordedPool, options.replay);
        } else if (unplayable.empty()) {
            nl::SlotMachine* machine = &player.Machine();
            const int bonusIndex = machine->bonusIndex;
            if (!options.parStats.empty()) {
                std::vector<std::string> names;
                std::vector<std::array<int, 5>> pays;
                for (int i = 0; i < machine->Symbols().Count(); ++i) {
                    const nl::PayTable* table = nl::PayTable::Instance;
                    // Falls back to the symbol's index as its name when the pay table has no entry
                    // at that position, so names and pays keep the same length.
                    names.push_back(table && static_cast<size_t>(i) < table->settingPays.size()
                                        ? table->settingPays[static_cast<size_t>(i)].Name
                                        : std::to_string(i));
                    // Counts 1 to 5 go to positions 0 to 4, so the pay for 3 is found at index 2.
                    pays.push_back({machine->Symbols().Pay(i, 1), machine->Symbols().Pay(i, 2),
                                    machine->Symbols().Pay(i, 3), machine->Symbols().Pay(i, 4),
                                    machine->Symbols().Pay(i, 5)});
                }
                // The same expression as in SimulatedGame::Start(), so the sheet is told the seed
                // the pool really starts from when no --pool-start is given.
                const nl::Coins seed =
                    nl::Coins::FromDouble(nl::GameService::Settings().poolSeed).value_or(nl::Coins());
                par.Begin(std::move(names), std::move(pays), bonusIndex, options.chunk,
                          options.curve ? static_cast<int>(options.sessionSpins) : 0, seed,
                          options.poolStart.value_or(seed));
            }
            int64_t sessionSpins = 0;
            int freeSpinsLeft = 0;
            // Totals come first, because the log and the memory report below use totals.spins as
            // this spin's number.
            player.onEvaluated = [&](const nl::SpinRecord& r) {
                totals.Add(r, bonusIndex);
                ++sessionSpins;
                freeSpinsLeft = r.freeSpinsLeft;
                if (!options.parStats.empty()) {
                    par.Add(r);
                }
                if (log.IsOpen()) {
                    log.Write(r, totals.spins);
                }
                // Testing for equality is enough, since Add() raises the count by exactly one per
                // call.
                if (options.rssReport && (totals.spins == 20'000 || totals.spins == 200'000)) {
                    std::fprintf(stderr, "ninelines-sim: resident size after %lld spins: %ld kB\n",
                                 static_cast<long long>(totals.spins), ResidentKb());
                }
            };

            const auto start = std::chrono::steady_clock::now();
            if (options.sessionSpins == 0) {
                // Compares with >= because one evaluation can report two spins, a held one and the
                // new one, before the condition is looked at again.
                stop = player.Play([&] { return totals.spins >= options.spins; });
            } else {
                // New players one after another, each for its spins and the rest of a free-spin
                // series it is in; the pool is shared by all of them.
                for (int64_t s = 0; s < options.sessions && stop == nl::SimulatedGame::Stop::Done; ++s) {
                    // The first player is the one Start() has already set up.
                    if (s > 0) {
                        stop = player.NewPlayer();
                        if (stop != nl::SimulatedGame::Stop::Done) {
                            break;
                        }
                    }
                    // Comes after NewPlayer(), so the session opens with the restored balance.
                    // Spins that still finish while the old player settles are thus added before
                    // this session begins.
                    par.BeginSession(machine->Money().ToDouble());
                    // Settling the previous player can still report spins through the callback, so
                    // the count is cleared only now.
                    sessionSpins = 0;
                    // With 100 spins per session, a 100th spin that leaves 10 free spins keeps the
                    // session going until those are played.
                    stop = player.Play(
                        [&] { return sessionSpins >= options.sessionSpins && freeSpinsLeft == 0; });
                }
            }
            // Covers the play and the settling between players, but neither the loading of the
            // scene nor the wait in Finish().
            loopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            par.End();
            // The callback refers to locals of this branch, which go out of scope before the
            // player is destroyed.
            player.onEvaluated = nullptr;
            // Has to come before the balance is read, as replies still in flight may yet arrive.
            player.Finish();
            finalBalance = machine->Money();
        }
    }

    if (!unplayable.empty()) {
        return Fail(kBadArguments,
                    "the bundle " + options.bundle + " holds no playable game (" + unplayable + ")");
    }
    if (!options.replay.empty()) {
        return replayStatus;
    }
    // The log and the sheet are written before the reason for stopping is looked at, so a run that
    // ended early still leaves what it had gathered. Without a log, Close() simply returns true.
    if (!log.Close()) {
        return Fail(1, "the log " + options.log + " could not be written completely");
    }
    if (!options.parStats.empty()) {
        std::ofstream out(options.parStats, std::ios::binary);
        out << par.ToJson().dump() << "\n";
        // Forces the buffered text out, so that a full disk is noticed here and not lost in the
        // destructor.
        if (!out.flush()) {
            return Fail(1, "cannot write " + options.parStats);
        }
    }
    if (stop == nl::SimulatedGame::Stop::ServerSilent) {
        return Fail(1, "the game server stopped answering after " + std::to_string(totals.spins) + " spins");
    }
    // A chunk cut short would put too few spins into the sheet, so it is a failure; an ordinary
    // run only warns below and still prints its summary with status 0.
    if (stop == nl::SimulatedGame::Stop::Stalled && !options.parStats.empty()) {
        return Fail(1, "auto-play stopped after " + std::to_string(totals.spins) + " spins of a PAR chunk");
    }
    if (stop == nl::SimulatedGame::Stop::Stalled) {
        std::fprintf(stderr,
                     "ninelines-sim: auto-play stopped after %lld of %lld spins: the balance no longer "
                     "covers a bet\n",
                     static_cast<long long>(totals.spins), static_cast<long long>(options.spins));
    }

    nlohmann::ordered_json out;
    out["spins"] = totals.spins;
    out["paidSpins"] = totals.paidSpins;
    out["freeSpins"] = totals.freeSpins;
    // The summary's amounts are JSON numbers, as they have always been.
    out["totalBet"] = totals.totalBet.ToDouble();
    out["totalWin"] = totals.totalWin.ToDouble();
    // Total win over total bet: 190 won on 200 bet gives 0.95. The guard avoids a division by zero
    // when nothing was charged.
    out["rtp"] =
        totals.totalBet > nl::Coins() ? totals.totalWin.ToDouble() / totals.totalBet.ToDouble() : 0.0;
    // Taken over all spins, free ones included: 40 hits in 200 spins give 0.2.
    out["hitRate"] =
        totals.spins > 0 ? static_cast<double>(totals.hits) / static_cast<double>(totals.spins) : 0.0;
    out["freeSpinAwards"] = totals.freeSpinAwards;
    out["bonusTriggers"] = totals.bonusTriggers;
    out["bonusWin"] = totals.bonusWin.ToDouble();
    out["jackpots"] = totals.jackpots;
    out["finalBalance"] = finalBalance.ToDouble();
    out["spinsPerSecond"] = loopSeconds > 0 ? static_cast<double>(totals.spins) / loopSeconds : 0.0;
    std::printf("%s\n", out.dump().c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The mode: --par and --par-table/--par-page have their own options.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) {
        // Looked for before the ordinary parsing, anywhere ahead of a "--", since Describe() does
        // not know these options; the first mode found wins.
        if (std::string(argv[i]) == "--par") {
            signal(SIGPIPE, SIG_IGN);
            return nl::ParRunner::Main(argc, argv);
        }
        if (std::string(argv[i]) == "--par-table" || std::string(argv[i]) == "--par-page") {
            return nl::ParRunner::TableMain(argc, argv);
        }
    }
    Options options;
    nl::CommandLine cli = Describe(&options);
    // A value here is the exit status of a command line that ends the program at once; without
    // one, the options are filled in and the run goes on.
    if (const std::optional<int> exit = cli.ParseOrExit(argc, argv)) {
        return *exit;
    }
    if (options.bundle.empty()) {
        return cli.Refuse("--bundle FILE is required (try --help)");
    }
    // A connection closed mid-reply must not end the run.
    signal(SIGPIPE, SIG_IGN);
    return Run(options);
}
