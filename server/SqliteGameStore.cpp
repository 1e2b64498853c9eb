#include "server/SqliteGameStore.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <utility>

namespace nl {

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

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
    amount REAL NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS claims(
    id INTEGER PRIMARY KEY,
    game TEXT NOT NULL,
    amount REAL NOT NULL,
    claimed INTEGER NOT NULL
);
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

// One prepared statement; values are only ever bound, never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    Statement& Bind(int i, const std::string& v) {
        bound_ = bound_ && sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()),
                                             SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        bound_ = bound_ && sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, double v) {
        bound_ = bound_ && sqlite3_bind_double(stmt_, i, v) == SQLITE_OK;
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
    sqlite3_stmt* stmt_ = nullptr;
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

std::unique_ptr<SqliteGameStore> SqliteGameStore::Open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        SetError(error,
                 "cannot open the database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteGameStore> store(new SqliteGameStore(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);

    // A file of another program is left alone rather than gaining our tables.
    int version = -1;
    {
        Statement s(db, "PRAGMA user_version");
        if (s.Step() == SQLITE_ROW) {
            version = static_cast<int>(s.Int(0));
        } else {
            SetError(error, "cannot read the database " + path + ": " + s.Error());
            return nullptr;
        }
    }
    if (version == 0) {
        Statement s(db, "SELECT count(*) FROM sqlite_schema");
        if (s.Step() != SQLITE_ROW || s.Int(0) != 0) {
            SetError(error, "the database " + path + " holds tables of another program");
            return nullptr;
        }
    } else if (version != kSchemaVersion) {
        SetError(error, "the database " + path + " has schema version " + std::to_string(version) +
                            ", this server knows " + std::to_string(kSchemaVersion));
        return nullptr;
    }

    std::string why;
    if (!store->Exec("PRAGMA journal_mode=WAL", &why) || !store->Exec("PRAGMA synchronous=NORMAL", &why) ||
        !store->Begin(&why) || !store->Exec(kSchema, &why) ||
        !store->Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), &why) ||
        !store->Commit(&why)) {
        store->Rollback();
        SetError(error, "cannot set up the database " + path + ": " + why);
        return nullptr;
    }
    return store;
}

SqliteGameStore::~SqliteGameStore() {
    sqlite3_close(db_);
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
    return Exec("BEGIN IMMEDIATE", error);
}

bool SqliteGameStore::Commit(std::string* error) {
    return Exec("COMMIT", error);
}

void SqliteGameStore::Rollback() {
    if (sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

bool SqliteGameStore::WriteRecord(const PlayerRecord& r, std::string* error) {
    Statement s(db_,
                "INSERT INTO players(game, device, name, exp, level, credit, avatar, updated) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                "ON CONFLICT(game, device) DO UPDATE SET name = excluded.name, exp = excluded.exp, "
                "level = excluded.level, credit = excluded.credit, avatar = excluded.avatar, "
                "updated = excluded.updated");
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
    if (!Begin(error)) {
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
    if (!Begin(error)) {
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
        Statement s(db_,
                    (std::string("SELECT ") + kBoardColumns +
                     " FROM players WHERE game = ?1 ORDER BY exp DESC, level DESC, credit DESC, device ASC "
                     "LIMIT ?2")
                        .c_str());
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
                    "SELECT count(*) FROM players WHERE game = ?1 AND (exp > ?2 OR (exp = ?2 AND (level > ?3 "
                    "OR (level = ?3 AND (credit > ?4 OR (credit = ?4 AND device < ?5))))))");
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

std::optional<double> SqliteGameStore::ReadPool(const std::string& game, std::string* error) {
    Statement s(db_, "SELECT amount FROM pools WHERE game = ?1");
    s.Bind(1, game);
    int rc = s.Step();
    if (rc == SQLITE_ROW) {
        return s.Real(0);
    }
    if (rc != SQLITE_DONE) {
        SetError(error, "cannot read the pool: " + s.Error());
    } else {
        SetError(error, "");
    }
    return std::nullopt;
}

bool SqliteGameStore::AddLocked(const std::string& game, double add, double seed, std::string* error) {
    Statement create(db_, "INSERT INTO pools(game, amount) VALUES(?1, ?2) ON CONFLICT(game) DO NOTHING");
    create.Bind(1, game).Bind(2, seed);
    if (!create.Run()) {
        SetError(error, "cannot create the pool: " + create.Error());
        return false;
    }
    Statement update(db_, "UPDATE pools SET amount = amount + ?2 WHERE game = ?1");
    update.Bind(1, game).Bind(2, add);
    if (!update.Run()) {
        SetError(error, "cannot add to the pool: " + update.Error());
        return false;
    }
    return true;
}

std::optional<double> SqliteGameStore::AddToPool(const std::string& game, double add, double seed,
                                                 std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Begin(error)) {
        return std::nullopt;
    }
    std::optional<double> amount;
    if (!AddLocked(game, add, seed, error) || !(amount = ReadPool(game, error)) || !Commit(error)) {
        Rollback();
        return std::nullopt;
    }
    return amount;
}

std::optional<double> SqliteGameStore::ClaimPool(const std::string& game, double add, double seed,
                                                 std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Begin(error)) {
        return std::nullopt;
    }
    std::optional<double> paid;
    if (!AddLocked(game, add, seed, error) || !(paid = ReadPool(game, error))) {
        Rollback();
        return std::nullopt;
    }
    Statement reset(db_, "UPDATE pools SET amount = ?2 WHERE game = ?1");
    reset.Bind(1, game).Bind(2, seed);
    Statement log(db_, "INSERT INTO claims(game, amount, claimed) VALUES(?1, ?2, ?3)");
    log.Bind(1, game).Bind(2, *paid).Bind(3, UnixNow());
    if (!reset.Run() || !log.Run() || !Commit(error)) {
        SetError(error, std::string("cannot pay out the pool: ") + sqlite3_errmsg(db_));
        Rollback();
        return std::nullopt;
    }
    return paid;
}

std::optional<double> SqliteGameStore::PoolAmount(const std::string& game, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    return ReadPool(game, error);
}

std::optional<std::pair<int64_t, double>> SqliteGameStore::ClaimTotals(const std::string& game,
                                                                       std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    Statement s(db_, "SELECT count(*), total(amount) FROM claims WHERE game = ?1");
    s.Bind(1, game);
    if (s.Step() != SQLITE_ROW) {
        SetError(error, "cannot read the claims: " + s.Error());
        return std::nullopt;
    }
    return std::make_pair(s.Int(0), s.Real(1));
}

}  // namespace nl
