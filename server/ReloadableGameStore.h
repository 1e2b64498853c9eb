#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/GameStore.h"
#include "server/Metrics.h"

namespace nl {

// The game store the server runs on, reopened in place on a reload: Reload() waits for the
// calls in progress (new ones wait behind it), closes the store and opens it again with the
// same opener. The store itself tells its file from one put in its place (SqliteGameStore: its
// log goes only into its own file, and only a whole database is opened), so a database
// restored at the path is taken up whole and never mixed with the old one's log. Should the
// open fail, every call fails (the server answers 503 and /readyz says why) until a later
// reload succeeds. Each call's time is observed in the metrics, and each pool amount a call returns is kept
// there, so /metrics shows the pools without asking the database.
class ReloadableGameStore : public GameStore {
public:
    using Opener = std::function<std::unique_ptr<GameStore>(std::string* error)>;

    // `file`: the SQLite file to check in Probe() ("" for a database server).
    ReloadableGameStore(Opener open, Metrics& metrics, std::string file = {});

    // Opens the store; false with the reason when it cannot.
    bool Open(std::string* error);
    bool Reload(std::string* error);
    // Whether the store answers now: its file is there and a read succeeds.
    bool Probe(std::string* error);

    bool SaveRecord(const PlayerRecord& record, std::string* error) override;
    std::optional<std::vector<RankedPlayer>> SaveAndRank(const PlayerRecord& record, int topCount,
                                                         std::string* error) override;
    using GameStore::AddToPool;
    std::optional<Coins> AddToPool(const std::string& game, Coins add, Coins seed, const std::string& addId,
                                   std::string* error) override;
    std::optional<Coins> ClaimPool(const std::string& game, Coins add, Coins seed, const std::string& claimId,
                                   std::string* error) override;
    std::optional<Coins> PoolAmount(const std::string& game, std::string* error) override;
    std::optional<std::pair<int64_t, Coins>> ClaimTotals(const std::string& game,
                                                         std::string* error) override;
    std::optional<std::string> BoardKey(std::string* error) override;
    std::optional<DeviceCredential> FindCredential(const std::string& device, std::string* error) override;
    bool RegisterDevice(const std::string& device, const DeviceCredential& credential,
                        std::string* error) override;
    std::optional<std::vector<PlayerRecord>> AvatarsOfRecords(std::string* error) override;
    bool Ready() override;

private:
    // Runs `call` on the open store under the shared lock; `failed` without one.
    template <typename Result, typename Call>
    Result With(const char* operation, std::string* error, Result failed, Call call);

    Opener open_;
    Metrics& metrics_;
    std::string file_;
    std::shared_mutex mutex_;
    std::unique_ptr<GameStore> current_;
};

}  // namespace nl
