#include "server/SqliteGameStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "server/DeviceSecret.h"

namespace nl {

namespace {

// 1: amounts as floating point; 2: amounts as exact decimal text, claims with identifiers;
// 3: contributions with identifiers, the database's own identifier; 4: device credentials and
// the board key (an older database gains them, empty, on its first open).
constexpr int kSchemaVersion = 4;
constexpr int kBusyTimeoutMs = 5000;
// A log grown past this (one large transaction) is cut back to it once copied.
// A copy beside the commits goes round again (up to kCopyRounds times) until a round finds fewer
// than kFewFrames new pages.
constexpr int kCopyRounds = 6;
constexpr int kFewFrames = 100;
constexpr const char* kLogSizeLimit = "PRAGMA journal_size_limit=8388608";
// Identifiers of contributions older than their lifetime are forgotten every this many batches.
constexpr uint64_t kPruneEveryBatches = 4096;

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS players(
    game TEXT NOT NULL,
    device TEXT NOT NULL,
    name TEXT NOT NULL,
    exp INTEGER NOT NULL,
    level INTEGER NOT NULL,
    credit REAL NOT NULL,
    avatar TEXT NOT NULL,
    updated INTEGER NOT NULL,
    PRIMARY KEY(game, device)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS players_board ON players(game, exp DESC, level DESC, credit DESC, device);
CREATE TABLE IF NOT EXISTS pools(
    game TEXT PRIMARY KEY,
    amount TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS claims(
    id INTEGER PRIMARY KEY,
    game TEXT NOT NULL,
    amount TEXT NOT NULL,
    claimed INTEGER NOT NULL,
    claim_id TEXT,
    UNIQUE(game, claim_id)
);
CREATE TABLE IF NOT EXISTS contributions(
    game TEXT NOT NULL,
    add_id TEXT NOT NULL,
    added INTEGER NOT NULL,
    PRIMARY KEY(game, add_id)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS contributions_added ON contributions(added);
CREATE TABLE IF NOT EXISTS store_info(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
INSERT OR IGNORE INTO store_info(key, value) VALUES('id', lower(hex(randomblob(16))));
CREATE TABLE IF NOT EXISTS devices(
    device TEXT PRIMARY KEY,
    salt TEXT NOT NULL,
    hash TEXT NOT NULL,
    registered INTEGER NOT NULL
) WITHOUT ROWID;
)SQL";

// Schema 1 kept amounts as REAL; they are rewritten as the exact decimal of each double.
const char* const kFromVersion1 = R"SQL(
ALTER TABLE pools RENAME TO pools_v1;
ALTER TABLE claims RENAME TO claims_v1;
)SQL";

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One use of a prepared statement; values are only ever bound, never spliced into the SQL
// text. The statement belongs to the store's cache: it is reset and unbound when this use ends,
// ready for the next.
class Statement {
public:
    // stmt may be null when preparing failed: Bind and Step then report failure, and Error gives
    // the connection's message.
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // Without the reset a half-read SELECT would stay active and keep its read lock. A reset alone
    // keeps the bound values, so they are cleared too, or the next use could inherit them.
    ~Statement() {
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string
    // may be passed. A failed bind leaves bound_ false, and Step then refuses to run the statement
    // with a value missing.
    Statement& Bind(int i, const std::string& v) {
        bound_ =
            bound_ && Ok() &&
            sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        bound_ = bound_ && Ok() && sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
        return *this;
    }
    Statement& BindNull(int i) {
        bound_ = bound_ && Ok() && sqlite3_bind_null(stmt_, i) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, double v) {
        bound_ = bound_ && Ok() && sqlite3_bind_double(stmt_, i, v) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (!Ok() || !bound_) {
            return SQLITE_ERROR;
        }
        return sqlite3_step(stmt_);
    }
    // For statements that return no rows; a row counts as failure here.
    bool Run() { return Step() == SQLITE_DONE; }

    // Columns count from 0, unlike parameters, and may be read only after Step returned
    // SQLITE_ROW.
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    double Real(int col) const { return sqlite3_column_double(stmt_, col); }
    std::string Text(int col) const {
        // The text is fetched before its size, because fetching it may convert the value and
        // change the byte count. NULL reads as an empty string.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p == nullptr ? std::string()
                            : std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
    }
    std::string Error() const { return sqlite3_errmsg(db_); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool bound_ = true;
};

// ReadPlayer reads these by position, so a change in the order here needs the same change there.
const char* const kBoardColumns = "game, device, name, exp, level, credit, avatar";

uint32_t BigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Whether the file is an SQLite database with every page its header counts: a zero-byte file,
// garbage and a copy cut short are not.
bool CheckFile(const std::string& path, std::string* why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *why = "cannot read the database " + path;
        return false;
    }
    unsigned char header[100];
    const size_t got = std::fread(header, 1, sizeof header, f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    if (size == 0) {
        *why = "the database " + path + " is an empty file";
        return false;
    }
    if (got < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) {
        *why = "the file " + path + " is not an SQLite database";
        return false;
    }
    uint32_t pageSize = BigEndian(header + 16, 2);
    pageSize = pageSize == 1 ? 65536 : pageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        *why = "the database " + path + " has a broken header";
        return false;
    }
    // The page count in the header holds when it was written with the change counter.
    const uint32_t pages = BigEndian(header + 28, 4);
    const bool counted = BigEndian(header + 24, 4) == BigEndian(header + 92, 4) && pages > 0;
    if (size % pageSize != 0 || (counted && static_cast<unsigned long long>(size) <
                                                static_cast<unsigned long long>(pages) * pageSize)) {
        *why = "the database " + path + " is cut short: " + std::to_string(size) + " bytes of " +
               std::to_string(static_cast<unsigned long long>(pages) * pageSize);
        return false;
    }
    return true;
}

PlayerRecord ReadPlayer(const Statement& s) {
    PlayerRecord r;
    r.game = s.Text(0);
    r.device = s.Text(1);
    r.name = s.Text(2);
    r.exp = s.Int(3);
    r.level = static_cast<int>(s.Int(4));
    r.credit = s.Real(5);
    r.avatar = s.Text(6);
    return r;
}

}  // namespace

std::unique_ptr<SqliteGameStore> SqliteGameStore::Open(const std::string& path, std::string* error,
                                                       Durability durability) {
    return OpenAt(path, error, durability, false);
}

std::unique_ptr<SqliteGameStore> SqliteGameStore::OpenAt(const std::string& path, std::string* error,
                                                         Durability durability, bool takeUp) {
    // A file that is there must be a whole database: an empty or cut-short one is never taken
    // for a new database, nor read as far as it goes.
    struct stat st {};
    std::string why;
    const bool file = !path.empty() && path != ":memory:";
    if (file && stat(path.c_str(), &st) == 0 && !CheckFile(path, &why)) {
        SetError(error, why);
        return nullptr;
    }
    // A log without its database would be replayed into the new one.
    if (file && stat(path.c_str(), &st) != 0 && stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0) {
        SetError(error, "the database " + path + " is missing but its log " + path +
                            "-wal is there: put the database back, or move the log away to start anew");
        return nullptr;
    }
    sqlite3* db = nullptr;
    // A database taken up under the running server must be there already: a missing one is
    // never quietly made anew.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (takeUp ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        SetError(error,
                 "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteGameStore> store(new SqliteGameStore(db, path, durability));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);

    // A file of another program is left alone rather than gaining our tables.
    int version = -1;
    {
        Statement s(db, store->Prepared("PRAGMA user_version"));
        if (s.Step() == SQLITE_ROW) {
            version = static_cast<int>(s.Int(0));
        } else {
            SetError(error, "cannot read the database " + path + ": " + s.Error());
            return nullptr;
        }
    }
    if (version == 0) {
        Statement s(db, store->Prepared("SELECT count(*) FROM sqlite_schema"));
        if (s.Step() != SQLITE_ROW || s.Int(0) != 0) {
            SetError(error, "the database " + path + " holds tables of another program");
            return nullptr;
        }
        if (takeUp) {
            SetError(error, "the database " + path + " is empty: it holds no books of this server");
            return nullptr;
        }
    } else if (version > kSchemaVersion || version < 1) {
        SetError(error, "the database " + path + " has schema version " + std::to_string(version) +
                            ", this server knows " + std::to_string(kSchemaVersion));
        return nullptr;
    }
    if (takeUp) {
        // Every page read back and checked before anything is written to it.
        Statement s(db, store->Prepared("PRAGMA quick_check(1)"));
        if (s.Step() != SQLITE_ROW || s.Text(0) != "ok") {
            SetError(error, "the database " + path + " fails its check: " +
                                (s.Ok() ? s.Text(0) : std::string(sqlite3_errmsg(db))));
            return nullptr;
        }
    }

    const bool scratch = durability == Durability::Scratch;
    // A scratch file takes its lock once and keeps it, instead of taking and releasing file locks
    // around every transaction, keeps its rollback journal in memory (no journal file, no
    // write-ahead log to checkpoint) and never waits for the disk.
    if ((scratch && !store->Exec("PRAGMA locking_mode=EXCLUSIVE", &why)) ||
        !store->Exec(scratch ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=WAL", &why) ||
        !store->Exec(scratch ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL", &why) ||
        (!scratch && !store->Exec(kLogSizeLimit, &why)) || !store->Begin(&why) ||
        (version == 1 && !store->Migrate(version, &why)) || !store->Exec(kSchema, &why) ||
        !store->EnsureBoardKey(&why) ||
        !store->Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), &why) ||
        !store->Commit(&why)) {
        store->Rollback();
        SetError(error, "cannot set up the database " + path + ": " + why);
        return nullptr;
    }
    store->Watch();
    // The file the connection now has open, to notice it being deleted, replaced or written by
    // someone else.
    store->known_ = store->Identify().value_or(FileIdentity{});
    return store;
}

void SqliteGameStore::Watch() {
    // The log's length after each commit; the checkpoints are ours (AfterCommit), none is made
    // inside a commit by SQLite itself.
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int frames) {
            static_cast<SqliteGameStore*>(self)->walFrames_ = frames;
            return SQLITE_OK;
        },
        this);
}

SqliteGameStore::~SqliteGameStore() {
    {
        std::lock_guard<std::mutex> lock(copyMutex_);
        stopCopying_ = true;
        copyChanged_.notify_all();
    }
    if (copier_.joinable()) {
        copier_.join();
    }
    // Closing copies the log into the database: only into the file it belongs to.
    std::lock_guard<std::mutex> lock(mutex_);
    Drop();
}

void SqliteGameStore::Drop() {
    SettleCopy();
    if (db_ == nullptr || path_.empty() || path_ == ":memory:") {
        CloseConnection();
        return;
    }
    const std::optional<FileIdentity> now = Identify();
    const bool same = now && now->device == known_.device && now->inode == known_.inode;
    if (same && !(*now == known_)) {
        // The file this connection has open was written over by someone else: its log is not
        // copied into what is there now but kept aside.
        Abandon();
        return;
    }
    // SQLite copies the log into the file and removes it only while the file is still at the
    // path; otherwise it leaves the log there, which then belongs to a file that is elsewhere.
    CloseConnection();
    walFrames_ = 0;
    if (!now) {
        orphanLogOf_ = known_;  // the file may come back; the log is its own
    } else if (!same) {
        KeepLogAside();  // another file is at the path: the log must never go into it
    }
}

void SqliteGameStore::KeepLogAside() {
    const std::string log = path_ + "-wal";
    struct stat st {};
    if (stat(log.c_str(), &st) == 0) {
        if (st.st_size > 0) {
            std::string aside = log + ".replaced-" + std::to_string(UnixNow());
            for (int n = 1; stat(aside.c_str(), &st) == 0; ++n) {
                aside = log + ".replaced-" + std::to_string(UnixNow()) + "-" + std::to_string(n);
            }
            if (std::rename(log.c_str(), aside.c_str()) == 0) {
                std::fprintf(stderr, "game-server: the log of the database that was there is kept as %s\n",
                             aside.c_str());
            } else {
                std::fprintf(stderr, "game-server: cannot move the old log %s aside\n", log.c_str());
            }
        } else {
            std::remove(log.c_str());
        }
    }
    std::remove((path_ + "-shm").c_str());
    orphanLogOf_.reset();
}

// Statements go first: sqlite3_close refuses to close a connection that still has any. No
// Statement may be alive here. The null db_ tells Usable to reconnect.
void SqliteGameStore::CloseConnection() {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
}

std::optional<SqliteGameStore::FileIdentity> SqliteGameStore::Identify() const {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = static_cast<unsigned long>(st.st_dev);
    id.inode = static_cast<unsigned long>(st.st_ino);
    // A scratch database is written in place at every commit; a durable one only by its own
    // checkpoints, so any other change of its size or time is someone else's.
    if (durability_ == Durability::Durable) {
        id.size = static_cast<long long>(st.st_size);
        id.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    }
    return id;
}

std::string SqliteGameStore::DatabaseId() {
    Statement s(db_, Prepared("SELECT value FROM store_info WHERE key = 'id'"));
    return s.Step() == SQLITE_ROW ? s.Text(0) : std::string("?");
}

bool SqliteGameStore::EnsureBoardKey(std::string* error) {
    std::optional<std::string> key = DeviceSecret::RandomHex(32);
    if (!key) {
        SetError(error, "no random bytes for the board key");
        return false;
    }
    Statement s(db_, Prepared("INSERT OR IGNORE INTO store_info(key, value) VALUES('board_key', ?1)"));
    s.Bind(1, *key);
    if (!s.Run()) {
        SetError(error, "cannot keep the board key: " + s.Error());
        return false;
    }
    return true;
}

std::optional<std::string> SqliteGameStore::BoardKey(std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error)) {
        return std::nullopt;
    }
    Statement s(db_, Prepared("SELECT value FROM store_info WHERE key = 'board_key'"));
    if (s.Step() != SQLITE_ROW) {
        SetError(error, "cannot read the board key: " + s.Error());
        return std::nullopt;
    }
    return s.Text(0);
}

