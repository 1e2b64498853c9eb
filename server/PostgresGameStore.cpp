/*
 * Keeps players, jackpot pools, claims and device credentials in PostgreSQL through a bounded set
 * of libpq connections. Open creates the tables and the board key before any statement is
 * prepared, then opens the first pooled connection. Each call borrows a connection through a
 * Lease, runs statements from kStatements as Result objects and gives the connection back, rolling
 * back whatever it left uncommitted. Contributions take a detour: AddToPool puts them in a queue,
 * and CommitBatch writes a whole batch and hands each caller its own result. Row locks and unique
 * keys in the database, not the mutex here, settle races between servers.
 */
#include "server/PostgresGameStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "server/DeviceSecret.h"

namespace nl {

namespace {

// How long a call waits while all connections are lent out before it fails.
constexpr auto kWaitForConnection = std::chrono::seconds(10);

// Taken by every server setting up the tables, so two starting at once do not race.
constexpr const char* kSchema = R"SQL(
BEGIN;
SELECT pg_advisory_xact_lock(7361029);
CREATE TABLE IF NOT EXISTS players(
    game text NOT NULL,
    device text COLLATE "C" NOT NULL,
    name text NOT NULL,
    exp bigint NOT NULL,
    level integer NOT NULL,
    credit double precision NOT NULL,
    avatar text NOT NULL,
    updated bigint NOT NULL,
    PRIMARY KEY(game, device)
);
CREATE INDEX IF NOT EXISTS players_board ON players(game, exp DESC, level DESC, credit DESC, device);
CREATE TABLE IF NOT EXISTS pools(
    game text PRIMARY KEY,
    amount numeric(38, 18) NOT NULL
);
CREATE TABLE IF NOT EXISTS claims(
    id bigserial PRIMARY KEY,
    game text NOT NULL,
    amount numeric(38, 18) NOT NULL,
    claimed bigint NOT NULL,
    claim_id text,
    UNIQUE(game, claim_id)
);
CREATE TABLE IF NOT EXISTS contributions(
    game text NOT NULL,
    add_id text COLLATE "C" NOT NULL,
    added bigint NOT NULL,
    PRIMARY KEY(game, add_id)
);
CREATE INDEX IF NOT EXISTS contributions_added ON contributions(added);
CREATE TABLE IF NOT EXISTS store_info(
    key text PRIMARY KEY,
    value text NOT NULL
);
CREATE TABLE IF NOT EXISTS devices(
    device text COLLATE "C" PRIMARY KEY,
    salt text NOT NULL,
    hash text NOT NULL,
    registered bigint NOT NULL
);
COMMIT;
)SQL";

// Bounds on any one statement and on a wait for a locked pool row.
constexpr const char* kSession = "SET statement_timeout = 10000; SET lock_timeout = 5000";
// Identifiers of contributions older than their lifetime are forgotten every this many batches.
constexpr uint64_t kPruneEveryBatches = 4096;
// numeric_value_out_of_range: a pool past numeric(38,18), which is 10^20 coins.
constexpr const char* kOverflow = "22003";

// A batch of contributions of one seed as one statement: $1 the games, $2 the amounts, $3 the
// identifiers (NULL for none), in the batch's order; $4 the seed; $5 the time. An identifier
// is taken only if no contribution took it before; the first contribution of the batch that
// carries it counts, the others (and any taken before) count nothing. Each pool touched gets
// the sum of its counted contributions once, in the order of the games, so batches of two
// servers lock the rows they share in the same order. Returned: ('p', game, amount) for each
// pool, ('k', game, identifier) for each identifier taken now.
constexpr const char* kAddBatch = R"SQL(
WITH input AS (
    SELECT t.game, t.amount, t.add_id, t.n
    FROM unnest($1::text[], $2::numeric[], $3::text[]) WITH ORDINALITY AS t(game, amount, add_id, n)
), fresh AS (
    INSERT INTO contributions(game, add_id, added)
    SELECT DISTINCT game, add_id, $5::bigint FROM input WHERE add_id IS NOT NULL
    ON CONFLICT (game, add_id) DO NOTHING
    RETURNING game, add_id
), firsts AS (
    SELECT game, add_id, min(n) AS n FROM input WHERE add_id IS NOT NULL GROUP BY game, add_id
), sums AS (
    SELECT i.game,
           coalesce(sum(i.amount) FILTER (WHERE i.add_id IS NULL OR (f.add_id IS NOT NULL AND k.n = i.n)), 0)
               AS total
    FROM input i
    LEFT JOIN fresh f ON f.game = i.game AND f.add_id = i.add_id
    LEFT JOIN firsts k ON k.game = i.game AND k.add_id = i.add_id
    GROUP BY i.game
), upserted AS (
    INSERT INTO pools(game, amount)
    SELECT game, $4::numeric + total FROM sums ORDER BY game
    ON CONFLICT (game) DO UPDATE SET amount = pools.amount + (EXCLUDED.amount - $4::numeric)
    RETURNING game, amount::text
)
SELECT 'p', game, amount FROM upserted
UNION ALL
SELECT 'k', game, add_id FROM fresh
)SQL";

