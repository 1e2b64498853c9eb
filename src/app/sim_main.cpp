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

#include "bonus/BonusController.h"
#include "bonus/FairyController.h"
#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "content/PayTableLoader.h"
#include "engine/SlotMachine.h"
#include "engine/SpinRecord.h"
#include "model/PayData.h"
#include "online/GameServerJackpot.h"
#include "platform/assets/ContentBundle.h"
#include "platform/audio/Audio.h"
#include "platform/base/Format.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/net/WebClient.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "scenes/GameScene.h"
#include "server/EmbeddedServer.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: ninelines-sim --bundle FILE [options]\n"
    "\n"
    "  --bundle FILE      the game bundle (a zip archive holding the game's DATA.txt)\n"
    "  --spins N          spins to play (default 10000)\n"
    "  --seed S           seed of every random draw (default 1)\n"
    "  --balance COINS    starting balance (default 1000000000000000, enough not to run out)\n"
    "  --total-spin K     spins played before: -1 a coin buyer, 0 a new player (default 0)\n"
    "  --lines L          paylines played, 1 to 9 (default 9)\n"
    "  --bet-index I      bet level, 0 to 7 (default 0)\n"
    "  --level V          the player's level (default 1)\n"
    "  --log FILE         one JSON line per evaluated spin\n"
    "  --replay FILE      plays again, from its seed and starting state, every spin of FILE (lines of\n"
    "                     --log, recall entries, or recall lists as JSON arrays; - reads the\n"
    "                     standard input) and prints each spin's record as the log writes it\n"
    "  --help             this text\n"
    "\n"
    "Prints one JSON object: spins, paidSpins, freeSpins, totalBet, totalWin, rtp, hitRate,\n"
    "freeSpinAwards, bonusTriggers, bonusWin, jackpots, finalBalance, spinsPerSecond. The pick bonus\n"
    "is played as a player would (a chest every half second, then the collect); what it pays is\n"
    "the bonusWin of the spin that opened it, and part of totalWin.\n";

constexpr int kBadArguments = 2;

struct Options {
    std::string bundle;
    int64_t spins = 10000;
    uint64_t seed = 1;
    double balance = 1e15;
    std::optional<int> totalSpin;
    int lines = 9;
    int betIndex = 0;
    std::optional<int> level;
    std::string log;
    std::string replay;
    bool rssReport = false;  // not in the usage: resident size at 20,000 and 200,000 spins, on stderr
    bool help = false;
};

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--rss-report") {
            o.rssReport = true;
            continue;
        }
        const bool known = arg == "--bundle" || arg == "--spins" || arg == "--seed" || arg == "--balance" ||
                           arg == "--total-spin" || arg == "--lines" || arg == "--bet-index" ||
                           arg == "--level" || arg == "--log" || arg == "--replay";
        if (!known) {
            *error = "unknown option " + arg + " (try --help)";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        int64_t n = 0;
        if (arg == "--bundle" || arg == "--log" || arg == "--replay") {
            if (value.empty()) {
                *error = arg + " needs a file name";
                return std::nullopt;
            }
            (arg == "--bundle" ? o.bundle : arg == "--log" ? o.log : o.replay) = value;
        } else if (arg == "--spins") {
            if (!ParseInteger(value, 1, std::numeric_limits<int64_t>::max(), &o.spins)) {
                *error = "--spins needs a whole number of at least 1, not \"" + value + "\"";
                return std::nullopt;
            }
        } else if (arg == "--seed") {
            // Any 64-bit value; a negative one stands for its two's complement.
            if (!ParseInteger(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                              &n)) {
                *error = "--seed needs a whole number, not \"" + value + "\"";
                return std::nullopt;
            }
            o.seed = static_cast<uint64_t>(n);
        } else if (arg == "--balance") {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0) {
                *error = "--balance needs a number of coins of at least 0, not \"" + value + "\"";
                return std::nullopt;
            }
            o.balance = v;
        } else if (arg == "--total-spin") {
            if (!ParseInteger(value, -1, std::numeric_limits<int>::max(), &n)) {
                *error = "--total-spin needs -1 (a coin buyer) or a count of spins, not \"" + value + "\"";
                return std::nullopt;
            }
            o.totalSpin = static_cast<int>(n);
        } else if (arg == "--lines") {
            if (!ParseInteger(value, 1, nl::PayData::kPaylines, &n)) {
                *error = "--lines needs 1 to 9, not \"" + value + "\"";
                return std::nullopt;
            }
            o.lines = static_cast<int>(n);
        } else if (arg == "--bet-index") {
            if (!ParseInteger(value, 0, nl::PayData::kBetLevels - 1, &n)) {
                *error = "--bet-index needs 0 to 7, not \"" + value + "\"";
                return std::nullopt;
            }
            o.betIndex = static_cast<int>(n);
        } else if (arg == "--level") {
            if (!ParseInteger(value, 1, std::numeric_limits<int>::max() - 1, &n)) {
                *error = "--level needs a level of at least 1, not \"" + value + "\"";
                return std::nullopt;
            }
            o.level = static_cast<int>(n);
        }
    }
    if (!o.help && o.bundle.empty()) {
        *error = "--bundle FILE is required (try --help)";
        return std::nullopt;
    }
    return o;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        *error = "cannot read " + path + ": not a file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    return bytes;
}

