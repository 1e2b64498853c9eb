// The game killed at the worst moments: the test build of the program (ninelines-killable) plays
// headless on the virtual clock, in a game (auto-play, the pick bonus's chests pressed) or in the
// lobby on a later day (the daily reward, the free coins, the scratch card, a coin pack bought),
// and is stopped with SIGKILL at points taken from a spin's own phases and from the outcome
// journal's, or at a random frame of the virtual clock (some runs with SIGTERM there instead, which
// must end it cleanly), then started again on the same store; nothing waits on the wall clock. After every
// run the store must account for every coin: the balance is the start balance minus every committed bet plus
// every committed win and every journal entry paid (pick prizes, gifts, grants); each spin is settled once
// and with the seed it started with, each entry is paid once and never changes what it paid, an entry left
// open is paid later or still open, no gift is paid twice in one day, and SQLite finds the file intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace nl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kGame = NINELINES_TEST_BINARY_DIR "/ninelines-killable";
constexpr double kStartBalance = 10000000;  // a new player's balance

struct Store {
    std::map<std::string, std::string> texts;
    std::map<std::string, int> ints;
    std::string integrity;
};

// Reads the store file the way a person would after the crash, outside the game.
std::optional<Store> ReadStore(const std::string& file, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *error = "cannot open " + file;
        sqlite3_close(db);
        return std::nullopt;
    }
    Store store;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        store.integrity = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "SELECT key, ival, sval FROM prefs", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (sqlite3_column_type(stmt, 2) != SQLITE_NULL) {
            store.texts[key] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        } else {
            store.ints[key] = sqlite3_column_int(stmt, 1);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return store;
}

// Where a run is stopped: the n-th time it passes a phase (a spin's, the journal's, or "frame",
// any moment of the virtual clock), with SIGKILL or with SIGTERM, which must end it cleanly.
struct Stop {
    std::string phase;
    int count = 0;
    bool terminate = false;
    bool lobby = false;  // a run in the lobby taking its gifts, else one in a game
};

// Phases with the number of passes per spin; the narrow ones (inside and right around the two
// commits) are chosen as often as the long ones.
const std::vector<std::pair<const char*, int>> kPhases = {
    {"spin-start", 1},    {"spin-commit", 1}, {"spin-committed", 1}, {"column-stop", 5},
    {"settle-commit", 1}, {"settled", 1},     {"claim-commit", 1},   {"balance-set", 2},
    {"spin-draw", 1},     {"spin-drawn", 1},  {"spin-pay", 1},       {"spin-paid", 1},
};
// The pick bonus's journal phases, passed in some games only.
const std::vector<std::pair<const char*, int>> kPickPhases = {
    {"pick-drawn", 1}, {"pick-update", 2}, {"pick-updated", 3},
    {"pick-show", 1},  {"pick-pay", 1},    {"pick-paid", 1},
};
// The lobby's: every gift and the purchase pass theirs once in each lobby run.
const std::vector<std::pair<const char*, int>> kLobbyPhases = {
    {"daily-draw", 1},    {"daily-paid", 1},   {"freeCoins-draw", 1}, {"freeCoins-paid", 1},
    {"scratch-drawn", 1}, {"scratch-show", 1}, {"scratch-pay", 1},    {"scratch-paid", 1},
    {"grant-draw", 1},    {"grant-paid", 1},
};
// What journal entries of these kinds pay goes into the balance.
const std::vector<std::string> kBalanceKinds = {"pick",  "risk",      "wheel",   "egg",
                                                "daily", "freeCoins", "scratch", "grant"};
const std::vector<std::string> kDailyGifts = {"daily", "freeCoins", "scratch"};

// The presses of a run in a game (auto-play held on, every chest pressed every nine seconds, the
// prize collected) or in the lobby (each gift taken, the first pack bought).
std::vector<std::string> Presses(bool lobby) {
    std::vector<std::string> a;
    if (lobby) {
        a = {"--run-for",   "20",
             "--purchases", "approve",
             "--key",       "Escape@3",
             "--click",     "DailyReward/Collect@5",
             "--click",     "FreeCoins@6",
             "--click",     "Scratch@7",
             "--click",     "Reveal@8",
             "--click",     "CollectScratch@9",
             "--click",     "StoreBar/Store@10",
             "--click",     "Pack0/Buy@11"};
        return a;
    }
    a = {"--run-for", "30", "--hold", "Spin@0-2.2"};
    for (int t = 4; t < 30; t += 9) {
        for (int chest = 1; chest <= 8; ++chest) {
            a.insert(a.end(), {"--click", "Chest" + std::to_string(chest) + "@" + std::to_string(t)});
        }
        a.insert(a.end(), {"--click", "CollectPrize@" + std::to_string(t + 4)});
    }
    return a;
}