// Every statement a call runs, prepared once on each connection under its name.
struct Named {
    // The name a Result is given must match one here exactly; a mismatch is noticed only when the
    // statement runs.
    const char* name;
    const char* sql;
};
// nl_top and nl_rank must keep the same order (exp, level, credit, then the smaller device), or a
// player's rank would disagree with the board. nl_rank counts only those strictly ahead, so the
// rank is its count plus one. These statements name the tables, so they can be prepared only after
// kSchema has run.
const Named kStatements[] = {
    {"nl_add", kAddBatch},
    {"nl_record",
     "INSERT INTO players(game, device, name, exp, level, credit, avatar, updated) "
     "VALUES($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (game, device) DO UPDATE SET "
     "name = EXCLUDED.name, exp = EXCLUDED.exp, level = EXCLUDED.level, credit = EXCLUDED.credit, "
     "avatar = EXCLUDED.avatar, updated = EXCLUDED.updated"},
    {"nl_top",
     "SELECT game, device, name, exp, level, credit, avatar FROM players WHERE game = $1 "
     "ORDER BY exp DESC, level DESC, credit DESC, device ASC LIMIT $2"},
    {"nl_rank",
     "SELECT count(*) FROM players WHERE game = $1 AND (exp > $2 OR (exp = $2 AND (level > $3 OR "
     "(level = $3 AND (credit > $4 OR (credit = $4 AND device < $5))))))"},
    {"nl_claim_open", "INSERT INTO pools(game, amount) VALUES($1, $2) ON CONFLICT (game) DO NOTHING"},
    {"nl_claim_lock", "SELECT amount::text FROM pools WHERE game = $1 FOR UPDATE"},
    {"nl_claim_earlier", "SELECT amount::text FROM claims WHERE game = $1 AND claim_id = $2"},
    {"nl_claim_reset", "UPDATE pools SET amount = $2 WHERE game = $1"},
    {"nl_claim_log", "INSERT INTO claims(game, amount, claimed, claim_id) VALUES($1, $2, $3, $4)"},
    {"nl_pool", "SELECT amount::text FROM pools WHERE game = $1"},
    {"nl_avatars", "SELECT game, device, avatar FROM players"},
    {"nl_totals", "SELECT count(*), coalesce(sum(amount), 0)::text FROM claims WHERE game = $1"},
    {"nl_prune", "DELETE FROM contributions WHERE added < $1"},
    {"nl_board_key", "SELECT value FROM store_info WHERE key = 'board_key'"},
    {"nl_credential", "SELECT salt, hash FROM devices WHERE device = $1"},
    {"nl_register",
     "INSERT INTO devices(device, salt, hash, registered) VALUES($1, $2, $3, $4) "
     "ON CONFLICT (device) DO NOTHING RETURNING device"},
};

// The board key is made by the first server to set the database up; later ones keep it.
constexpr const char* kBoardKey =
    "INSERT INTO store_info(key, value) VALUES('board_key', $1) ON CONFLICT (key) DO NOTHING";