std::optional<DeviceCredential> SqliteGameStore::FindCredential(const std::string& device,
                                                                std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error)) {
        return std::nullopt;
    }
    Statement s(db_, Prepared("SELECT salt, hash FROM devices WHERE device = ?1"));
    s.Bind(1, device);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
        return DeviceCredential{s.Text(0), s.Text(1)};
    }
    SetError(error, rc == SQLITE_DONE ? std::string() : "cannot read the device: " + s.Error());
    return std::nullopt;
}

bool SqliteGameStore::RegisterDevice(const std::string& device, const DeviceCredential& credential,
                                     std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error) || !Begin(error)) {
        return false;
    }
    Statement s(
        db_,
        Prepared("INSERT OR IGNORE INTO devices(device, salt, hash, registered) VALUES(?1, ?2, ?3, ?4)"));
    s.Bind(1, device).Bind(2, credential.salt).Bind(3, credential.hash).Bind(4, UnixNow());
    if (!s.Run()) {
        SetError(error, "cannot register the device: " + s.Error());
        Rollback();
        return false;
    }
    const bool registered = sqlite3_changes(db_) == 1;
    if (!Commit(error)) {
        Rollback();
        return false;
    }
    AfterCommit();
    SetError(error, std::string());
    return registered;
}

void SqliteGameStore::AfterCommit() {
    if (db_ == nullptr) {
        return;
    }
    Copy state;
    {
        std::lock_guard<std::mutex> lock(copyMutex_);
        state = copy_;
    }
    if (state == Copy::Done) {
        // The bulk of the log is in the file: the pages committed meanwhile are few.
        SettleCopy();
        CheckpointHere();
        return;
    }
    if (walFrames_ < kCheckpointFrames) {
        return;
    }
    const bool ownThread = durability_ == Durability::Durable && !path_.empty() && path_ != ":memory:";
    if (!ownThread || walFrames_ >= kLogLimitFrames) {
        // The copy cannot keep up (or there is no thread for it): the log is copied here, after
        // the copy in progress, so it never grows past the limit.
        SettleCopy();
        CheckpointHere();
        return;
    }
    if (state == Copy::Idle) {
        std::lock_guard<std::mutex> lock(copyMutex_);
        copy_ = Copy::Wanted;
        copyOf_ = known_;
        if (!copier_.joinable()) {
            copier_ = std::thread([this] { CopyLoop(); });
        }
        copyChanged_.notify_all();
    }
}