// One player's store, killed again and again, with everything the test has seen settle.
class Chain {
public:
    Chain(fs::path dir, uint64_t seed) : dir_(std::move(dir)), rng_(seed) {}

    int Kills() const { return kills_; }
    int Terminations() const { return terminations_; }
    int Runs() const { return runs_; }
    int Settled() const { return static_cast<int>(settled_.size()); }
    int EntriesPaid() const { return static_cast<int>(paid_.size()); }
    int KindsPaid(const std::string& kind) const {
        int n = 0;
        for (const auto& [id, e] : paid_) {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }
    const std::vector<std::string>& Failures() const { return failures_; }

    void RunOnce() {
        Stop stop = Choose();
        // Each lobby run is a later day, with every gift ready again.
        if (stop.lobby) {
            clock_ += 86400 + 3600;
        }
        const int64_t clock = clock_;
        const pid_t pid = fork();
        if (pid < 0) {
            failures_.push_back("fork failed");
            return;
        }
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string at = stop.phase + ":" + std::to_string(stop.count);
            setenv(stop.terminate ? "NINELINES_TERM_AT" : "NINELINES_KILL_AT", at.c_str(), 1);
            setenv("NINELINES_CLOCK", std::to_string(clock).c_str(), 1);
            std::vector<std::string> args = {kGame,         "--headless",
                                             "--data-dir",  (dir_ / "data").string(),
                                             "--cache-dir", (dir_ / "cache").string()};
            for (const std::string& a : Presses(stop.lobby)) {
                args.push_back(a);
            }
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(kGame.c_str(), argv.data());
            _exit(127);
        }
        ++runs_;
        // A guard only: a run lasts about a second; one still going after two minutes is hung.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                failures_.push_back("run " + std::to_string(runs_) + " did not end");
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills_;
        } else if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2)) {
            // 2 is a clean end too: a press of the script named a control the scene the run was
            // in does not have (a lobby press in a game that could not be left yet).
            failures_.push_back("run " + std::to_string(runs_) + " ended with status " +
                                std::to_string(status) + (stop.terminate ? " on SIGTERM" : ""));
        } else if (stop.terminate) {
            ++terminations_;
        }
        Check(stop);
    }

