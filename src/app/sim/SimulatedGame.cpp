#include "app/sim/SimulatedGame.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/sim/FrameCache.h"
#include "app/sim/InProcessJackpot.h"
#include "app/sim/MemoryJackpot.h"
#include "bonus/BonusController.h"
#include "bonus/FairyController.h"
#include "content/AssetBundleController.h"
#include "content/PayTable.h"
#include "effects/Floating.h"
#include "effects/GifImage.h"
#include "engine/SlotMachine.h"
#include "engine/SpinRecord.h"
#include "model/BalanceStore.h"
#include "model/SymbolKind.h"
#include "online/GameServerJackpot.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Format.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/net/WebClient.h"
#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "progress/Experience.h"
#include "scenes/GameScene.h"
#include "scenes/LabelFit.h"
#include "server/EmbeddedServer.h"
#include "server/GameService.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

// A spin with every presentation takes well under a minute of game time; this long without an
// evaluation means auto-play has stopped (the balance no longer covers a bet).
constexpr double kStallSeconds = 600;

// A private folder under $TMPDIR when set, else in memory (/dev/shm) where the system has it, else
// under /tmp. The machine saves its store several times a spin, and on a disk each save waits for
// a sync that a scratch store does not need.
std::string MakeFolder(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    if (!(tmp && *tmp) && access("/dev/shm", W_OK | X_OK) == 0) {
        base = "/dev/shm";
    }
    std::string pattern = base + "/ninelines-sim-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        *error = "cannot create a temporary folder under " + base;
        return "";
    }
    return buffer.data();
}

// Polls until no request is in flight; false when the server leaves one unanswered for too long.
// The wait blocks on the request's sockets, so it neither keeps a core busy nor adds latency.
bool AwaitReplies(WebClient& web) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (;;) {
        web.Poll();
        if (web.Pending() == 0) {
            return true;
        }
        if (Clock::now() - start > std::chrono::seconds(30)) {
            return false;
        }
        web.WaitForActivity(10);
    }
}

}  // namespace

SimulatedGame::SimulatedGame() = default;