void SqliteGameStore::CheckpointHere() {
    // The store's lock is held, so no commit of this server runs beside the copy and it takes
    // the whole log; the next commit starts the log again from its beginning.
    int logFrames = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied) ==
        SQLITE_OK) {
        walFrames_ = logFrames - copied;
        if (std::optional<FileIdentity> now = Identify()) {
            known_ = *now;
        }
    }
}

void SqliteGameStore::CopyLoop() {
    std::unique_lock<std::mutex> lock(copyMutex_);
    for (;;) {
        copyChanged_.wait(lock, [this] { return stopCopying_ || copy_ == Copy::Wanted; });
        if (stopCopying_) {
            return;
        }
        copy_ = Copy::Running;
        const FileIdentity of = copyOf_;
        lock.unlock();
        const bool copied = CopyLog(of);
        lock.lock();
        copy_ = copied ? Copy::Done : Copy::Idle;
        copyChanged_.notify_all();
    }
}

bool SqliteGameStore::CopyLog(const FileIdentity& identity) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // This connection never copies on closing: the store's own connection is the last one.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Only into the file the log was written against (the connection opened the path just now).
    const std::optional<FileIdentity> now = Identify();
    bool copied = false;
    // A read first: the connection finds the log only once it has looked at the database.
    if (now && now->device == identity.device && now->inode == identity.inode &&
        sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // Again while the commits meanwhile added many pages, so that few are left for the
        // commit that copies the rest.
        int before = 0;
        for (int round = 0; round < kCopyRounds; ++round) {
            int logFrames = 0;
            int done = 0;
            if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &done) !=
                    SQLITE_OK ||
                done <= 0) {
                break;
            }
            copied = true;
            if (logFrames - before < kFewFrames) {
                break;
            }
            before = logFrames;
        }
    }
    sqlite3_close(db);
    return copied;
}