private:
    Stop Choose() {
        Stop stop;
        stop.lobby = rng_() % 10 < 3;
        const uint64_t kind = rng_() % 10;
        if (kind < 2) {
            // Any moment: a frame of the run (a game run has about 1,800, a lobby run 1,200).
            stop.phase = "frame";
            stop.count = 1 + static_cast<int>(rng_() % (stop.lobby ? 1100u : 1700u));
            stop.terminate = kind == 0;
            return stop;
        }
        if (stop.lobby) {
            const auto& [phase, count] = kLobbyPhases[rng_() % kLobbyPhases.size()];
            stop.phase = phase;
            stop.count = count;
            return stop;
        }
        if (kind < 4) {
            const auto& [phase, most] = kPickPhases[rng_() % kPickPhases.size()];
            stop.phase = phase;
            stop.count = 1 + static_cast<int>(rng_() % static_cast<uint64_t>(most));
            return stop;
        }
        const auto& [phase, perSpin] = kPhases[rng_() % kPhases.size()];
        stop.phase = phase;
        stop.count = 1 + static_cast<int>(rng_() % static_cast<uint64_t>(3 * perSpin));
        return stop;
    }

    void Fail(const Stop& stop, const std::string& what) {
        failures_.push_back("run " + std::to_string(runs_) + (stop.lobby ? " in the lobby" : " in a game") +
                            (stop.terminate ? " (terminated at " : " (killed at ") + stop.phase + ":" +
                            std::to_string(stop.count) + "): " + what);
    }

    static double Charged(const Json& r) { return r.value("free", false) ? 0.0 : r.value("totalBet", 0.0); }
    static double Won(const Json& r) {
        return r.value("lineWin", 0.0) + r.value("scatterReturn", 0.0) + r.value("jackpotWin", 0.0);
    }

    void Check(const Stop& stop) {
        const fs::path file = dir_ / "data" / "prefs.sqlite3";
        if (!fs::exists(file)) {
            return;  // killed before the store was made
        }
        std::string error;
        const std::optional<Store> store = ReadStore(file.string(), &error);
        if (!store) {
            Fail(stop, error);
            return;
        }
        if (store->integrity != "ok") {
            Fail(stop, "integrity check: " + store->integrity);
        }
        const auto text = [&](const char* key, const std::string& def) {
            auto it = store->texts.find(key);
            return it == store->texts.end() ? def : it->second;
        };
        const int lastId = store->ints.count("spinId") ? store->ints.at("spinId") : 0;
        const Json recall = Json::parse(text("recall", "[]"), nullptr, false);
        // The pending spin: the journal's open entry of kind "spin".
        std::optional<Json> pending;
        const Json openEntries =
            Json::parse(text("journal", "{}"), nullptr, false).value("open", Json::array());
        for (const Json& e : openEntries.is_array() ? openEntries : Json::array()) {
            if (e.value("kind", std::string()) == "spin") {
                if (pending) {
                    Fail(stop, "two spins pending");
                }
                pending = e.value("record", Json());
            }
        }
        if (store->texts.count("spinPending")) {
            Fail(stop, "a spin pending outside the journal");
        }
        if (!recall.is_array() || (pending && !pending->is_object())) {
            Fail(stop, "unreadable recall or pending record");
            return;
        }
        // Each spin is settled once: an id shows at most once, and never changes its outcome.
        std::map<int64_t, int> seen;
        for (const Json& entry : recall) {
            const int64_t id = entry.value("id", int64_t{0});
            if (++seen[id] > 1) {
                Fail(stop, "spin " + std::to_string(id) + " settled twice");
            }
            auto known = settled_.find(id);
            if (known == settled_.end()) {
                settled_[id] = entry;
            } else {
                for (const char* key : {"seed", "window", "lineWin", "scatterReturn", "totalBet", "free"}) {
                    if (known->second[key] != entry[key]) {
                        Fail(stop, "spin " + std::to_string(id) + " changed its " + key);
                    }
                }
                known->second = entry;  // a claim answered later adds its pool
            }
        }
        if (pending && seen.count(pending->value("id", int64_t{0}))) {
            Fail(stop,
                 "spin " + std::to_string(pending->value("id", int64_t{0})) + " is pending and settled");
        }
        // A spin left pending is played out from the seed it started with, never drawn again.
        if (lastPending_) {
            const int64_t id = lastPending_->value("id", int64_t{0});
            if (pending && pending->value("id", int64_t{0}) == id) {
                if (*pending != *lastPending_) {
                    Fail(stop, "pending spin " + std::to_string(id) + " changed");
                }
            } else if (!settled_.count(id)) {
                Fail(stop, "pending spin " + std::to_string(id) + " was never settled");
            } else if (settled_[id]["seed"] != (*lastPending_)["seed"]) {
                Fail(stop, "spin " + std::to_string(id) + " settled with another seed");
            }
        }
        lastPending_ = pending;
        // Every started spin is accounted for: settled, or the one pending.
        double expected = kStartBalance;
        for (int64_t id = 1; id <= lastId; ++id) {
            if (pending && pending->value("id", int64_t{0}) == id) {
                expected -= Charged(*pending);
            } else if (auto it = settled_.find(id); it != settled_.end()) {
                expected += Won(it->second) - Charged(it->second);
            } else {
                Fail(stop, "spin " + std::to_string(id) + " was started and is neither settled nor pending");
                return;
            }
        }
        if (pending && pending->value("id", int64_t{0}) != lastId) {
            Fail(stop, "the pending spin is not the last one started");
        }
        if (!CheckJournal(stop, text("journal", "{\"next\":1}"), text("journal.done", "[]"), &expected)) {
            return;
        }
        const double balance = std::strtod(text("mm", "10000000").c_str(), nullptr);
        if (balance != expected) {
            Fail(stop, "balance " + std::to_string(balance) + ", the records account for " +
                           std::to_string(expected));
        }
    }

    struct Paid {
        std::string kind;
        std::string paid;
        int64_t day = 0;  // the clock of the run after which it was first seen paid
    };

    // Every entry of the journal paid once, with what it owed; adds what they paid to `expected`.
    bool CheckJournal(const Stop& stop, const std::string& text, const std::string& doneText,
                      double* expected) {
        const Json journal = Json::parse(text, nullptr, false);
        const Json done = Json::parse(doneText, nullptr, false);
        if (!journal.is_object() || !journal.value("open", Json::array()).is_array() || !done.is_array()) {
            Fail(stop, "unreadable journal");
            return false;
        }
        std::map<int64_t, Json> open;
        for (const Json& e : journal.value("open", Json::array())) {
            open[e.value("id", int64_t{0})] = e;
        }
        for (const Json& e : done) {
            const int64_t id = e.value("id", int64_t{0});
            const std::string paid = e.value("paid", std::string());
            if (open.count(id)) {
                Fail(stop, "entry " + std::to_string(id) + " is open and paid");
            }
            auto known = paid_.find(id);
            if (known == paid_.end()) {
                paid_[id] = {e.value("kind", std::string()), paid, clock_};
                // An entry that was open pays what it owed then (a pick game's prize may still have
                // been to find).
                if (auto was = open_.find(id); was != open_.end()) {
                    const std::string owed = was->second.value("owed", std::string());
                    if (owed != "0" && owed != paid) {
                        Fail(stop, "entry " + std::to_string(id) + " owed " + owed + " and paid " + paid);
                    }
                }
            } else if (known->second.paid != paid) {
                Fail(stop, "entry " + std::to_string(id) + " changed what it paid");
            }
        }
        // An entry left open is paid later or still open: it never vanishes. A spin settles into
        // the recall list instead (checked above, seed and all).
        for (const auto& [id, e] : open_) {
            if (!open.count(id) && !paid_.count(id) && e.value("kind", std::string()) != "spin") {
                Fail(stop, "open entry " + std::to_string(id) + " (" + e.value("kind", std::string()) +
                               ") vanished unpaid");
            }
        }
        open_ = open;
        // No gift is paid twice on one day.
        std::map<std::pair<std::string, int64_t>, int> perDay;
        for (const auto& [id, p] : paid_) {
            if (std::find(kDailyGifts.begin(), kDailyGifts.end(), p.kind) != kDailyGifts.end() &&
                ++perDay[{p.kind, p.day}] > 1) {
                Fail(stop, p.kind + " paid twice on one day");
            }
            if (std::find(kBalanceKinds.begin(), kBalanceKinds.end(), p.kind) != kBalanceKinds.end()) {
                *expected += std::strtod(p.paid.c_str(), nullptr);
            }
        }
        return true;
    }

    fs::path dir_;
    std::mt19937_64 rng_;
    int kills_ = 0;
    int terminations_ = 0;
    int runs_ = 0;
    std::map<int64_t, Json> settled_;
    std::optional<Json> lastPending_;
    std::map<int64_t, Paid> paid_;   // every journal entry seen paid
    std::map<int64_t, Json> open_;   // the entries open at the last check
    int64_t clock_ = 1'800'000'000;  // the device clock of the runs, in Unix seconds
    std::vector<std::string> failures_;
};