// A caller that does not want the text passes null, so the functions here can hand their `error`
// on unchecked.
void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// libpq's message on one line.
std::string Message(PGconn* conn) {
    std::string text = PQerrorMessage(conn);
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    // libpq ends its messages with a newline, which the loop above has turned into a blank.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The shortest text that reads back as the same double, so the credit bound by nl_rank equals the
// one nl_record stored and the tie-break on equal credit works. It does not depend on the locale.
std::string Text(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

// One run of a prepared statement (by its name in kStatements), cleared when it goes. Values
// are only ever bound, never spliced into SQL text.
class Result {
public:
    // A null pointer in `params` binds SQL NULL, and an empty string binds an empty text. The
    // strings need to live only until the constructor returns, as the call is synchronous.
    Result(PGconn* conn, const char* name, std::initializer_list<const std::string*> params) {
        std::vector<const char*> values;
        for (const std::string* p : params) {
            values.push_back(p != nullptr ? p->c_str() : nullptr);
        }
        // The null arrays and the final 0 mean: types as prepared, values as text, results as
        // text. Hence the numbers are turned into strings by the callers and parsed again on the
        // way back.
        result_ =
            PQexecPrepared(conn, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result_);
        ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok_) {
            // Copied at once, because the next command on the connection overwrites its message.
            // libpq may return no result at all; that counts as a fatal error without an SQLSTATE,
            // and the state stays empty.
            error_ = Message(conn);
            const char* state = PQresultErrorField(result_, PG_DIAG_SQLSTATE);
            state_ = state != nullptr ? state : "";
        }
    }
    // PQclear accepts null. Copying is deleted because two owners would clear the same result
    // twice.
    ~Result() { PQclear(result_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    const std::string& State() const { return state_; }
    int Rows() const { return PQntuples(result_); }
    // An SQL NULL reads as an empty string here; IsNull tells the two apart.
    std::string Get(int row, int col) const { return PQgetvalue(result_, row, col); }
    bool IsNull(int row, int col) const { return PQgetisnull(result_, row, col) != 0; }

private:
    PGresult* result_ = nullptr;
    bool ok_ = false;
    std::string error_;
    std::string state_;
};

// The text may hold several statements, as kSchema does; PQexec stops at the first that fails.
// PostgreSQL answers COMMIT in an already failed transaction with a successful ROLLBACK, so a
// caller must have checked each statement before it sends COMMIT.
bool Exec(PGconn* conn, const char* sql, std::string* error) {
    PGresult* r = PQexec(conn, sql);
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        SetError(error, Message(conn));
    }
    PQclear(r);
    return ok;
}

void Rollback(PGconn* conn) {
    // Does nothing after a call that committed or never began a transaction, which spares it a
    // round trip. On a broken connection there is nothing to send; the server drops the
    // transaction itself.
    if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) != PQTRANS_IDLE) {
        PGresult* r = PQexec(conn, "ROLLBACK");
        PQclear(r);
    }
}

// Sets the session up and prepares every statement on a new or reset connection.
bool SetUpSession(PGconn* conn, std::string* error) {
    // Settings and prepared statements belong to the session and are lost with it, so this must
    // run again after each PQreset.
    if (!Exec(conn, kSession, error)) {
        return false;
    }
    for (const Named& s : kStatements) {
        // No parameter types are given, so the server infers them from the statement or its casts,
        // such as $1::text[] in kAddBatch.
        PGresult* r = PQprepare(conn, s.name, s.sql, 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            SetError(error, std::string("cannot prepare ") + s.name + ": " + Message(conn));
            return false;
        }
    }
    return true;
}

