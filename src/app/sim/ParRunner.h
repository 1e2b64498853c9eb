#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/CommandLine.h"

namespace nl {

// `ninelines-sim --par`: the PAR sheet of a game bundle. Each outcome table (a new player's first
// 101 spins, played as many new players; a coin buyer's; every later spin) and a new player's
// session of 1,000 spins are played in chunks, each chunk by a worker process running this
// simulator with a seed derived from the run's seed, the table and the chunk's number. The chunks
// merge in their order, so a run is the same on any number of processes. With --ci a table plays
// chunks until its return is known closely enough.
class ParRunner {
public:
    enum class Table { New, Buyer, Later, Session };

    struct Options {
        std::string bundle;
        std::string out;
        int jobs = 0;       // 0: every core
        int64_t spins = 0;  // per table; 0 with ci
        double ci = 0;      // half width of the 90 % interval of each table's return, in percent
        uint64_t seed = 1;
        std::vector<Table> tables;
        int64_t sessions = 1000;  // of the session curve; 0: none
        int64_t chunkSpins = 250'000;
        int64_t maxSpins = 2'000'000'000;  // a table's cap with ci
        bool http = false;
        std::string from;  // a par.json whose settings this run takes
        bool mpi = false;  // this process is one rank of an MPI job
    };

    // The settings of a run as its sheet records them, and back: a sheet's settings make the
    // same sheet again.
    static nlohmann::ordered_json SettingsJson(const Options& options);
    // False with the reason when `settings` cannot be read.
    static bool ReadSettings(const nlohmann::json& settings, Options* options, std::string* why);

    static int Main(int argc, char** argv);
    // `--par-table SHEET...`: the summary of par.json files as one Markdown table on stdout;
    // `--par-page SHEET`: the page of one par.json on stdout.
    static int TableMain(int argc, char** argv);
    // The options of `--par`, writing into *options; Finish checks them together and fills
    // the defaults that depend on others (empty when they make a run, else the reason).
    static CommandLine Describe(Options* options);
    static std::string Finish(Options* options, const CommandLine& cli);
    // The seed of one chunk: the run's seed mixed with the table and the chunk's number.
    static uint64_t ChunkSeed(uint64_t seed, Table table, int64_t chunk);
    static const char* Name(Table table);

    // Plays the sheet and writes DIR/par.json and DIR/par.html; the exit status.
    static int Run(const Options& options, const std::string& program);
    // The same as one rank of an MPI job: rank r plays chunks r, r + N, r + 2N... of each table,
    // one at a time, and rank 0 merges them in chunk order and writes the sheet, which is the
    // sheet Run writes.
    static int RunMpi(const Options& options, const std::string& program);
};

}  // namespace nl
