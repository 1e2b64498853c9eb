#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/GameStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nl {

// The default GameStore: one SQLite file in WAL mode. The server's threads share one
// connection and take turns through a lock, so each call's transaction runs alone (concurrent
// contributions are committed together, in one transaction per batch); BEGIN
// IMMEDIATE and a busy time-out keep that true when another process opens the same file.
// Commits use synchronous=NORMAL: a crash of the server keeps every committed call, a power
// loss may drop the last few. A database file deleted or replaced under the server is noticed
// on the next call, which fails (the server answers 503) until a database is back.
class SqliteGameStore : public GameStore {
public:
    // Durable: what a server keeps. Scratch: a database thrown away when its process ends (a
    // simulation's), held by this process alone and written without waiting for the disk.
    enum class Durability { Durable, Scratch };

    // Opens or creates the database (and its tables). Nothing, with the reason, when the file
    // cannot be opened or is not a database of ours.
    static std::unique_ptr<SqliteGameStore> Open(const std::string& path, std::string* error,
                                                 Durability durability = Durability::Durable);
    ~SqliteGameStore() override;
    SqliteGameStore(const SqliteGameStore&) = delete;
    SqliteGameStore& operator=(const SqliteGameStore&) = delete;

    bool SaveRecord(const PlayerRecord& record, std::string* error) override;
    std::optional<std::vector<RankedPlayer>> SaveAndRank(const PlayerRecord& record, int topCount,
                                                         std::string* error) override;
    std::optional<Coins> AddToPool(const std::string& game, Coins add, Coins seed,
                                   std::string* error) override;
    std::optional<Coins> ClaimPool(const std::string& game, Coins add, Coins seed, const std::string& claimId,
                                   std::string* error) override;

    std::optional<Coins> PoolAmount(const std::string& game, std::string* error) override;
    std::optional<std::pair<int64_t, Coins>> ClaimTotals(const std::string& game,
                                                         std::string* error) override;

private:
    SqliteGameStore(sqlite3* db, std::string path, Durability durability)
        : db_(db), path_(std::move(path)), durability_(durability) {}
    // Whether the connection still writes to the file at the path. A file deleted or replaced
    // under the running server is noticed here: the connection is dropped (what it wrote since
    // would be lost) and calls fail until a database is back at the path, which is then opened.
    bool Usable(std::string* error);
    void CloseConnection();
    // The file at the path now: false when there is none.
    bool Identify(unsigned long* device, unsigned long* inode) const;
    bool Exec(const char* sql, std::string* error);
    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();
    bool WriteRecord(const PlayerRecord& record, std::string* error);
    // The cached statement of this SQL text, prepared on its first use; nothing when it does
    // not compile. Used under the lock only.
    sqlite3_stmt* Prepared(const char* sql);
    // Adds to the pool inside the caller's transaction; the new amount.
    std::optional<Coins> AddLocked(const std::string& game, Coins add, Coins seed, std::string* error);
    // The pool's amount; nothing with an empty error when there is no pool yet.
    std::optional<Coins> ReadPool(const std::string& game, std::string* error);
    // Rewrites a database of schema 1 (amounts as floating point) to exact amounts.
    bool Migrate(int from, std::string* error);

    // One contribution waiting for the next batch to commit it.
    struct PendingAdd {
        static constexpr int kWaiting = 0;
        static constexpr int kLead = 1;  // commit the next batch
        static constexpr int kDone = 2;
        const std::string* game;
        Coins add;
        Coins seed;
        std::optional<Coins> result;
        std::string error;
        std::atomic<int> state{kWaiting};
    };
    // Adds the batch's contributions in one transaction and fills in their results.
    void CommitBatch(const std::vector<PendingAdd*>& batch);

    // Copies the write-ahead log into the database now and then, on a thread of its own.
    void StartCheckpoints();
    std::thread checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool stopping_ = false;

    std::mutex queueMutex_;
    std::vector<PendingAdd*> pending_;
    bool committing_ = false;

    sqlite3* db_;
    std::string path_;
    Durability durability_;
    unsigned long device_ = 0;
    unsigned long inode_ = 0;
    std::mutex mutex_;
    // Keyed by the SQL text; looked up by view, so a use allocates nothing.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

}  // namespace nl