// A private folder for the run's store, cache and server database, removed with everything in it
// when the run ends: under $TMPDIR when set, else in memory (/dev/shm) where the system has it,
// else under /tmp. The machine saves its store several times a spin, and on a disk each save
// waits for a sync that a scratch store does not need.
class TempFolder {
public:
    bool Create(std::string* error) {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (!(tmp && *tmp) && access("/dev/shm", W_OK | X_OK) == 0) {
            base = "/dev/shm";
        }
        std::string pattern = base + "/ninelines-sim-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) {
            *error = "cannot create a temporary folder under " + pattern.substr(0, pattern.rfind('/'));
            return false;
        }
        path_ = buffer.data();
        return true;
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The game's pool on the server: the bundle's file name, kept to the letters, digits, "_" and
// "-" the server accepts in a name.
std::string PoolName(const std::string& bundlePath) {
    std::string name;
    for (char c : fs::path(bundlePath).stem().string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-';
        name += plain ? c : '-';
    }
    name = name.substr(0, 64);
    return name.empty() ? "game" : name;
}

// Resident set size in kB from /proc/self/status; 0 when it cannot be read.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// The bonus cells of a spin's window.
int BonusCells(const nl::SpinRecord& r, int bonusIndex) {
    int bonuses = 0;
    for (const auto& column : r.window) {
        for (int symbol : column) {
            bonuses += bonusIndex >= 0 && symbol == bonusIndex ? 1 : 0;
        }
    }
    return bonuses;
}

// The sums over every evaluated spin.
struct Totals {
    int64_t spins = 0;
    int64_t paidSpins = 0;
    int64_t freeSpins = 0;
    double totalBet = 0;
    double totalWin = 0;
    int64_t hits = 0;
    int64_t freeSpinAwards = 0;
    int64_t bonusTriggers = 0;
    double bonusWin = 0;
    int64_t jackpots = 0;

    void Add(const nl::SpinRecord& r, int bonusIndex) {
        ++spins;
        ++(r.free ? freeSpins : paidSpins);
        totalBet += r.Charged();
        const double win = r.TotalWin();
        totalWin += win;
        if (win > 0) {
            ++hits;
        }
        freeSpinAwards += r.freeSpinsAwarded / nl::PayData::totalFreeSpins;
        if (BonusCells(r, bonusIndex) >= 3) {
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
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            *error = "cannot write the log " + path;
            return false;
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return true;
    }
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const nl::SpinRecord& r, int64_t spin) {
        // The wall time is no part of a spin's outcome: logs of the same seed stay the same.
        nl::SpinRecord logged = r;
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
        const bool ok = !failed_ && std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }
    ~SpinLog() { Close(); }

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "ninelines-sim: %s\n", message.c_str());
    return status;
}

// Plays the pick bonus as a player would: while it waits for picks, one closed chest every half
// second of game time, in panel order; once a prize shows, the collect.
class PickBonusPlayer {
public:
    void Act(double now) {
        nl::BonusController* game = nl::BonusController::Instance;
        if (!game || !game->IsOpen()) {
            nextAt_ = now + kPause;
            return;
        }
        if (now < nextAt_) {
            return;
        }
        nextAt_ = now + kPause;
        if (game->PrizeShowing()) {
            if (nl::Button* collect = game->butCollect.Get()) {
                collect->Click();
            }
            return;
        }
        for (const nl::Ref<nl::SceneObject>& chest : game->itemBonus) {
            nl::Button* b = chest ? chest->GetComponent<nl::Button>() : nullptr;
            if (b && b->Click()) {
                return;
            }
        }
    }

private:
    static constexpr double kPause = 0.5;
    double nextAt_ = 0;
};

