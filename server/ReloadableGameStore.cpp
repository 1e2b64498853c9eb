// The game store behind a swap, so that SIGHUP can reopen the database without a restart.
#include "server/ReloadableGameStore.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>

namespace nl {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds as a fraction, from the steady clock, so a change of the system's time cannot distort a
// measured call.
double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

ReloadableGameStore::ReloadableGameStore(Opener open, Metrics& metrics, std::string file)
    : open_(std::move(open)), metrics_(metrics), file_(std::move(file)) {}

// The first open takes the same path as a later reload; closing the store that is not there yet
// does nothing.
bool ReloadableGameStore::Open(std::string* error) {
    return Reload(error);
}

bool ReloadableGameStore::Reload(std::string* error) {
    // The exclusive lock is held through both the close and the open, so no call can see the gap
    // between them. A slow open therefore holds up every store call.
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // Closed before the file is opened again: one store on the file at a time. The store puts
    // its log only into the file it belongs to (it notices a file replaced or written over),
    // and opens only a whole database.
    current_.reset();
    // A failed open leaves null here, with the old store already gone. With() turns that into a
    // failure for each call until a later Reload succeeds.
    current_ = open_(error);
    return current_ != nullptr;
}

// The one way from the public methods to the store. The shared lock lets calls run side by side
// and is held until `call` returns, so Reload cannot destroy the store under it. `operation` names
// the metric, and null leaves the call unmeasured. `error` must not be null, as it is written
// without a check.
template <typename Result, typename Call>
Result ReloadableGameStore::With(const char* operation, std::string* error, Result failed, Call call) {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    if (!current_) {
        *error = "the database is not open (a reload failed)";
        // A refused call is still counted as a failure, with a time of 0 because no store was
        // asked.
        if (operation != nullptr) {
            metrics_.ObserveStore(operation, 0, false);
        }
        return failed;
    }
    // Timed only once the lock is held, so waiting for a reload does not count as store time.
    const auto start = Clock::now();
    Result result = call(*current_);
    if (operation != nullptr) {
        // Success is the result's truth: true for a bool, holding a value for an optional.
        metrics_.ObserveStore(operation, Since(start), static_cast<bool>(result));
    }
    return result;
}

bool ReloadableGameStore::Probe(std::string* error) {
    struct stat st {};
    // An open SQLite file stays readable after its name is deleted, so a read alone would not show
    // the loss; hence the look at the path first.
    if (!file_.empty() && stat(file_.c_str(), &st) != 0) {
        *error = "the database file " + file_ + " is gone";
        return false;
    }
    // Drops any text the caller's string held before, so what it holds afterwards comes from this
    // probe.
    error->clear();
    return With(nullptr, error, false, [error](GameStore& store) {
        if (store.Ready()) {
            return true;
        }
        *error = "the store does not answer";
        return false;
    });
}

bool ReloadableGameStore::Ready() {
    std::string ignored;
    // Probe writes its reason unconditionally, so it gets a string even though the reason is
    // dropped.
    return Probe(&ignored);
}

bool ReloadableGameStore::SaveRecord(const PlayerRecord& record, std::string* error) {
    return With("save_record", error, false,
                [&](GameStore& store) { return store.SaveRecord(record, error); });
}

std::optional<std::vector<RankedPlayer>> ReloadableGameStore::SaveAndRank(const PlayerRecord& record,
                                                                          int topCount, std::string* error) {
    return With("save_and_rank", error, std::optional<std::vector<RankedPlayer>>(),
                [&](GameStore& store) { return store.SaveAndRank(record, topCount, error); });
}

std::optional<Coins> ReloadableGameStore::AddToPool(const std::string& game, Coins add, Coins seed,
                                                    const std::string& addId, std::string* error) {
    return With("add_to_pool", error, std::optional<Coins>(), [&](GameStore& store) {
        auto pool = store.AddToPool(game, add, seed, addId, error);
        if (pool) {
            // Set while the shared lock is still held, so the amount comes from the store now
            // open. A failed add leaves the last known amount in place.
            metrics_.SetPool(game, *pool);
        }
        return pool;
    });
}

std::optional<Coins> ReloadableGameStore::ClaimPool(const std::string& game, Coins add, Coins seed,
                                                    const std::string& claimId, std::string* error) {
    return With("claim_pool", error, std::optional<Coins>(), [&](GameStore& store) {
        auto paid = store.ClaimPool(game, add, seed, claimId, error);
        if (paid) {
            // After a claim the pool holds its seed again, unless others added meanwhile: read it.
            std::string ignored;
            // Asks `store` directly, not this class's own PoolAmount, which would take the shared
            // lock a second time on the same thread: undefined for a shared_mutex, and a deadlock
            // if a reload were waiting between the two. Should this read fail, the claim still
            // returns what it paid and only the metric stays as it was. The read's time counts
            // towards claim_pool.
            if (auto now = store.PoolAmount(game, &ignored)) {
                metrics_.SetPool(game, *now);
            }
        }
        return paid;
    });
}

std::optional<std::vector<PlayerRecord>> ReloadableGameStore::AvatarsOfRecords(std::string* error) {
    return With(nullptr, error, std::optional<std::vector<PlayerRecord>>(),
                [&](GameStore& store) { return store.AvatarsOfRecords(error); });
}

std::optional<Coins> ReloadableGameStore::PoolAmount(const std::string& game, std::string* error) {
    return With(nullptr, error, std::optional<Coins>(),
                [&](GameStore& store) { return store.PoolAmount(game, error); });
}

std::optional<std::pair<int64_t, Coins>> ReloadableGameStore::ClaimTotals(const std::string& game,
                                                                          std::string* error) {
    return With(nullptr, error, std::optional<std::pair<int64_t, Coins>>(),
                [&](GameStore& store) { return store.ClaimTotals(game, error); });
}

std::optional<std::string> ReloadableGameStore::BoardKey(std::string* error) {
    return With(nullptr, error, std::optional<std::string>(),
                [&](GameStore& store) { return store.BoardKey(error); });
}

std::optional<DeviceCredential> ReloadableGameStore::FindCredential(const std::string& device,
                                                                    std::string* error) {
    return With(nullptr, error, std::optional<DeviceCredential>(),
                [&](GameStore& store) { return store.FindCredential(device, error); });
}

bool ReloadableGameStore::RegisterDevice(const std::string& device, const DeviceCredential& credential,
                                         std::string* error) {
    return With(nullptr, error, false,
                [&](GameStore& store) { return store.RegisterDevice(device, credential, error); });
}

}  // namespace nl