TEST(KillTest, EveryCoinIsAccountedForAfter200Kills) {
    ASSERT_TRUE(fs::exists(kGame)) << kGame;
    char pattern[] = "/tmp/nl-kill-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // Four players at once, each on a store of their own.
    constexpr int kChains = 4;
    static constexpr int kKillsEach = 52;
    // A run whose stop never comes (a pick phase in a game that opened no pick bonus, or a
    // termination) ends on its own: a chain plays until it has its kills. Only a chain that goes
    // this many runs in a row without a kill has stopped killing at all.
    static constexpr int kMostRunsWithoutAKill = 40;
    std::vector<std::unique_ptr<Chain>> chains;
    for (int i = 0; i < kChains; ++i) {
        chains.push_back(std::make_unique<Chain>(root / std::to_string(i), 1000 + static_cast<uint64_t>(i)));
    }
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (auto& chain : chains) {
        threads.emplace_back([&c = *chain] {
            int lastKillRun = 0;
            while (c.Kills() < kKillsEach) {
                const int before = c.Kills();
                c.RunOnce();
                if (c.Kills() > before) {
                    lastKillRun = c.Runs();
                } else if (c.Runs() - lastKillRun >= kMostRunsWithoutAKill) {
                    ADD_FAILURE() << kMostRunsWithoutAKill << " runs in a row were not killed";
                    break;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int kills = 0;
    int terminations = 0;
    int settled = 0;
    int entries = 0;
    std::map<std::string, int> kinds;
    for (const auto& chain : chains) {
        kills += chain->Kills();
        terminations += chain->Terminations();
        settled += chain->Settled();
        entries += chain->EntriesPaid();
        for (const char* kind : {"pick", "daily", "freeCoins", "scratch", "grant"}) {
            kinds[kind] += chain->KindsPaid(kind);
        }
        for (const std::string& failure : chain->Failures()) {
            ADD_FAILURE() << failure;
        }
    }
    std::printf(
        "kill test: %d kills, %d clean quits on SIGTERM, %d spins settled, %d journal entries paid "
        "(%d pick games, %d daily rewards, %d free coins, %d scratch cards, %d grants), %.1f s\n",
        kills, terminations, settled, entries, kinds["pick"], kinds["daily"], kinds["freeCoins"],
        kinds["scratch"], kinds["grant"], seconds);
    EXPECT_GE(kills, 200);
    EXPECT_GT(settled, 50);
    for (const auto& [kind, n] : kinds) {
        EXPECT_GT(n, 0) << "no " << kind << " was paid";
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace nl