bool SqliteGameStore::SettleCopy() {
    bool copied = false;
    {
        std::unique_lock<std::mutex> lock(copyMutex_);
        copyChanged_.wait(lock, [this] { return copy_ != Copy::Running; });
        copied = copy_ == Copy::Done;
        copy_ = Copy::Idle;
    }
    // The copy changed the file's size and time: noted, so that it is not taken for someone
    // else's write once no copy is under way.
    const std::optional<FileIdentity> now = copied ? Identify() : std::nullopt;
    if (now && now->device == known_.device && now->inode == known_.inode) {
        known_ = *now;
    }
    return copied;
}

void SqliteGameStore::Abandon() {
    SettleCopy();
    if (db_ != nullptr) {
        // Closing would copy the log into the file at the path, which no longer holds what the
        // log was written against.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        CloseConnection();
    }
    walFrames_ = 0;
    KeepLogAside();
}

bool SqliteGameStore::TakeUp(std::string* error) {
    const std::optional<FileIdentity> seen = Identify();
    std::string why;
    std::unique_ptr<SqliteGameStore> fresh;
    // A log beside the file: the one this store left for its own file when that went away is
    // that file's, and comes back with it; for another file it is kept aside. Any other log
    // keeps the file out: it may belong to another one.
    struct stat st {};
    if (orphanLogOf_ && seen &&
        (seen->device != orphanLogOf_->device || seen->inode != orphanLogOf_->inode)) {
        KeepLogAside();
    }
    if (!orphanLogOf_ && stat((path_ + "-wal").c_str(), &st) == 0 && st.st_size > 0) {
        // Not remembered as refused: the file may be fine once the log is gone.
        SetError(error, "the database " + path_ + " has a log beside it that may not be its own (" + path_ +
                            "-wal); move it away to take the database up");
        return false;
    }
    if (CheckFile(path_, &why)) {
        fresh = OpenAt(path_, &why, durability_, true);
    }
    if (!fresh) {
        std::fprintf(stderr, "game-server: not taking up %s: %s\n", path_.c_str(), why.c_str());
        refused_ = seen;
        refusedWhy_ = why;
        SetError(error, why);
        return false;
    }
    std::swap(db_, fresh->db_);
    std::swap(statements_, fresh->statements_);
    known_ = fresh->known_;
    refused_.reset();
    orphanLogOf_.reset();
    Watch();
    std::fprintf(stderr, "game-server: took up the database %s (id %s)\n", path_.c_str(),
                 DatabaseId().c_str());
    return true;
}