// Why the spin loop ended before the requested spins.
enum class Stop { Done, Stalled, ServerSilent };

// The jackpot when spins are played again: a claim pays what the record says it paid, a
// contribution is answered with an empty pool.
class RecordedJackpot : public nl::JackpotService {
public:
    double claimPays = 0;
    AnswerPtr Send(const Exchange& exchange) override {
        return std::make_shared<Fixed>(exchange.claim ? claimPays : 0);
    }

private:
    class Fixed : public Answer {
    public:
        explicit Fixed(double pool) : pool_(pool) {}
        bool IsDone() const override { return true; }
        double Pool() const override { return pool_; }

    private:
        double pool_;
    };
};

// Plays every recorded spin of `path` again through the machine and prints its record; 0 when
// every entry could be played, 2 when one could not be read, 1 when one did not finish.
int ReplayAll(nl::Engine& engine, nl::SlotMachine& machine, RecordedJackpot& pool, const std::string& path) {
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
    machine.onEvaluated = [&](const nl::SpinRecord& r) { played = r; };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        std::vector<nlohmann::json> entries;
        if (parsed.is_array()) {
            entries.assign(parsed.begin(), parsed.end());
        } else {
            entries.push_back(parsed);
        }
        for (const nlohmann::json& entry : entries) {
            const std::optional<nl::SpinRecord> recorded = nl::SpinRecord::FromJson(entry);
            if (!recorded) {
                status = Fail(kBadArguments, path + ":" + std::to_string(lineNumber) + ": not a spin record");
                continue;
            }
            std::optional<int64_t> spin;
            if (auto it = entry.find("spin"); it != entry.end() && it->is_number_integer()) {
                spin = it->get<int64_t>();
            }
            pool.claimPays = recorded->jackpotWin;
            played.reset();
            machine.StopPlay();
            machine.money = recorded->balanceBefore - recorded->Charged();
            machine.ResumeSpin(*recorded);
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
            if (recorded->bonusWin != 0) {
                played->bonusWin = recorded->bonusWin;
                played->balanceAfter += recorded->bonusWin;
            }
            std::printf("%s\n", played->ToJson(spin).c_str());
        }
    }
    machine.onEvaluated = nullptr;
    return std::fflush(stdout) == 0 ? status : 1;
}

// Polls until no request is in flight; false when the server leaves one unanswered for too long.
// The wait blocks on the request's sockets, so it neither keeps a core busy nor adds latency.
bool AwaitReplies(nl::WebClient& web) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        web.Poll();
        if (web.Pending() == 0) {
            return true;
        }
        const Clock::duration waited = Clock::now() - start;
        if (waited > std::chrono::seconds(30)) {
            return false;
        }
        web.WaitForActivity(10);
    }
}