SimulatedGame::~SimulatedGame() {
    if (machine_) {
        machine_->onEvaluated = nullptr;
    }
    if (BonusController::Instance) {
        BonusController::Instance->onClosed = nullptr;
    }
    engine_.reset();
    frames_.reset();
    GameSceneConfig().jackpotService = nullptr;
    GameSceneConfig().serverBaseUrl.clear();
    server_.reset();
    if (prefs_) {
        Prefs::Close();
    }
    if (audio_) {
        Audio::Shutdown();
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool SimulatedGame::Start(ContentBundlePtr bundle, const Settings& settings, std::string* error,
                          bool* unplayable) {
    *unplayable = false;
    settings_ = settings;
    folder_ = MakeFolder(error);
    if (folder_.empty()) {
        return false;
    }
    DataPaths::SetDataDir(folder_ + "/data");
    DataPaths::SetCacheDir(folder_ + "/cache");
    Device::SetHeadless(true);
    Device::SetDataFolder(DataPaths::DataDir());
    Audio::Init(true);
    audio_ = true;
    // Sets that do not wait for the disk: the store is thrown away with the run.
    if (!Prefs::Open(DataPaths::PrefsFile(), Prefs::Mode::Fast)) {
        *error = "cannot open the store " + DataPaths::PrefsFile();
        return false;
    }
    prefs_ = true;
    ApplyPlayerSettings();

    // The game server the machine's jackpot exchange goes to, with throw-away records: by default
    // its service called in this process, with http a local server taking form posts. One client
    // posts all the time: its connection lives rather than reconnects every few posts, and an idle
    // one is closed after a second.
    if (settings.jackpot) {
        GameSceneConfig().jackpotService = settings.jackpot;
    } else if (settings.http) {
        server_ = std::make_unique<EmbeddedServer>();
        EmbeddedServer::Settings local;
        local.recordsDir = folder_ + "/server";
        local.durability = SqliteGameStore::Durability::Scratch;
        local.keepAliveMaxCount = 1'000'000;
        local.keepAliveTimeoutSeconds = 1;
        if (!server_->Start(local, error)) {
            *error = "the game server did not start: " + *error;
            return false;
        }
        GameSceneConfig().serverBaseUrl = server_->Url();
        GameSceneConfig().jackpotService = std::make_shared<GameServerJackpot>(server_->Url());
    } else if (!settings.service) {
        GameSceneConfig().jackpotService = std::make_shared<MemoryJackpot>();
    } else {
        auto service = std::make_shared<InProcessJackpot>();
        // The records are thrown away with the run: they need no file.
        if (!service->Open("", error)) {
            *error = "the game server's records did not open: " + *error;
            return false;
        }
        GameSceneConfig().jackpotService = std::move(service);
    }
    GameSceneConfig().gameIds["Game"] = settings.poolName;
    if (settings.poolStart) {
        // A pool first touched holds the seed: the rest is one contribution before any spin.
        const Coins seed = Coins::FromDouble(GameService::Settings().poolSeed).value_or(Coins());
        if (*settings.poolStart < seed) {
            *error = "the pool cannot start below its seed of " + seed.ToString();
            return false;
        }
        JackpotService::AnswerPtr answer = GameSceneConfig().jackpotService->Send(
            {settings.poolName, *settings.poolStart - seed, false, std::string()});
        WebClient::Instance().PollUntilIdle(5);
        if (!answer || !answer->IsDone() || answer->Failed() || answer->Pool() != *settings.poolStart) {
            *error = "the pool could not be set to " + settings.poolStart->ToString();
            return false;
        }
    }

    // The bundle goes straight to the content manager: nothing to download. Its object is
    // inactive, so it serves the bundle and never starts a check of its own.
    engine_ = std::make_unique<Engine>();
    SceneObject* contentHolder = engine_->PersistentScene()->CreateObject("Content");
    contentHolder->SetActive(false);
    contentHolder->AddComponent<AssetBundleController>()->bundle = std::move(bundle);
    RegisterGameScenes(*engine_);
    engine_->LoadSceneNow("Game");
    engine_->Step(1);
    machine_ = SlotMachine::Instance;
    const PayTable* pays = PayTable::Instance;
    if (!machine_ || !pays || machine_->Symbols().Normals().empty()) {
        *error = pays && !pays->loadError.empty() ? pays->loadError : "no paying symbols";
        *unplayable = true;
        machine_ = nullptr;
        return false;
    }
    machine_->animateCells = false;  // the same spins with far fewer tweens
    machine_->hud.viewer = settings.watched;
    // A simulated player is nobody's rival: its progress is not posted to the board, which
    // leaves the jackpot exchange as the one request of a spin.
    machine_->rankingRequest = nullptr;
    machine_->lanes = settings.lines;
    machine_->betIndex = settings.betIndex;
    machine_->Bets().SetLine();
    frames_ = std::make_unique<FrameCache>();
    frames_->Install(*machine_);
    bonusIndex_ = machine_->bonusIndex;
    machine_->onEvaluated = [this](const SpinRecord& r) { Evaluated(r); };
    if (BonusController* bonus = BonusController::Instance; bonus && settings.playBonus) {
        bonus->onClosed = [this](Coins paid) {
            if (held_) {
                SpinRecord r = *held_;
                held_.reset();
                r.bonusWin += paid;
                r.balanceAfter = machine_->Money();
                Tell(r);
            }
        };
    }
    // The fairy's moods are timed from a stream seeded by the clock: in fast-forward their
    // deadlines would shift every later frame, and a seed would no longer replay its run. The
    // companions' looping frame animations decide nothing either, but each of their frames would
    // be a frame of the loop: nobody watches them here, so they stand still.
    if (FairyController* fairy = FairyController::Instance) {
        fairy->CancelInvoke("RandomState");
        for (GifImage* frames : fairy->GetObject()->GetComponentsInChildren<GifImage>(true)) {
            frames->SetEnabled(false);
            frames->StopAllRoutines();
        }
    }
    // Nor is a label's size fitted to its box for anybody: the fit looks at every fitted label in
    // every frame, and decides nothing of the game.
    for (LabelFit* fit : engine_->ActiveScene()->Root()->GetComponentsInChildren<LabelFit>(true)) {
        fit->SetEnabled(false);
    }
    // Nor do the floating decorations bob for anybody, nor does any sound play (the silent back
    // end would only keep the time of every shot).
    for (Floating* floating : engine_->ActiveScene()->Root()->GetComponentsInChildren<Floating>(true)) {
        floating->SetEnabled(settings.watched);
    }
    for (AudioSource* sound : engine_->ActiveScene()->Root()->GetComponentsInChildren<AudioSource>(true)) {
        sound->SetEnabled(settings.watched);
    }
    engine_->Virtual()->SetFastForward(true);
    return true;
}

void SimulatedGame::Evaluated(const SpinRecord& r) {
    // A held spin whose bonus never handed back (the machine went on without it) is told about
    // as it stands before the next one.
    if (held_) {
        const SpinRecord before = *held_;
        held_.reset();
        Tell(before);
    }
    if (settings_.playBonus && BonusController::Instance && r.Cells(bonusIndex_) >= 3) {
        held_ = r;
    } else {
        Tell(r);
    }
}

void SimulatedGame::Tell(const SpinRecord& r) {
    ++evaluated_;
    if (onEvaluated) {
        onEvaluated(r);
    }
}

void SimulatedGame::Frame() {
    engine_->Frame();
    if (settings_.playBonus) {
        bonusPlayer_.Act(engine_->Now());
    }
}

void SimulatedGame::ApplyPlayerSettings() {
    BalanceStore::Store(settings_.balance);
    if (settings_.totalSpin) {
        Prefs::SetInt("totalSpin", *settings_.totalSpin);
    }
    if (settings_.level) {
        Prefs::SetInt("playerLevel", *settings_.level);
    }
}

SimulatedGame::Stop SimulatedGame::Play(const std::function<bool()>& done) {
    WebClient& web = WebClient::Instance();
    if (!machine_->isAuto) {
        machine_->Cycle().ToggleAuto();
    }
    int64_t seen = evaluated_;
    double lastEvaluation = engine_->Now();
    while (!done()) {
        if (web.Pending() > 0 && !AwaitReplies(web)) {
            return Stop::ServerSilent;
        }
        Frame();
        if (evaluated_ != seen) {
            seen = evaluated_;
            lastEvaluation = engine_->Now();
        } else if (engine_->Now() - lastEvaluation > kStallSeconds) {
            return Stop::Stalled;
        }
    }
    return Stop::Done;
}

SimulatedGame::Stop SimulatedGame::Settle() {
    SlotMachine& m = *machine_;
    if (m.isAuto) {
        m.Cycle().ToggleAuto();
    }
    WebClient& web = WebClient::Instance();
    const double start = engine_->Now();
    for (;;) {
        if (web.Pending() > 0 && !AwaitReplies(web)) {
            return Stop::ServerSilent;
        }
        // A bonus trigger with a pick bonus to open is followed by it; without one nothing follows.
        const bool bonusComing = m.inBonus && m.FindBonus(SymbolKind::Bonus) != nullptr;
        const bool bonusOpen = BonusController::Instance && BonusController::Instance->IsOpen();
        const bool settled = m.isInput && !m.IsSpinning() && !m.Ledger().ClaimHeld() &&
                             m.totalFreeSpins <= 0 && m.timeCounter <= 0 && !bonusComing && !bonusOpen &&
                             !held_ && web.Pending() == 0;
        if (settled) {
            return Stop::Done;
        }
        if (engine_->Now() - start > kStallSeconds) {
            return Stop::Stalled;
        }
        Frame();
    }
}

SimulatedGame::Stop SimulatedGame::NewPlayer() {
    const Stop stop = Settle();
    if (stop != Stop::Done) {
        return stop;
    }
    SlotMachine& m = *machine_;
    ApplyPlayerSettings();
    m.totalSpin = settings_.totalSpin.value_or(0);
    Prefs::SetInt("totalSpin", m.totalSpin);
    const int level = settings_.level.value_or(1);
    Prefs::SetInt("playerLevel", level);
    if (Experience* x = Experience::Instance) {
        x->vLevel = level;
        x->vCurrExp = 0;
        x->vExpLeft = x->ExperiencePoints(x->vLevel);
    }
    m.Bets().SetLine();  // the bet of the level
    m.SetMoney(settings_.balance);
    return Stop::Done;
}

void SimulatedGame::Finish() {
    WebClient::Instance().PollUntilIdle(5);
}

}  // namespace nl
