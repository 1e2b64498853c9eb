#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/sim/PickBonusPlayer.h"
#include "engine/SpinRecord.h"
#include "platform/assets/ContentBundle.h"
#include "platform/base/Coins.h"

namespace nl {

class EmbeddedServer;
class Engine;
class FrameCache;
class JackpotService;
class SlotMachine;

// One game bundle played by auto-spin through the real slot machine of a game scene, headless
// on the virtual clock in fast-forward: the simulator's player. It sets up what the scene needs
// in this process (a throw-away folder for the store and the game server's records, the silent
// audio back end, the jackpot exchange) and takes it all down again when it goes. One at a time
// per process: the store, the audio and the scene settings are the process's.
class SimulatedGame {
public:
    struct Settings {
        Coins balance = Coins::Whole(1'000'000'000'000'000);  // starting balance, enough not to run out
        std::optional<int> totalSpin;  // spins played before: -1 a coin buyer; none: the store's 0
        std::optional<int> level;      // the player's level; none: the store's 1
        int lines = 9;
        int betIndex = 0;
        bool http = false;  // the jackpot exchange as form posts to a local server
        // Without http: the exchange through the game service and its store in this process;
        // off, the pools are kept in memory by the store's rules (MemoryJackpot), the faster.
        bool service = false;
        std::string poolName;  // the game's pool on the game server
        // What the pool holds when play begins, at least the seed; none: the seed.
        std::optional<Coins> poolStart;
        // Set: the jackpot exchange goes here instead, and no game server is set up.
        std::shared_ptr<JackpotService> jackpot;
        // The pick bonus is played as a player would, and a spin that opens it is told about once
        // the bonus has paid, with what it paid. Off: spins are told about as they are evaluated
        // and an opened bonus waits.
        bool playBonus = true;
        // Plays as if somebody watched: the machine's viewer stays on, with its sounds and
        // decorations. The same spins, only slower.
        bool watched = false;
    };

    // Why a Play ended before its target.
    enum class Stop { Done, Stalled, ServerSilent };

    SimulatedGame();
    ~SimulatedGame();
    SimulatedGame(const SimulatedGame&) = delete;
    SimulatedGame& operator=(const SimulatedGame&) = delete;

    // Sets everything up and loads the game scene; false with the reason when any of it fails.
    // `unplayable` is set when the failure is the bundle's (it holds no playable game).
    bool Start(ContentBundlePtr bundle, const Settings& settings, std::string* error, bool* unplayable);

    SlotMachine& Machine() const { return *machine_; }
    Engine& GetEngine() const { return *engine_; }

    // Told about every evaluated spin (a spin that opened the pick bonus once the bonus has paid);
    // set before Play.
    std::function<void(const SpinRecord&)> onEvaluated;

    // Plays auto-spins until `done()` holds after a frame. A reply of the game server lands in the
    // frame after it was asked for: the clock is held while a request is in flight.
    Stop Play(const std::function<bool()>& done);

    // Turns the player into a new one with the starting settings again (balance, spins played,
    // level), once the machine has settled everything the last spin started: its free spins, its
    // jackpot claim, its presentations and a running booster. Auto-play is off until the next Play.
    Stop NewPlayer();

    // Lets contributions still in flight through; call before reading the final balance.
    void Finish();

private:
    // Spins no longer start by themselves; frames run until nothing the last spin started is
    // pending.
    Stop Settle();
    void ApplyPlayerSettings();
    // A spin the machine has evaluated: held while the pick bonus it opens runs, else told about.
    void Evaluated(const SpinRecord& r);
    void Tell(const SpinRecord& r);
    // One frame, and the bonus player's move after it.
    void Frame();

    Settings settings_;
    std::string folder_;
    bool audio_ = false;
    bool prefs_ = false;
    std::unique_ptr<EmbeddedServer> server_;
    std::unique_ptr<FrameCache> frames_;
    std::unique_ptr<Engine> engine_;
    SlotMachine* machine_ = nullptr;
    int bonusIndex_ = -1;
    PickBonusPlayer bonusPlayer_;
    std::optional<SpinRecord> held_;  // the spin whose pick bonus is running
    int64_t evaluated_ = 0;
};

}  // namespace nl