bool SqliteGameStore::Usable(std::string* error) {
    // A database in memory has no file to lose: its connection is the database.
    if (db_ != nullptr && (path_.empty() || path_ == ":memory:")) {
        return true;
    }
    const std::optional<FileIdentity> now = Identify();
    if (db_ != nullptr && now && *now == known_) {
        return true;
    }
    if (db_ != nullptr && now && now->device == known_.device && now->inode == known_.inode) {
        // The store's own copy of its log changes the file's size and time as it goes.
        std::lock_guard<std::mutex> lock(copyMutex_);
        if (copy_ == Copy::Running || copy_ == Copy::Done) {
            return true;
        }
    }
    if (db_ != nullptr) {
        std::fprintf(stderr, "game-server: the database %s was %s; dropping the connection\n", path_.c_str(),
                     !now ? "deleted or moved away"
                     : now->device != known_.device || now->inode != known_.inode
                         ? "replaced"
                         : "written over by another program");
        Drop();
    }
    if (!now) {
        SetError(error, "the database " + path_ + " is gone");
        return false;
    }
    if (refused_ && *refused_ == *now) {
        SetError(error, refusedWhy_);
        return false;
    }
    return TakeUp(error);
}

std::optional<std::vector<PlayerRecord>> SqliteGameStore::AvatarsOfRecords(std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error)) {
        return std::nullopt;
    }
    Statement s(db_, Prepared("SELECT game, device, avatar FROM players"));
    std::vector<PlayerRecord> records;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        PlayerRecord r;
        r.game = s.Text(0);
        r.device = s.Text(1);
        r.avatar = s.Text(2);
        records.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        SetError(error, "cannot read the players: " + s.Error());
        return std::nullopt;
    }
    return records;
}

bool SqliteGameStore::Ready() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Usable(nullptr);
}

