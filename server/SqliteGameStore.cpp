#include "server/SqliteGameStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace nl {

namespace {

// A browser page has no threads: there SQLite copies the log into the database itself, on the
// commit that finds it long (its automatic checkpoint).
#ifdef __EMSCRIPTEN__
constexpr bool kCheckpointThread = false;
#else
constexpr bool kCheckpointThread = true;
#endif

// 1: amounts as floating point; 2: amounts as exact decimal text, claims with identifiers.
constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kCheckpointEvery = std::chrono::milliseconds(250);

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
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~Statement() {
        if (stmt_ != nullptr) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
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
    bool Run() { return Step() == SQLITE_DONE; }

    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    double Real(int col) const { return sqlite3_column_double(stmt_, col); }
    std::string Text(int col) const {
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

const char* const kBoardColumns = "game, device, name, exp, level, credit, avatar";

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
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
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
    } else if (version > kSchemaVersion || version < 1) {
        SetError(error, "the database " + path + " has schema version " + std::to_string(version) +
                            ", this server knows " + std::to_string(kSchemaVersion));
        return nullptr;
    }

    std::string why;
    const bool scratch = durability == Durability::Scratch;
    // A scratch file takes its lock once and keeps it, instead of taking and releasing file locks
    // around every transaction, keeps its rollback journal in memory (no journal file, no
    // write-ahead log to checkpoint) and never waits for the disk.
    if ((scratch && !store->Exec("PRAGMA locking_mode=EXCLUSIVE", &why)) ||
        !store->Exec(scratch ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=WAL", &why) ||
        !store->Exec(scratch ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL", &why) ||
        // Checkpoints run beside the writers (see StartCheckpoints), not inside a commit.
        (!scratch && kCheckpointThread && !store->Exec("PRAGMA wal_autocheckpoint=0", &why)) ||
        !store->Begin(&why) || (version == 1 && !store->Migrate(version, &why)) ||
        !store->Exec(kSchema, &why) ||
        !store->Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), &why) ||
        !store->Commit(&why)) {
        store->Rollback();
        SetError(error, "cannot set up the database " + path + ": " + why);
        return nullptr;
    }
    // The file the connection now has open, to notice it being deleted or replaced.
    store->Identify(&store->device_, &store->inode_);
    if (!scratch && kCheckpointThread) {
        store->StartCheckpoints();
    }
    return store;
}

SqliteGameStore::~SqliteGameStore() {
    if (checkpointer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(checkpointMutex_);
            stopping_ = true;
        }
        checkpointWake_.notify_all();
        checkpointer_.join();
    }
    CloseConnection();
}

void SqliteGameStore::StartCheckpoints() {
    checkpointer_ = std::thread([this] {
        // Its own connection, so copying the log into the database never holds up a commit;
        // a passive checkpoint takes no lock a writer waits for.
        sqlite3* db = nullptr;
        std::unique_lock<std::mutex> lock(checkpointMutex_);
        while (!checkpointWake_.wait_for(lock, kCheckpointEvery, [this] { return stopping_; })) {
            lock.unlock();
            if (db == nullptr &&
                sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                    SQLITE_OK) {
                sqlite3_close(db);
                db = nullptr;
            }
            if (db != nullptr && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                                           nullptr) != SQLITE_OK) {
                sqlite3_close(db);  // the file may be gone; open it again next time
                db = nullptr;
            }
            lock.lock();
        }
        sqlite3_close(db);
    });
}

void SqliteGameStore::CloseConnection() {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
}

bool SqliteGameStore::Identify(unsigned long* device, unsigned long* inode) const {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        return false;
    }
    *device = static_cast<unsigned long>(st.st_dev);
    *inode = static_cast<unsigned long>(st.st_ino);
    return true;
}

bool SqliteGameStore::Usable(std::string* error) {
    // A database in memory has no file to lose: its connection is the database.
    if (db_ != nullptr && (path_.empty() || path_ == ":memory:")) {
        return true;
    }
    unsigned long device = 0;
    unsigned long inode = 0;
    const bool present = Identify(&device, &inode);
    if (db_ != nullptr && present && device == device_ && inode == inode_) {
        return true;
    }
    if (db_ != nullptr) {
        std::fprintf(stderr, "game-server: the database %s was deleted or replaced; reconnecting\n",
                     path_.c_str());
        CloseConnection();
    }
    if (!present) {
        SetError(error, "the database " + path_ + " is gone");
        return false;
    }
    // A database is back at the path (restored, or put there by hand): take it up.
    std::string why;
    std::unique_ptr<SqliteGameStore> fresh = Open(path_, &why, durability_);
    if (!fresh) {
        SetError(error, why);
        return false;
    }
    std::swap(db_, fresh->db_);
    std::swap(statements_, fresh->statements_);
    device_ = fresh->device_;
    inode_ = fresh->inode_;
    return true;
}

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

