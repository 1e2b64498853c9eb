#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/ContributionQueue.h"
#include "server/GameStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nl {

// The default GameStore: one SQLite file in WAL mode. The server's threads share one
// connection and take turns through a lock, so each call's transaction runs alone (concurrent
// contributions are committed together, in one transaction per batch); BEGIN
// IMMEDIATE and a busy time-out keep that true when another process opens the same file.
// Commits use synchronous=NORMAL: a crash of the server keeps every committed call, a power
// loss may drop the last few. The log is copied into the database once it holds
// kCheckpointFrames pages, mostly beside the commits rather than in their way (see there), so
// it stays a few megabytes however long the server runs, and closing leaves no log behind.
//
// The file belongs to this server while it runs. One deleted, moved away, replaced (renamed
// over) or written over in place under it is noticed on the next call: the connection is
// dropped, its log copied only into the file it belongs to (the one it has open) or, when that
// file was written over, kept aside ("<file>-wal.replaced-<time>"), never into another. The
// file at the path is then taken up only whole and checked (an SQLite database of ours with
// every page there, passing SQLite's quick check); until one is, calls fail (the server
// answers 503). Open refuses an empty or cut-short file as well.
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

    // Pages in the log that start a checkpoint after the next commit. The bulk of the log is
    // copied into the database on a thread of the store's own, on a connection of its own, while
    // commits go on; the next commit then copies the few pages that came meanwhile, so the log
    // starts again from its beginning. Only a log that reaches kLogLimitFrames all the same (a
    // copy that cannot keep up) is copied in the commit's path.
    static constexpr int kCheckpointFrames = 1000;
    static constexpr int kLogLimitFrames = 3 * kCheckpointFrames;

private:
    SqliteGameStore(sqlite3* db, std::string path, Durability durability)
        : db_(db), path_(std::move(path)), durability_(durability) {}
    // Open, or, for `takeUp`, a database put at the path under the running server: it must be
    // there, of ours and pass its check.
    static std::unique_ptr<SqliteGameStore> OpenAt(const std::string& path, std::string* error,
                                                   Durability durability, bool takeUp);
    // Follows the log's length after each commit.
    void Watch();
    std::string DatabaseId();
    // Makes the board key inside the set-up transaction when the database has none yet.
    bool EnsureBoardKey(std::string* error);
    // What tells one file at the path from another, or the same file written by someone else.
    struct FileIdentity {
        unsigned long device = 0;
        unsigned long inode = 0;
        long long size = 0;
        long long modifiedNs = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    // The file at the path now: nothing when there is none.
    std::optional<FileIdentity> Identify() const;
    // Whether the connection still writes to the file it opened, as it left it. A file deleted,
    // replaced or written by another program is noticed here: the connection is dropped and the
    // file at the path is taken up after a check, or calls fail until one passes.
    bool Usable(std::string* error);
    // Closes the connection: normally (its log copied into the file it has open, then removed)
    // unless that file was written over by someone else, when the log is abandoned.
    void Drop();
    // Closes the connection without copying its log into whatever is at the path now, and keeps
    // that log aside.
    void Abandon();
    // Moves the log at the path aside (and removes its index), so it goes into no other file.
    void KeepLogAside();
    // Opens the file at the path if it is a whole, sound database of ours; the reason if not.
    bool TakeUp(std::string* error);
    void CloseConnection();
    // After a commit: has the log copied into the database once it has grown to kCheckpointFrames.
    void AfterCommit();
    // Copies the log into the database on the connection, without waiting for anyone.
    void CheckpointHere();
    // The copying thread's work: one passive checkpoint of the file at the path on a connection
    // of its own, when it is still the file of `identity`.
    void CopyLoop();
    bool CopyLog(const FileIdentity& identity);
    // Waits for a copy in progress and drops one asked for; when a copy wrote to the file, notes
    // the file as it is now and answers true.
    bool SettleCopy();
    bool Exec(const char* sql, std::string* error);
    bool Begin(std::string* error);
    bool Commit(std::string* error);
    void Rollback();
    bool WriteRecord(const PlayerRecord& record, std::string* error);
    // The cached statement of this SQL text, prepared on its first use; nothing when it does
    // not compile. Used under the lock only.
    sqlite3_stmt* Prepared(const char* sql);
    // Adds to the pool inside the caller's transaction; the new amount. A contribution whose
    // identifier was seen adds nothing and answers the pool's amount.
    std::optional<Coins> AddLocked(const std::string& game, Coins add, Coins seed, const std::string& addId,
                                   std::string* error);
    // The pool's amount; nothing with an empty error when there is no pool yet.
    std::optional<Coins> ReadPool(const std::string& game, std::string* error);
    // Rewrites a database of schema 1 (amounts as floating point) to exact amounts.
    bool Migrate(int from, std::string* error);

    // Adds the batch's contributions in one transaction and fills in their results.
    void CommitBatch(const std::vector<ContributionQueue::Item*>& batch);

    ContributionQueue queue_;

    sqlite3* db_;
    std::string path_;
    Durability durability_;
    FileIdentity known_;                       // the file as this connection last left it
    std::optional<FileIdentity> refused_;      // a file at the path found unfit, not checked again
    std::optional<FileIdentity> orphanLogOf_;  // the file whose log this store left at the path
    std::string refusedWhy_;
    int walFrames_ = 0;  // pages in the log after the last commit
    // The copying thread (started at the first copy) and its state, under copyMutex_.
    enum class Copy { Idle, Wanted, Running, Done };
    std::thread copier_;
    std::mutex copyMutex_;
    std::condition_variable copyChanged_;
    Copy copy_ = Copy::Idle;
    FileIdentity copyOf_;
    bool stopCopying_ = false;
    uint64_t batches_ = 0;  // contribution batches committed, to prune old identifiers
    std::mutex mutex_;
    // Keyed by the SQL text; looked up by view, so a use allocates nothing.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

}  // namespace nl