// Runs one or more statements separated by semicolons, outside the statement cache. SQLite
// allocates the message, so it is freed here; freeing null is harmless.
bool SqliteGameStore::Exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        SetError(error, message != nullptr ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// IMMEDIATE takes the write lock at once, so two writers never both read the old pool.
bool SqliteGameStore::Begin(std::string* error) {
    Statement s(db_, Prepared("BEGIN IMMEDIATE"));
    if (!s.Run()) {
        SetError(error, s.Error());
        return false;
    }
    return true;
}

// A failed commit can leave the transaction open, so callers follow it with Rollback.
bool SqliteGameStore::Commit(std::string* error) {
    Statement s(db_, Prepared("COMMIT"));
    if (!s.Run()) {
        SetError(error, s.Error());
        return false;
    }
    return true;
}

// Autocommit is 0 only inside a transaction. SQLite ends the transaction by itself on some errors,
// such as a full disk, and a ROLLBACK would then be an error of its own; the test lets callers use
// this on any failure path.
void SqliteGameStore::Rollback() {
    if (sqlite3_get_autocommit(db_) == 0) {
        Statement s(db_, Prepared("ROLLBACK"));
        s.Run();
    }
}

// Keeps one statement per SQL text until the connection closes. Two live Statement objects must
// not share a text, as they would step and reset the same cursor. A failed prepare is not cached,
// so the next use tries again.
sqlite3_stmt* SqliteGameStore::Prepared(const char* sql) {
    auto it = statements_.find(std::string_view(sql));
    if (it != statements_.end()) {
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;  // the use reports the connection's error
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

// The new values replace the stored ones for the same game and device, even when exp is lower. The
// caller opens and ends the transaction.
bool SqliteGameStore::WriteRecord(const PlayerRecord& r, std::string* error) {
    Statement s(db_, Prepared("INSERT INTO players(game, device, name, exp, level, credit, avatar, updated) "
                              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                              "ON CONFLICT(game, device) DO UPDATE SET name = excluded.name, "
                              "exp = excluded.exp, level = excluded.level, credit = excluded.credit, "
                              "avatar = excluded.avatar, updated = excluded.updated"));
    // level is an int, which could convert to either the int64_t or the double overload; the cast
    // picks one.
    s.Bind(1, r.game).Bind(2, r.device).Bind(3, r.name).Bind(4, r.exp).Bind(5, static_cast<int64_t>(r.level));
    s.Bind(6, r.credit).Bind(7, r.avatar).Bind(8, UnixNow());
    if (!s.Run()) {
        SetError(error, "cannot save the record: " + s.Error());
        return false;
    }
    return true;
}

bool SqliteGameStore::SaveRecord(const PlayerRecord& record, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error) || !Begin(error)) {
        return false;
    }
    if (!WriteRecord(record, error) || !Commit(error)) {
        Rollback();
        return false;
    }
    AfterCommit();
    return true;
}

std::optional<std::vector<RankedPlayer>> SqliteGameStore::SaveAndRank(const PlayerRecord& record,
                                                                      int topCount, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error) || !Begin(error)) {
        return std::nullopt;
    }
    auto fail = [this] {
        Rollback();
        return std::nullopt;
    };
    if (!WriteRecord(record, error)) {
        return fail();
    }

    std::vector<RankedPlayer> board;
    bool ownListed = false;
    {
        static const std::string kTop =
            std::string("SELECT ") + kBoardColumns +
            " FROM players WHERE game = ?1 ORDER BY exp DESC, level DESC, credit DESC, device ASC LIMIT ?2";
        Statement s(db_, Prepared(kTop.c_str()));
        s.Bind(1, record.game).Bind(2, static_cast<int64_t>(topCount < 0 ? 0 : topCount));
        int rc;
        while ((rc = s.Step()) == SQLITE_ROW) {
            RankedPlayer row{ReadPlayer(s), static_cast<int64_t>(board.size()) + 1};
            ownListed = ownListed || row.record.device == record.device;
            board.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            SetError(error, "cannot read the board: " + s.Error());
            return fail();
        }
    }
    if (!ownListed) {
        // Everyone strictly ahead in the board order, plus one.
        Statement s(db_,
                    Prepared("SELECT count(*) FROM players WHERE game = ?1 AND (exp > ?2 OR (exp = ?2 AND "
                             "(level > ?3 OR (level = ?3 AND (credit > ?4 OR (credit = ?4 AND "
                             "device < ?5))))))"));
        s.Bind(1, record.game).Bind(2, record.exp).Bind(3, static_cast<int64_t>(record.level));
        s.Bind(4, record.credit).Bind(5, record.device);
        if (s.Step() != SQLITE_ROW) {
            SetError(error, "cannot rank the player: " + s.Error());
            return fail();
        }
        board.push_back(RankedPlayer{record, s.Int(0) + 1});
    }
    if (!Commit(error)) {
        return fail();
    }
    AfterCommit();
    return board;
}