bool SqliteGameStore::Commit(std::string* error) {
    Statement s(db_, Prepared("COMMIT"));
    if (!s.Run()) {
        SetError(error, s.Error());
        return false;
    }
    return true;
}

void SqliteGameStore::Rollback() {
    if (sqlite3_get_autocommit(db_) == 0) {
        Statement s(db_, Prepared("ROLLBACK"));
        s.Run();
    }
}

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

bool SqliteGameStore::WriteRecord(const PlayerRecord& r, std::string* error) {
    Statement s(db_, Prepared("INSERT INTO players(game, device, name, exp, level, credit, avatar, updated) "
                              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                              "ON CONFLICT(game, device) DO UPDATE SET name = excluded.name, "
                              "exp = excluded.exp, level = excluded.level, credit = excluded.credit, "
                              "avatar = excluded.avatar, updated = excluded.updated"));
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
    return board;
}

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
    return Exec("DROP TABLE pools_v1; DROP TABLE claims_v1;", error);
}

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
                                                std::string* error) {
    // A pool first touched is created at the seed, then the contribution lands on it. The sum
    // is taken here, exactly; the transaction holds the write lock, so nobody adds in between.
    std::string why;
    std::optional<Coins> old = ReadPool(game, &why);
    if (!old && !why.empty()) {
        SetError(error, why);
        return std::nullopt;
    }
    std::optional<Coins> amount = old.value_or(seed).Plus(add);
    if (!amount) {
        SetError(error, "the pool of " + game + " cannot grow past 10^20 coins");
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
                                                std::string* error) {
    // Contributions that arrive while a batch commits wait and go together in the next
    // transaction: one commit for many. Each caller is answered only once its own contribution
    // is committed, and is woken only for that (or to commit the next batch itself).
    PendingAdd mine{&game, add, seed};
    {
        std::lock_guard<std::mutex> queue(queueMutex_);
        pending_.push_back(&mine);
        if (!committing_) {
            committing_ = true;
            mine.state = PendingAdd::kLead;
        }
    }
    for (;;) {
        int state = mine.state.load();
        while (state == PendingAdd::kWaiting) {
            mine.state.wait(state);
            state = mine.state.load();
        }
        if (state == PendingAdd::kDone) {
            break;
        }
        std::vector<PendingAdd*> batch;
        {
            std::lock_guard<std::mutex> queue(queueMutex_);
            batch.swap(pending_);
        }
        CommitBatch(batch);
        // The next batch is committed by the first caller waiting for one, if any.
        {
            std::lock_guard<std::mutex> queue(queueMutex_);
            if (pending_.empty()) {
                committing_ = false;
            } else {
                pending_.front()->state = PendingAdd::kLead;
                pending_.front()->state.notify_one();
            }
        }
        for (PendingAdd* p : batch) {
            if (p != &mine) {
                p->state = PendingAdd::kDone;
                p->state.notify_one();
            }
        }
        mine.state = PendingAdd::kDone;
    }
    if (!mine.result) {
        SetError(error, mine.error);
    }
    return mine.result;
}

void SqliteGameStore::CommitBatch(const std::vector<PendingAdd*>& batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    if (!Usable(&error) || !Begin(&error)) {
        for (PendingAdd* p : batch) {
            p->error = error;
        }
        return;
    }
    for (PendingAdd* p : batch) {
        // A contribution refused on its own (a pool at its limit) writes nothing and leaves the
        // others of the batch alone; a failing statement fails them all.
        p->result = AddLocked(*p->game, p->add, p->seed, &p->error);
        if (!p->result && sqlite3_get_autocommit(db_) != 0) {
            break;
        }
    }
    if (!Commit(&error)) {
        Rollback();
        for (PendingAdd* p : batch) {
            p->result.reset();
            p->error = error;
        }
    }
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
    std::optional<Coins> paid = AddLocked(game, add, seed, error);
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
    return paid;
}

std::optional<Coins> SqliteGameStore::PoolAmount(const std::string& game, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Usable(error)) {
        return std::nullopt;
    }
    return ReadPool(game, error);
}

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
    if (rc != SQLITE_DONE) {
        SetError(error, "cannot read the claims: " + s.Error());
        return std::nullopt;
    }
    return std::make_pair(count, total);
}

}  // namespace nl