// Plays until `want` spins have been evaluated. The virtual clock jumps from one deadline to the
// next, so a spin takes microseconds while the game server answers in real time: the loop holds
// the clock (runs no frame) while a request is in flight. Every reply then lands in the frame
// after it was asked for, as from a server that answers at once: a claimed jackpot is paid
// within its own spin, requests never pile up, and a seed replays the same run.
Stop PlaySpins(nl::Engine& engine, const Totals& totals, int64_t want) {
    PickBonusPlayer player;
    // A spin with every presentation takes well under a minute of game time; this long without an
    // evaluation means auto-play has stopped (the balance no longer covers a bet).
    constexpr double kStallSeconds = 600;
    nl::WebClient& web = nl::WebClient::Instance();
    int64_t seen = totals.spins;
    double lastEvaluation = engine.Now();
    while (totals.spins < want) {
        if (web.Pending() > 0 && !AwaitReplies(web)) {
            return Stop::ServerSilent;
        }
        engine.Frame();
        player.Act(engine.Now());
        if (totals.spins != seen) {
            seen = totals.spins;
            lastEvaluation = engine.Now();
        } else if (engine.Now() - lastEvaluation > kStallSeconds) {
            return Stop::Stalled;
        }
    }
    return Stop::Done;
}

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
    const bool paying =
        std::any_of(game.settingPays.begin(), game.settingPays.end(),
                    [](const nl::SettingPay& p) { return p.tyleStyle == nl::TyleStyle::Normal; });
    if (!game.error.empty() || !paying) {
        return Fail(kBadArguments, "the bundle " + options.bundle + " holds no playable game (" +
                                       (game.error.empty() ? "no ordinary symbol" : game.error) + ")");
    }
    SpinLog log;
    if (!options.log.empty() && !log.Open(options.log, &error)) {
        return Fail(kBadArguments, error);
    }

    TempFolder folder;
    if (!folder.Create(&error)) {
        return Fail(1, error);
    }
    nl::DataPaths::SetDataDir(folder / "data");
    nl::DataPaths::SetCacheDir(folder / "cache");
    nl::Device::SetHeadless(true);
    nl::Device::SetDataFolder(nl::DataPaths::DataDir());
    nl::Audio::Init(true);
    // Sets that do not wait for the disk: the store is thrown away with the run.
    if (!nl::Prefs::Open(nl::DataPaths::PrefsFile(), nl::Prefs::Mode::Fast)) {
        return Fail(1, "cannot open the store " + nl::DataPaths::PrefsFile());
    }
    nl::Prefs::SetString("mm", nl::Format::General(options.balance));
    if (options.totalSpin) {
        nl::Prefs::SetInt("totalSpin", *options.totalSpin);
    }
    if (options.level) {
        nl::Prefs::SetInt("playerLevel", *options.level);
    }

    // The game server the machine posts its jackpot contributions to, with throw-away records.
    // One client posting all the time: its connection lives rather than reconnects every few
    // posts, and an idle one is closed after a second.
    nl::EmbeddedServer server;
    nl::EmbeddedServer::Settings local;
    local.recordsDir = folder / "server";
    local.durability = nl::SqliteGameStore::Durability::Scratch;
    local.keepAliveMaxCount = 1'000'000;
    local.keepAliveTimeoutSeconds = 1;
    if (!server.Start(local, &error)) {
        nl::Prefs::Close();
        return Fail(1, "the game server did not start: " + error);
    }
    nl::GameSceneConfig().serverBaseUrl = server.Url();
    // The machine's jackpot exchange goes to that server as form posts.
    auto recordedPool = std::make_shared<RecordedJackpot>();
    if (options.replay.empty()) {
        nl::GameSceneConfig().jackpotService = std::make_shared<nl::GameServerJackpot>(server.Url());
    } else {
        nl::GameSceneConfig().jackpotService = recordedPool;
    }
    nl::GameSceneConfig().gameIds["Game"] = PoolName(options.bundle);

    nl::Random::Seed(options.seed);
    Totals totals;
    double finalBalance = 0;
    double loopSeconds = 0;
    Stop stop = Stop::Done;
    std::string unplayable;
    int replayStatus = 0;
    {
        // The bundle goes straight to the content manager: nothing to download. Its object is
        // inactive, so it serves the bundle and never starts a check of its own.
        nl::Engine engine;
        nl::SceneObject* contentHolder = engine.PersistentScene()->CreateObject("Content");
        contentHolder->SetActive(false);
        contentHolder->AddComponent<nl::AssetBundleController>()->bundle = bundle;
        nl::RegisterGameScenes(engine);
        engine.LoadSceneNow("Game");
        engine.Step(1);
        nl::SlotMachine* machine = nl::SlotMachine::Instance;
        const nl::PayTable* pays = nl::PayTable::Instance;
        if (!machine || !pays || machine->Symbols().Normals().empty()) {
            unplayable = pays && !pays->loadError.empty() ? pays->loadError : "no paying symbols";
        }
        if (unplayable.empty()) {
            machine->animateCells = false;  // the same spins with far fewer tweens
            // A simulated player is nobody's rival: its progress is not posted to the board,
            // which leaves the jackpot exchange as the one request of a spin.
            machine->rankingRequest = nullptr;
            machine->lanes = options.lines;
            machine->betIndex = options.betIndex;
            machine->SetLine();
            const int bonusIndex = machine->bonusIndex;
            if (!options.replay.empty()) {
                engine.Virtual()->SetFastForward(true);
                replayStatus = ReplayAll(engine, *machine, *recordedPool, options.replay);
            }
            auto count = [&](const nl::SpinRecord& r) {
                totals.Add(r, bonusIndex);
                if (log.IsOpen()) {
                    log.Write(r, totals.spins);
                }
                if (options.rssReport && (totals.spins == 20'000 || totals.spins == 200'000)) {
                    std::fprintf(stderr, "ninelines-sim: resident size after %lld spins: %ld kB\n",
                                 static_cast<long long>(totals.spins), ResidentKb());
                }
            };
            // A spin that opens the pick bonus is counted once the bonus has paid and handed back,
            // with what it paid.
            std::optional<nl::SpinRecord> held;
            machine->onEvaluated = [&](const nl::SpinRecord& r) {
                if (held) {
                    count(*held);
                    held.reset();
                }
                if (nl::BonusController::Instance && BonusCells(r, bonusIndex) >= 3) {
                    held = r;
                } else {
                    count(r);
                }
            };
            // The fairy's moods are timed from a stream seeded by the clock: in fast-forward their
            // deadlines would shift every later frame, and a seed would no longer replay its run.
            if (nl::FairyController* fairy = nl::FairyController::Instance) {
                fairy->CancelInvoke("RandomState");
            }
            if (nl::BonusController* bonus = nl::BonusController::Instance) {
                bonus->onClosed = [&](double paid) {
                    if (held) {
                        held->bonusWin += paid;
                        held->balanceAfter = machine->money;
                        count(*held);
                        held.reset();
                    }
                };
            }

            engine.Virtual()->SetFastForward(true);
            const auto start = std::chrono::steady_clock::now();
            if (options.replay.empty()) {
                machine->ToggleAuto();
                stop = PlaySpins(engine, totals, options.spins);
            }
            loopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

            machine->onEvaluated = nullptr;
            if (nl::BonusController* bonus = nl::BonusController::Instance) {
                bonus->onClosed = nullptr;
            }
            finalBalance = machine->money;
            // Contributions still in flight are let through before the server goes.
            nl::WebClient::Instance().PollUntilIdle(5);
        }
    }
    nl::Prefs::Close();
    nl::Audio::Shutdown();

    if (!unplayable.empty()) {
        return Fail(kBadArguments,
                    "the bundle " + options.bundle + " holds no playable game (" + unplayable + ")");
    }
    if (!options.replay.empty()) {
        return replayStatus;
    }
    if (!log.Close()) {
        return Fail(1, "the log " + options.log + " could not be written completely");
    }
    if (stop == Stop::ServerSilent) {
        return Fail(1, "the game server stopped answering after " + std::to_string(totals.spins) + " spins");
    }
    if (stop == Stop::Stalled) {
        std::fprintf(stderr,
                     "ninelines-sim: auto-play stopped after %lld of %lld spins: the balance no longer "
                     "covers a bet\n",
                     static_cast<long long>(totals.spins), static_cast<long long>(options.spins));
    }

    nlohmann::ordered_json out;
    out["spins"] = totals.spins;
    out["paidSpins"] = totals.paidSpins;
    out["freeSpins"] = totals.freeSpins;
    out["totalBet"] = totals.totalBet;
    out["totalWin"] = totals.totalWin;
    out["rtp"] = totals.totalBet > 0 ? totals.totalWin / totals.totalBet : 0.0;
    out["hitRate"] =
        totals.spins > 0 ? static_cast<double>(totals.hits) / static_cast<double>(totals.spins) : 0.0;
    out["freeSpinAwards"] = totals.freeSpinAwards;
    out["bonusTriggers"] = totals.bonusTriggers;
    out["bonusWin"] = totals.bonusWin;
    out["jackpots"] = totals.jackpots;
    out["finalBalance"] = finalBalance;
    out["spinsPerSecond"] = loopSeconds > 0 ? static_cast<double>(totals.spins) / loopSeconds : 0.0;
    std::printf("%s\n", out.dump().c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<Options> options = ParseOptions(argc, argv, &error);
    if (!options) {
        return Fail(kBadArguments, error);
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A connection closed mid-reply must not end the run.
    signal(SIGPIPE, SIG_IGN);
    return Run(*options);
}