// Runs inside Open's transaction: renames the old tables, creates the new ones, copies the rows
// and drops the old. On false, Open rolls all of it back.
bool SqliteGameStore::Migrate(int from, std::string* error) {
    if (from != 1 || !Exec(kFromVersion1, error) || !Exec(kSchema, error)) {
        return false;
    }
    // Each double as the shortest decimal that reads back as it.
    auto exact = [](double value) { return Coins::FromDouble(value).value_or(Coins()).ToString(); };
    {
        Statement read(db_, Prepared("SELECT game, amount FROM pools_v1"));
        int rc;
        while ((rc = read.Step()) == SQLITE_ROW) {
            Statement write(db_, Prepared("INSERT INTO pools(game, amount) VALUES(?1, ?2)"));
            write.Bind(1, read.Text(0)).Bind(2, exact(read.Real(1)));
            if (!write.Run()) {
                SetError(error, "cannot copy a pool: " + write.Error());
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            SetError(error, "cannot read the old pools: " + read.Error());
            return false;
        }
    }
    {
        Statement read(db_, Prepared("SELECT id, game, amount, claimed FROM claims_v1"));
        int rc;
        while ((rc = read.Step()) == SQLITE_ROW) {
            Statement write(db_,
                            Prepared("INSERT INTO claims(id, game, amount, claimed) VALUES(?1, ?2, ?3, ?4)"));
            // Old claims keep their id and get no claim_id; it stays NULL, which UNIQUE allows
            // many times.
            write.Bind(1, read.Int(0))
                .Bind(2, read.Text(1))
                .Bind(3, exact(read.Real(2)))
                .Bind(4, read.Int(3));
            if (!write.Run()) {
                SetError(error, "cannot copy a claim: " + write.Error());
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            SetError(error, "cannot read the old claims: " + read.Error());
            return false;
        }
    }
    // Both reading statements were reset at the end of their blocks; SQLite will not drop a table
    // that a statement is still reading.
    return Exec("DROP TABLE pools_v1; DROP TABLE claims_v1;", error);
}

// Has three outcomes: an amount; nothing with an empty error when the game has no pool yet;
// nothing with a reason when reading failed. Only the error text tells the last two apart.
std::optional<Coins> SqliteGameStore::ReadPool(const std::string& game, std::string* error) {
    Statement s(db_, Prepared("SELECT amount FROM pools WHERE game = ?1"));
    s.Bind(1, game);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        std::optional<Coins> amount = Coins::Parse(s.Text(0));
        if (!amount) {
            SetError(error, "the pool of " + game + " holds an amount that does not read: " + s.Text(0));
        }
        return amount;
    }
    if (rc != SQLITE_DONE) {
        SetError(error, "cannot read the pool: " + s.Error());
    } else {
        SetError(error, "");
    }
    return std::nullopt;
}

std::optional<Coins> SqliteGameStore::AddLocked(const std::string& game, Coins add, Coins seed,
                                                const std::string& addId, std::string* error) {
    std::string why;
    if (!addId.empty()) {
        // The identifier is taken first: taken already, the contribution was counted before.
        Statement s(db_, Prepared("INSERT INTO contributions(game, add_id, added) VALUES(?1, ?2, ?3) "
                                  "ON CONFLICT(game, add_id) DO NOTHING"));
        s.Bind(1, game).Bind(2, addId).Bind(3, UnixNow());
        if (!s.Run()) {
            SetError(error, "cannot note the contribution: " + s.Error());
            return std::nullopt;
        }
        if (sqlite3_changes(db_) == 0) {
            std::optional<Coins> pool = ReadPool(game, &why);
            if (!pool) {
                SetError(error, why.empty() ? "a counted contribution has no pool" : why);
            }
            return pool;
        }
    }
    // A pool first touched is created at the seed, then the contribution lands on it. The sum
    // is taken here, exactly; the transaction holds the write lock, so nobody adds in between.
    std::optional<Coins> old = ReadPool(game, &why);
    if (!old && !why.empty()) {
        SetError(error, why);
        return std::nullopt;
    }
    std::optional<Coins> amount = old.value_or(seed).Plus(add);
    if (!amount) {
        SetError(error, kPoolFull);
        return std::nullopt;
    }
    Statement s(db_, Prepared("INSERT INTO pools(game, amount) VALUES(?1, ?2) "
                              "ON CONFLICT(game) DO UPDATE SET amount = excluded.amount"));
    s.Bind(1, game).Bind(2, amount->ToString());
    if (!s.Run()) {
        SetError(error, "cannot add to the pool: " + s.Error());
        return std::nullopt;
    }
    return amount;
}

std::optional<Coins> SqliteGameStore::AddToPool(const std::string& game, Coins add, Coins seed,
                                                const std::string& addId, std::string* error) {
    // One transaction for all the contributions that arrive while the one before commits.
    return queue_.Add(game, add, seed, addId, error,
                      [this](const std::vector<ContributionQueue::Item*>& batch) { CommitBatch(batch); });
}

void SqliteGameStore::CommitBatch(const std::vector<ContributionQueue::Item*>& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    if (!Usable(&error) || !Begin(&error)) {
        for (ContributionQueue::Item* p : batch) {
            p->error = error;
        }
        return;
    }
    for (ContributionQueue::Item* p : batch) {
        // A contribution refused on its own (a pool at its limit) writes nothing and leaves the
        // others of the batch alone; a failing statement fails them all.
        p->result = AddLocked(*p->game, p->add, p->seed, *p->addId, &p->error);
        if (!p->result && sqlite3_get_autocommit(db_) != 0) {
            break;
        }
    }
    if (++batches_ % kPruneEveryBatches == 0 && sqlite3_get_autocommit(db_) == 0) {
        Statement prune(db_, Prepared("DELETE FROM contributions WHERE added < ?1"));
        prune.Bind(1, UnixNow() - kAddIdLifetimeSeconds);
        prune.Run();  // what is not pruned now is pruned next time
    }
    if (!Commit(&error)) {
        Rollback();
        for (ContributionQueue::Item* p : batch) {
            p->result.reset();
            p->error = error;
        }
        return;
    }
    AfterCommit();
}

std::optional<Coins> SqliteGameStore::ClaimPool(const std::string& game, Coins add, Coins seed,
                                                const std::string& claimId, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error) || !Begin(error)) {
        return std::nullopt;
    }
    if (!claimId.empty()) {
        // A claim already made answers with what it paid, and nothing changes.
        Statement s(db_, Prepared("SELECT amount FROM claims WHERE game = ?1 AND claim_id = ?2"));
        s.Bind(1, game).Bind(2, claimId);
        const int rc = s.Step();
        if (rc == SQLITE_ROW) {
            std::optional<Coins> paid = Coins::Parse(s.Text(0));
            if (!paid) {
                SetError(error, "a claim holds an amount that does not read: " + s.Text(0));
            }
            Rollback();
            return paid;
        }
        if (rc != SQLITE_DONE) {
            SetError(error, "cannot read the claims: " + s.Error());
            Rollback();
            return std::nullopt;
        }
    }
    std::optional<Coins> paid = AddLocked(game, add, seed, std::string(), error);
    if (!paid) {
        Rollback();
        return std::nullopt;
    }
    Statement reset(db_, Prepared("UPDATE pools SET amount = ?2 WHERE game = ?1"));
    reset.Bind(1, game).Bind(2, seed.ToString());
    Statement log(db_,
                  Prepared("INSERT INTO claims(game, amount, claimed, claim_id) VALUES(?1, ?2, ?3, ?4)"));
    log.Bind(1, game).Bind(2, paid->ToString()).Bind(3, UnixNow());
    if (claimId.empty()) {
        log.BindNull(4);
    } else {
        log.Bind(4, claimId);
    }
    if (!reset.Run() || !log.Run() || !Commit(error)) {
        SetError(error, std::string("cannot pay out the pool: ") + sqlite3_errmsg(db_));
        Rollback();
        return std::nullopt;
    }
    AfterCommit();
    return paid;
}