// A PostgreSQL array literal of the texts; a null pointer is NULL.
std::string ArrayLiteral(const std::vector<const std::string*>& items) {
    std::string text = "{";
    for (const std::string* item : items) {
        // More than the opening brace means an item is already in, so a comma is due.
        if (text.size() > 1) {
            text += ',';
        }
        if (item == nullptr) {
            text += "NULL";
            continue;
        }
        // Each text is quoted, so a comma, a brace or the word NULL inside it stays part of the
        // text. The items a"b and a null pointer give {"a\"b",NULL}, where only the second is SQL
        // NULL.
        text += '"';
        for (char c : *item) {
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
    }
    return text + "}";
}

std::optional<int64_t> Integer(const std::string& text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: "12x" and an empty text give nothing, not 12 or 0.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Text that is not a number gives 0, with no error reported.
double Real(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<Coins> Amount(const std::string& text, std::string* error) {
    std::optional<Coins> amount = Coins::Parse(text);
    if (!amount) {
        SetError(error, "an amount in the database does not read: " + text);
    }
    return amount;
}

// The column numbers follow the SELECT list of nl_top; the two must change together.
PlayerRecord ReadPlayer(const Result& r, int row) {
    PlayerRecord p;
    p.game = r.Get(row, 0);
    p.device = r.Get(row, 1);
    p.name = r.Get(row, 2);
    p.exp = Integer(r.Get(row, 3)).value_or(0);
    p.level = static_cast<int>(Integer(r.Get(row, 4)).value_or(0));
    p.credit = Real(r.Get(row, 5));
    p.avatar = r.Get(row, 6);
    return p;
}

// Inserts or overwrites the one row of this game and device, so the last write wins. It opens no
// transaction: SaveRecord runs it on its own, SaveAndRank inside a transaction.
bool WriteRecord(PGconn* conn, const PlayerRecord& r, std::string* error) {
    const std::string exp = std::to_string(r.exp), level = std::to_string(r.level), credit = Text(r.credit),
                      now = std::to_string(UnixNow());
    Result s(conn, "nl_record", {&r.game, &r.device, &r.name, &exp, &level, &credit, &r.avatar, &now});
    if (!s.Ok()) {
        SetError(error, "cannot save the record: " + s.Error());
    }
    return s.Ok();
}

}  // namespace

// A connection taken from the store for one call, given back when the call ends.
class PostgresGameStore::Lease {
public:
    // When no connection can be had, Get returns null and `error` holds the reason; each user must
    // test for that before the first statement.
    Lease(PostgresGameStore& store, std::string* error) : store_(store), conn_(store.Acquire(error)) {}
    ~Lease() {
        if (conn_ != nullptr) {
            // The early returns in SaveAndRank and ClaimPool rely on this: they leave their
            // transaction open, and here its changes are undone and its locks released before
            // another call can get the connection.
            Rollback(conn_);
            store_.Return(conn_);
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* Get() const { return conn_; }

private:
    PostgresGameStore& store_;
    PGconn* conn_;
};

bool PostgresGameStore::IsConnectionUri(const std::string& text) {
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// Looks for a password in two places: between the user and the '@' of a URI, and as a "password"
// keyword anywhere. It errs towards yes: a database named "passwords" is reported too.
bool PostgresGameStore::HasPassword(const std::string& conninfo) {
    // Lower case and percent-decoded, so that "PASSWORD=" and "pass%77ord=" are seen too.
    std::string text;
    for (size_t i = 0; i < conninfo.size(); ++i) {
        char c = conninfo[i];
        // Both hex digits must be there: "%70" becomes 'p', while a '%' without two hex digits
        // after it is kept as it is.
        if (c == '%' && i + 2 < conninfo.size() &&
            std::isxdigit(static_cast<unsigned char>(conninfo[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(conninfo[i + 2]))) {
            c = static_cast<char>(std::stoi(conninfo.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (IsConnectionUri(conninfo)) {
        const size_t start = conninfo.find("://") + 3;
        const std::string authority = conninfo.substr(start, conninfo.find_first_of("/?", start) - start);
        const size_t at = authority.rfind('@');
        if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos) {
            return true;
        }
    }
    return text.find("password") != std::string::npos;
}

std::string PostgresGameStore::Describe(const std::string& conninfo) {
    if (!IsConnectionUri(conninfo)) {
        return "the PostgreSQL database";
    }
    const size_t start = conninfo.find("://") + 3;
    std::string rest = conninfo.substr(start);
    rest = rest.substr(0, rest.find('?'));
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        rest = rest.substr(at + 1);
    }
    return conninfo.substr(0, start) + rest;
}

PGconn* PostgresGameStore::Connect(std::string* error) const {
    // The time-out comes first, so one given in the connection string wins.
    const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {"5", conninfo_.c_str(), nullptr};
    // The final 1 makes libpq expand the "dbname" value as a whole connection string or URI.
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        SetError(error, "cannot connect to " + Describe(conninfo_) + ": " +
                            (conn != nullptr ? Message(conn) : std::string("out of memory")));
        // A failed connection still has to be freed, and only after Message has read its text.
        // PQfinish accepts null.
        PQfinish(conn);
        return nullptr;
    }
    std::string why;
    if (!SetUpSession(conn, &why)) {
        SetError(error, "cannot set up a session: " + why);
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

// Returns a store only when the tables exist, the board key is kept and one connection is ready
// with every statement prepared. A wrong address or an unusable schema therefore shows at start
// and not at the first call.
std::unique_ptr<PostgresGameStore> PostgresGameStore::Open(const std::string& conninfo, size_t connections,
                                                           std::string* error) {
    std::unique_ptr<PostgresGameStore> store(new PostgresGameStore(conninfo, connections));
    // The tables first, on a connection of its own: the statements are prepared against them.
    {
        const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
        const char* const values[] = {"5", conninfo.c_str(), nullptr};
        PGconn* setup = PQconnectdbParams(keywords, values, 1);
        std::string why;
        const bool reached = setup != nullptr && PQstatus(setup) == CONNECTION_OK;
        if (reached && Exec(setup, kSchema, &why)) {
            // A new key is drawn at each start, but the insert keeps one that is already there and
            // still succeeds, so servers sharing a database end up with the same key.
            std::optional<std::string> key = DeviceSecret::RandomHex(32);
            const char* const params[] = {key ? key->c_str() : nullptr};
            PGresult* r =
                key ? PQexecParams(setup, kBoardKey, 1, nullptr, params, nullptr, nullptr, 0) : nullptr;
            // Without a key no statement was sent and the result is null, which PQresultStatus
            // reports as a fatal error; both failures thus take this branch.
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                why = key ? "cannot keep the board key: " + Message(setup)
                          : "no random bytes for the board key";
                PQclear(r);
                PQfinish(setup);
                SetError(error, "cannot set up " + Describe(conninfo) + ": " + why);
                return nullptr;
            }
            PQclear(r);
        } else {
            // Three cases: connected but the schema failed, not connected with libpq's reason, and
            // no connection object at all. Message needs the connection, so PQfinish comes after.
            SetError(error, (reached ? "cannot set up " : "cannot connect to ") + Describe(conninfo) + ": " +
                                (reached            ? why
                                 : setup != nullptr ? Message(setup)
                                                    : "out of memory"));
            PQfinish(setup);
            return nullptr;
        }
        PQfinish(setup);
    }
    PGconn* conn = store->Connect(error);
    if (conn == nullptr) {
        return nullptr;
    }
    // open_ counts idle and lent connections together. No lock is needed, as no other thread knows
    // the store yet.
    store->open_ = 1;
    store->idle_.push_back(conn);
    return store;
}

// Closes only the idle connections, so every Lease must have ended before the store goes.
PostgresGameStore::~PostgresGameStore() {
    for (PGconn* conn : idle_) {
        PQfinish(conn);
    }
}

// Picks or reserves a connection under the lock, then checks or opens it without the lock, so a
// slow network does not block other callers. Null means failure, with the reason in `error`.
PGconn* PostgresGameStore::Acquire(std::string* error) {
    PGconn* conn = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Either an idle connection or room for another will do. The predicate is tested again
        // after each wake-up, so a spurious one does no harm.
        if (!returned_.wait_for(lock, kWaitForConnection,
                                [this] { return !idle_.empty() || open_ < capacity_; })) {
            SetError(error, "no database connection came free");
            return nullptr;
        }
        if (!idle_.empty()) {
            conn = idle_.back();
            idle_.pop_back();
        } else {
            // The place is reserved before connecting. With a capacity of 4 and 3 open, one caller
            // raises the count to 4, and the next must wait although the fourth connection is not
            // up yet.
            ++open_;
        }
    }
    if (conn != nullptr) {
        // An idle connection has nothing to read unless the server ended it (a restart, a
        // terminated session, a dropped link): then it is made again rather than failing the call.
        pollfd p{PQsocket(conn), POLLIN, 0};
        // With a time-out of 0 poll returns at once: 0 means silence, anything else means data, a
        // hang-up or an error. The status is tested first because a broken connection may have no
        // socket, and poll ignores a negative descriptor.
        if (PQstatus(conn) != CONNECTION_OK || poll(&p, 1, 0) != 0) {
            PQreset(conn);
            // PQreset reconnects with the same parameters but to a new session, so the settings
            // and statements have to be set up again.
            if (PQstatus(conn) != CONNECTION_OK || !SetUpSession(conn, nullptr)) {
                SetError(error, "cannot reach " + Describe(conninfo_) + ": " + Message(conn));
                PQfinish(conn);
                conn = nullptr;
            }
        }
    } else {
        conn = Connect(error);
    }
    if (conn == nullptr) {
        // Gives the reserved place back and wakes a waiter, who may try to connect itself. Without
        // this each failure would lower the usable capacity for good.
        std::lock_guard<std::mutex> lock(mutex_);
        --open_;
        returned_.notify_one();
    }
    return conn;
}

void PostgresGameStore::Return(PGconn* conn) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(conn);
    // One connection serves one waiter, so waking one is enough. A connection that broke during
    // the call comes back too; Acquire checks it before its next use.
    returned_.notify_one();
}

bool PostgresGameStore::SaveRecord(const PlayerRecord& record, std::string* error) {
    Lease lease(*this, error);
    return lease.Get() != nullptr && WriteRecord(lease.Get(), record, error);
}

// Saves the record and reads the board in one transaction, so the board includes the new record.
// Players past the top are appended with their true rank: with a topCount of 10 and 41 players
// ahead, the result has 11 entries and the last has rank 42.
std::optional<std::vector<RankedPlayer>> PostgresGameStore::SaveAndRank(const PlayerRecord& record,
                                                                        int topCount, std::string* error) {
    Lease lease(*this, error);
    PGconn* conn = lease.Get();
    if (conn == nullptr || !Exec(conn, "BEGIN", error) || !WriteRecord(conn, record, error)) {
        return std::nullopt;
    }
    std::vector<RankedPlayer> board;
    bool ownListed = false;
    {
        // PostgreSQL rejects a negative LIMIT, so it becomes 0; the board then holds only the
        // player's own entry.
        const std::string limit = std::to_string(topCount < 0 ? 0 : topCount);
        Result s(conn, "nl_top", {&record.game, &limit});
        if (!s.Ok()) {
            SetError(error, "cannot read the board: " + s.Error());
            return std::nullopt;
        }
        for (int row = 0; row < s.Rows(); ++row) {
            // The rank is the position in the sorted rows: the size before the push, plus one.
            RankedPlayer p{ReadPlayer(s, row), static_cast<int64_t>(board.size()) + 1};
            ownListed = ownListed || p.record.device == record.device;
            board.push_back(std::move(p));
        }
    }
    if (!ownListed) {
        const std::string exp = std::to_string(record.exp), level = std::to_string(record.level),
                          credit = Text(record.credit);
        Result s(conn, "nl_rank", {&record.game, &exp, &level, &credit, &record.device});
        if (!s.Ok() || s.Rows() != 1) {
            SetError(error, "cannot rank the player: " + s.Error());
            return std::nullopt;
        }
        board.push_back(RankedPlayer{record, Integer(s.Get(0, 0)).value_or(0) + 1});
    }
    // The board is returned only once the record is committed; otherwise the caller would show a
    // score that was not kept.
    if (!Exec(conn, "COMMIT", error)) {
        return std::nullopt;
    }
    return board;
}

// Does not touch the database itself: the queue gets CommitBatch to call with a batch of items,
// and the outcome comes back through them.
std::optional<Coins> PostgresGameStore::AddToPool(const std::string& game, Coins add, Coins seed,
                                                  const std::string& addId, std::string* error) {
    return queue_.Add(game, add, seed, addId, error,
                      [this](const std::vector<ContributionQueue::Item*>& batch) { CommitBatch(batch); });
}

// Returns nothing; what became of each contribution is written to its item as a result or an
// error.
void PostgresGameStore::CommitBatch(const std::vector<ContributionQueue::Item*>& batch) {
    std::string error;
    Lease lease(*this, &error);
    if (lease.Get() == nullptr) {
        for (ContributionQueue::Item* p : batch) {
            p->error = error;
        }
        return;
    }
    // One statement per seed (a server has one seed, so one statement).
    std::vector<bool> done(batch.size(), false);
    // Groups the batch by seed, keeping its order. With the seeds A, B, A the first pass takes
    // items 0 and 2, the second takes item 1, and the third finds its item done.
    for (size_t first = 0; first < batch.size(); ++first) {
        if (done[first]) {
            continue;
        }
        std::vector<ContributionQueue::Item*> items;
        for (size_t i = first; i < batch.size(); ++i) {
            if (!done[i] && batch[i]->seed == batch[first]->seed) {
                items.push_back(batch[i]);
                done[i] = true;
            }
        }
        // The failed attempt was a single statement and changed nothing, so trying again cannot
        // count a contribution twice. Other errors are not retried, and a group of one would only
        // fail the same way.
        if (!CommitSameSeed(lease.Get(), items) && items.size() > 1 && items.front()->error == kPoolFull) {
            // A pool at its limit: each contribution alone, so only those that do not fit fail.
            for (ContributionQueue::Item* p : items) {
                CommitSameSeed(lease.Get(), {p});
            }
        }
    }
    // fetch_add returns the number before this batch, so pruning runs when that is 4095, 8191 and
    // so on. Concurrent batches get different numbers, so only one of them prunes. Once an
    // identifier is pruned, a contribution repeating it counts as new.
    if (batches_.fetch_add(1) % kPruneEveryBatches == kPruneEveryBatches - 1) {
        const std::string before = std::to_string(UnixNow() - kAddIdLifetimeSeconds);
        Result prune(lease.Get(), "nl_prune", {&before});  // what is not pruned now is pruned next time
    }
}

// Runs outside an explicit transaction, so the one statement commits entirely or not at all. All
// items must share a seed, because only that of the first is sent.
bool PostgresGameStore::CommitSameSeed(PGconn* conn, const std::vector<ContributionQueue::Item*>& items) {
    std::vector<const std::string*> games, ids;
    std::vector<std::string> amounts;
    amounts.reserve(items.size());
    for (ContributionQueue::Item* p : items) {
        games.push_back(p->game);
        // Without an identifier there is nothing to recognise a repeat by: NULL makes the
        // statement count the contribution each time.
        ids.push_back(p->addId->empty() ? nullptr : p->addId);
        amounts.push_back(p->add.ToString());
    }
    // The pointers are collected only once `amounts` is complete, since a growing vector could
    // move its strings.
    std::vector<const std::string*> amountPointers;
    for (const std::string& a : amounts) {
        amountPointers.push_back(&a);
    }
    const std::string gameArray = ArrayLiteral(games), amountArray = ArrayLiteral(amountPointers),
                      idArray = ArrayLiteral(ids), seed = items.front()->seed.ToString(),
                      now = std::to_string(UnixNow());
    Result s(conn, "nl_add", {&gameArray, &amountArray, &idArray, &seed, &now});
    if (!s.Ok()) {
        // CommitBatch compares the error with kPoolFull to decide on single retries, so an
        // overflow must be reported with exactly that text.
        const std::string why =
            s.State() == kOverflow ? std::string(kPoolFull) : "cannot add to the pool: " + s.Error();
        for (ContributionQueue::Item* p : items) {
            p->error = why;
        }
        return false;
    }
    // Each pool's new amount, and the identifiers taken now.
    std::vector<std::pair<std::string, Coins>> pools;
    std::vector<std::pair<std::string, std::string>> taken;
    for (int row = 0; row < s.Rows(); ++row) {
        if (s.Get(row, 0) == "p") {
            std::string why;
            std::optional<Coins> amount = Amount(s.Get(row, 2), &why);
            if (!amount) {
                for (ContributionQueue::Item* p : items) {
                    p->error = why;
                }
                return false;
            }
            pools.emplace_back(s.Get(row, 1), *amount);
        } else {
            taken.emplace_back(s.Get(row, 1), s.Get(row, 2));
        }
    }
    // What each caller sees: its pool as it stood just after its own contribution, found by
    // taking the later counted contributions off the pool's new amount.
    for (size_t i = items.size(); i-- > 0;) {
        // Walking backwards undoes the batch step by step. If a pool now holds 16 after
        // contributions of 1, 2 and 3, the third caller sees 16, the second 13 and the first 11.
        ContributionQueue::Item* p = items[i];
        auto pool =
            std::find_if(pools.begin(), pools.end(), [&](const auto& e) { return e.first == *p->game; });
        if (pool == pools.end()) {
            p->error = "cannot add to the pool: no amount came back for " + *p->game;
            continue;
        }
        // Set before the item's own amount is taken off, so the caller's contribution is included.
        // One that does not count still gets the amount as of its place in the batch.
        p->result = pool->second;
        bool counted = p->addId->empty();
        if (!counted) {
            // Repeats the rule of kAddBatch: an identifier counts for its first item in the batch,
            // and only if the statement took it now. If the two rules differed, earlier callers
            // would see wrong amounts.
            const bool first = std::none_of(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                                            [&](const ContributionQueue::Item* q) {
                                                return *q->game == *p->game && *q->addId == *p->addId;
                                            });
            counted = first && std::any_of(taken.begin(), taken.end(), [&](const auto& k) {
                          return k.first == *p->game && k.second == *p->addId;
                      });
        }
        if (counted) {
            // Changes only the local copy, which serves as the running amount for the items before
            // this one.
            pool->second -= p->add;
        }
    }
    return true;
}

// Pays out the pool plus `add`, puts the pool back to the seed and logs the claim, all in one
// transaction. With 250 in the pool, an `add` of 5 and a seed of 100, the claim pays and logs 255
// and leaves 100.
std::optional<Coins> PostgresGameStore::ClaimPool(const std::string& game, Coins add, Coins seed,
                                                  const std::string& claimId, std::string* error) {
    Lease lease(*this, error);
    PGconn* conn = lease.Get();
    if (conn == nullptr || !Exec(conn, "BEGIN", error)) {
        return std::nullopt;
    }
    const std::string seedText = seed.ToString();
    {
        // Makes sure there is a row to lock. A game without a pool starts at the seed, so its
        // first claim pays the seed plus `add`.
        Result create(conn, "nl_claim_open", {&game, &seedText});
        if (!create.Ok()) {
            SetError(error, "cannot open the pool: " + create.Error());
            return std::nullopt;
        }
    }
    // The pool's row stays locked until the claim commits: claims and contributions to this
    // pool from every server wait for it, then see what it did.
    Result locked(conn, "nl_claim_lock", {&game});
    if (!locked.Ok() || locked.Rows() != 1) {
        SetError(error, "cannot lock the pool: " + locked.Error());
        return std::nullopt;
    }
    if (!claimId.empty()) {
        // Looked up only after the lock is held. Of two claims with the same identifier the second
        // waits at the lock and then finds the first one's entry; looking before the lock, both
        // could find nothing.
        Result earlier(conn, "nl_claim_earlier", {&game, &claimId});
        if (!earlier.Ok()) {
            SetError(error, "cannot read the claims: " + earlier.Error());
            return std::nullopt;
        }
        if (earlier.Rows() == 1) {
            // Gives the amount paid then; this call's `add` is not counted. The open transaction
            // is rolled back by the Lease.
            return Amount(earlier.Get(0, 0), error);  // made before: nothing changes
        }
    }
    std::optional<Coins> held = Amount(locked.Get(0, 0), error);
    std::optional<Coins> paid = held ? held->Plus(add) : std::nullopt;
    if (!paid) {
        // When `held` is empty, Amount has already set the error, which must not be replaced by
        // kPoolFull.
        if (held) {
            SetError(error, kPoolFull);
        }
        return std::nullopt;
    }
    const std::string paidText = paid->ToString(), now = std::to_string(UnixNow());
    Result reset(conn, "nl_claim_reset", {&game, &seedText});
    // No identifier is logged as NULL, because the unique key on game and claim_id admits many
    // NULLs but only one empty text per game. If the reset failed, this statement fails as well,
    // so the reset's error is the one reported first.
    Result log(conn, "nl_claim_log", {&game, &paidText, &now, claimId.empty() ? nullptr : &claimId});
    if (!reset.Ok() || !log.Ok() || !Exec(conn, "COMMIT", error)) {
        SetError(error, "cannot pay out the pool: " + (reset.Ok() ? log.Error() : reset.Error()));
        return std::nullopt;
    }
    return paid;
}

std::optional<Coins> PostgresGameStore::PoolAmount(const std::string& game, std::string* error) {
    Lease lease(*this, error);
    if (lease.Get() == nullptr) {
        return std::nullopt;
    }
    Result s(lease.Get(), "nl_pool", {&game});
    if (!s.Ok()) {
        SetError(error, "cannot read the pool: " + s.Error());
        return std::nullopt;
    }
    // No pool yet is not a failure: the result is empty and so is the error, which is how a caller
    // tells it from a database error.
    if (s.Rows() == 0) {
        SetError(error, "");
        return std::nullopt;
    }
    return Amount(s.Get(0, 0), error);
}

std::optional<std::pair<int64_t, Coins>> PostgresGameStore::ClaimTotals(const std::string& game,
                                                                        std::string* error) {
    Lease lease(*this, error);
    if (lease.Get() == nullptr) {
        return std::nullopt;
    }
    Result s(lease.Get(), "nl_totals", {&game});
    // An aggregate without GROUP BY gives one row even for a game with no claims, which then reads
    // as 0 claims and 0 coins.
    if (!s.Ok() || s.Rows() != 1) {
        SetError(error, "cannot read the claims: " + s.Error());
        return std::nullopt;
    }
    std::optional<Coins> total = Amount(s.Get(0, 1), error);
    if (!total) {
        return std::nullopt;
    }
    return std::make_pair(Integer(s.Get(0, 0)).value_or(0), *total);
}

// Covers the players of all games and fills in only game, device and avatar; the other fields keep
// their defaults, so these records must not be saved back.
std::optional<std::vector<PlayerRecord>> PostgresGameStore::AvatarsOfRecords(std::string* error) {
    Lease lease(*this, error);
    if (lease.Get() == nullptr) {
        return std::nullopt;
    }
    Result s(lease.Get(), "nl_avatars", {});
    if (!s.Ok()) {
        SetError(error, "cannot read the players: " + s.Error());
        return std::nullopt;
    }
    std::vector<PlayerRecord> records;
    for (int row = 0; row < s.Rows(); ++row) {
        PlayerRecord r;
        r.game = s.Get(row, 0);
        r.device = s.Get(row, 1);
        r.avatar = s.Get(row, 2);
        records.push_back(std::move(r));
    }
    return records;
}

// Goes through the pool like any other call: it replaces a dead idle connection, and it can wait
// up to kWaitForConnection when all are lent out. The query proves a full round trip to the
// server.
bool PostgresGameStore::Ready() {
    std::string error;
    Lease lease(*this, &error);
    return lease.Get() != nullptr && Exec(lease.Get(), "SELECT 1", nullptr);
}

std::optional<std::string> PostgresGameStore::BoardKey(std::string* error) {
    Lease lease(*this, error);
    if (lease.Get() == nullptr) {
        return std::nullopt;
    }
    Result s(lease.Get(), "nl_board_key", {});
    // Open has stored the key, so a missing row is an error here, unlike in PoolAmount or
    // FindCredential.
    if (!s.Ok() || s.Rows() != 1) {
        SetError(error, "cannot read the board key: " + s.Error());
        return std::nullopt;
    }
    return s.Get(0, 0);
}

std::optional<DeviceCredential> PostgresGameStore::FindCredential(const std::string& device,
                                                                  std::string* error) {
    Lease lease(*this, error);
    if (lease.Get() == nullptr) {
        return std::nullopt;
    }
    Result s(lease.Get(), "nl_credential", {&device});
    if (!s.Ok()) {
        SetError(error, "cannot read the device: " + s.Error());
        return std::nullopt;
    }
    // An unknown device gives an empty result with an empty error; a failed query leaves a text in
    // it.
    if (s.Rows() == 0) {
        SetError(error, std::string());
        return std::nullopt;
    }
    return DeviceCredential{s.Get(0, 0), s.Get(0, 1)};
}

// The first registration wins, even between servers, because the primary key decides; an existing
// salt and hash are not replaced. False has two meanings: with an error text the call failed, with
// an empty one the device was already registered.
bool PostgresGameStore::RegisterDevice(const std::string& device, const DeviceCredential& credential,
                                       std::string* error) {
    Lease lease(*this, error);
    if (lease.Get() == nullptr) {
        return false;
    }
    const std::string now = std::to_string(UnixNow());
    Result s(lease.Get(), "nl_register", {&device, &credential.salt, &credential.hash, &now});
    if (!s.Ok()) {
        SetError(error, "cannot register the device: " + s.Error());
        return false;
    }
    SetError(error, std::string());
    // RETURNING yields a row only when the insert took place, so the row count tells a new device
    // from a known one.
    return s.Rows() == 1;
}

}  // namespace nl
