#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/ContributionQueue.h"
#include "server/GameStore.h"

struct pg_conn;

namespace nl {

// The GameStore for several server processes sharing one PostgreSQL database (behind one
// front). Amounts are `numeric(38,18)`: exact, like the SQLite store's text. Contributions that
// arrive together are committed together: one statement per batch (an upsert that adds the
// batch's sum in place and returns the new amount, with the batch's contribution identifiers
// taken in the same statement), so concurrent contributions from any number of servers never
// lose each other and a pool's row is updated once per batch, not once per spin. A claim locks
// its pool's row (SELECT ... FOR UPDATE) for its transaction, so two claims, on any servers,
// pay the pool once and the seed once, and a repeated claim identifier is seen by the second
// one. The board orders devices by bytes (COLLATE "C"), as the SQLite store does. Every
// statement is prepared once per connection.
//
// A pool of connections serves the server's threads. A connection found dropped is reset
// before its next use; a call that meets a database it cannot reach fails (the server answers
// 503) and the next call tries again.
class PostgresGameStore : public GameStore {
public:
    // `conninfo`: a libpq connection string or "postgresql://" URI; the password comes from
    // PGPASSFILE (or PGPASSWORD), never from a command line. Creates the tables when missing. Nothing with
    // the reason (without the connection string) when the database cannot be reached or set up.
    static std::unique_ptr<PostgresGameStore> Open(const std::string& conninfo, size_t connections,
                                                   std::string* error);
    ~PostgresGameStore() override;
    PostgresGameStore(const PostgresGameStore&) = delete;
    PostgresGameStore& operator=(const PostgresGameStore&) = delete;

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

    // "postgresql://" or "postgres://": the --db values that name this store.
    static bool IsConnectionUri(const std::string& text);
    // Whether the connection string holds a password (in the URI's user part or as a
    // parameter): one that must not come from a command line.
    static bool HasPassword(const std::string& conninfo);
    // The connection string without what may be secret (user, password, parameters), for
    // messages: "postgresql://db.example.org:5432/ninelines".
    static std::string Describe(const std::string& conninfo);

private:
    class Lease;
    PostgresGameStore(std::string conninfo, size_t connections)
        : conninfo_(std::move(conninfo)),
          capacity_(connections > 0 ? connections : 1),
          queue_((capacity_ + 3) / 4) {}
    // A connection for one call, made or reset when needed; null with the reason when the
    // database cannot be reached.
    pg_conn* Acquire(std::string* error);
    void Return(pg_conn* conn);
    pg_conn* Connect(std::string* error) const;
    // Commits one batch of contributions on one connection.
    void CommitBatch(const std::vector<ContributionQueue::Item*>& batch);
    // Commits the contributions of one seed in one statement; false when that statement failed
    // as a whole (the items hold the error).
    bool CommitSameSeed(pg_conn* conn, const std::vector<ContributionQueue::Item*>& items);

    std::string conninfo_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<pg_conn*> idle_;
    size_t open_ = 0;
    size_t capacity_ = 4;
    // Batches in flight at once: a few, so a batch need not wait for the one before while the
    // others fill, and most of the connections stay free for claims and records.
    ContributionQueue queue_;
    std::atomic<uint64_t> batches_{0};
};

}  // namespace nl