// A single SELECT needs no transaction of its own. Nothing with an empty error means the game has
// no pool yet.
std::optional<Coins> SqliteGameStore::PoolAmount(const std::string& game, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error)) {
        return std::nullopt;
    }
    return ReadPool(game, error);
}

// Adds the amounts up here as Coins, because SQL's sum() would turn the text into floating point.
// A game without claims gives a count of 0, not an error.
std::optional<std::pair<int64_t, Coins>> SqliteGameStore::ClaimTotals(const std::string& game,
                                                                      std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error)) {
        return std::nullopt;
    }
    Statement s(db_, Prepared("SELECT amount FROM claims WHERE game = ?1"));
    s.Bind(1, game);
    int64_t count = 0;
    Coins total;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        std::optional<Coins> amount = Coins::Parse(s.Text(0));
        std::optional<Coins> sum = amount ? total.Plus(*amount) : std::nullopt;
        if (!sum) {
            SetError(error, "a claim holds an amount that does not read: " + s.Text(0));
            return std::nullopt;
        }
        total = *sum;
        ++count;
    }
    // The loop also ends on an error, and a partial total must not pass for the full one.
    if (rc != SQLITE_DONE) {
        SetError(error, "cannot read the claims: " + s.Error());
        return std::nullopt;
    }
    return std::make_pair(count, total);
}

}  // namespace nl
