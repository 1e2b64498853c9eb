// The wallets' SQLite file: its tables, and each call as one transaction under the lock.
#include "server/SqliteWalletStore.h"

#include <sqlite3.h>

namespace nl {

namespace {

// Each statement says IF NOT EXISTS, so the whole text can run at every opening. Balances and
// grant amounts are kept as text and go through Coins' own conversions. The key (device, grant_id)
// is what lets a repeated grant be recognised, and (device, game) gives each device one state per
// game.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS wallets(
  device TEXT PRIMARY KEY,
  balance TEXT NOT NULL,
  total_spin INTEGER NOT NULL,
  next_seed INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS wallet_games(
  device TEXT NOT NULL,
  game TEXT NOT NULL,
  free_spins INTEGER NOT NULL,
  symbol INTEGER NOT NULL,
  rules TEXT NOT NULL,
  PRIMARY KEY(device, game));
CREATE TABLE IF NOT EXISTS wallet_grants(
  device TEXT NOT NULL,
  grant_id TEXT NOT NULL,
  amount TEXT NOT NULL,
  PRIMARY KEY(device, grant_id));
)";

// A prepared statement, finalized when it goes.
class Statement {
public:
    // A text that does not compile leaves s_ null, so Ok() is asked before anything is bound or
    // stepped. Finalizing a null statement does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return s_ != nullptr; }
    // Parameters count from 1, while the columns read by Text and Int count from 0.
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the call.
    Statement& Bind(int i, const std::string& text) {
        sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    int Step() { return sqlite3_step(s_); }
    // SQLite's pointer lasts only until the statement moves on or is finalized, hence the copy. A
    // NULL column reads as an empty string.
    std::string Text(int i) const {
        const unsigned char* t = sqlite3_column_text(s_, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    int64_t Int(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Describes the latest failed call on this connection, so it is read before another call can
// replace the message. The callers below fill in the error before their locals go, that is, before
// the rollback.
std::string Why(sqlite3* db) {
    return sqlite3_errmsg(db);
}

// Rolls back unless committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so what a call reads inside the transaction
    // cannot be changed by another connection before it writes.
    explicit Transaction(sqlite3* db) : db_(db) {
        began_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (began_ && !done_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Began() const { return began_; }
    // A COMMIT that fails, for instance because the file is busy, may leave the transaction open.
    // done_ then stays false and the destructor rolls back.
    bool Commit() {
        done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return done_;
    }

private:
    sqlite3* db_;
    bool began_ = false;
    bool done_ = false;
};

// Inserts the device's row or overwrites all its values, without looking at the stored next_seed.
// The caller therefore holds a transaction in which it has read the wallet.
bool WriteWallet(sqlite3* db, const std::string& device, const HeldWallet& w) {
    Statement s(db,
                "INSERT INTO wallets(device, balance, total_spin, next_seed) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(device) DO UPDATE SET balance = ?2, total_spin = ?3, next_seed = ?4");
    return s.Ok() &&
           s.Bind(1, device).Bind(2, w.balance.ToString()).Bind(3, w.totalSpin).Bind(4, w.nextSeed).Step() ==
               SQLITE_DONE;
}

}  // namespace

std::unique_ptr<SqliteWalletStore> SqliteWalletStore::Open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    // SQLite usually hands back a connection even when opening fails. It carries the reason, so it
    // is read first and closed afterwards; closing a null one is harmless.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "cannot open " + path + ": " + (db ? Why(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5000 ms for a lock held by another connection before a call fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // From here the store owns the connection, so a failed set-up below closes it through the
    // destructor.
    std::unique_ptr<SqliteWalletStore> store(new SqliteWalletStore(db));
    // With a write-ahead log, NORMAL does not sync at each commit: a power loss may drop the
    // latest commits but leaves the database consistent.
    if (!store->Exec("PRAGMA journal_mode=WAL", error) || !store->Exec("PRAGMA synchronous=NORMAL", error) ||
        !store->Exec(kSchema, error)) {
        *error = path + ": " + *error;
        return nullptr;
    }
    return store;
}

SqliteWalletStore::~SqliteWalletStore() {
    // sqlite3_close refuses while statements are still open. Here each one is a local of the call
    // that uses it, so none is left by now.
    sqlite3_close(db_);
}

bool SqliteWalletStore::Exec(const char* sql, std::string* error) {
    // SQLite allocates this message, so it is given back with sqlite3_free, which accepts null.
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = message ? message : Why(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Needs mutex_ held by the caller. Nothing with an empty error means the device has no wallet;
// nothing with a text means the read failed. Callers rely on that difference, so the error is
// cleared first.
std::optional<HeldWallet> SqliteWalletStore::FindLocked(const std::string& device, std::string* error) {
    error->clear();
    Statement s(db_, "SELECT balance, total_spin, next_seed FROM wallets WHERE device = ?1");
    if (!s.Ok()) {
        *error = Why(db_);
        return std::nullopt;
    }
    s.Bind(1, device);
    const int rc = s.Step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            *error = Why(db_);
        }
        return std::nullopt;
    }
    std::optional<Coins> balance = Coins::Parse(s.Text(0));
    // Reported as a failure, not as a missing wallet; otherwise the opening call would write a
    // starting wallet over this row.
    if (!balance) {
        *error = "the wallet of a device holds an unreadable balance";
        return std::nullopt;
    }
    return HeldWallet{*balance, static_cast<int>(s.Int(1)), s.Int(2)};
}

// Follows the same convention as FindLocked: an empty error beside no result means there is no row
// for this device and game.
std::optional<WalletGame> SqliteWalletStore::FindGameLocked(const std::string& device,
                                                            const std::string& game, std::string* error) {
    error->clear();
    Statement s(db_, "SELECT free_spins, symbol, rules FROM wallet_games WHERE device = ?1 AND game = ?2");
    if (!s.Ok()) {
        *error = Why(db_);
        return std::nullopt;
    }
    s.Bind(1, device).Bind(2, game);
    const int rc = s.Step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            *error = Why(db_);
        }
        return std::nullopt;
    }
    return WalletGame{static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1)), s.Text(2)};
}

std::optional<HeldWallet> SqliteWalletStore::Find(const std::string& device, std::string* error) {
    std::lock_guard lock(mutex_);
    return FindLocked(device, error);
}

std::optional<WalletGame> SqliteWalletStore::FindGame(const std::string& device, const std::string& game,
                                                      std::string* error) {
    std::lock_guard lock(mutex_);
    return FindGameLocked(device, game, error);
}

// Gets or creates the wallet and the game's state in one transaction, so a failure at any step
// leaves neither half behind. The lock is taken before the transaction begins, so a rollback
// finishes before another thread gets the connection.
std::optional<std::pair<HeldWallet, WalletGame>> SqliteWalletStore::Open(const std::string& device,
                                                                         const std::string& game,
                                                                         const HeldWallet& start,
                                                                         const WalletGame& startGame,
                                                                         bool* created, std::string* error) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (!t.Began()) {
        *error = Why(db_);
        return std::nullopt;
    }
    std::optional<HeldWallet> wallet = FindLocked(device, error);
    if (!error->empty()) {
        return std::nullopt;
    }
    bool untouched = !wallet;
    // An existing wallet still counts as untouched when its next seed is 0 and it has no grants,
    // and is then reset to the caller's start. A single grant is enough to keep it, since a reset
    // would wipe out the granted amount.
    if (wallet && wallet->nextSeed == 0) {
        Statement g(db_, "SELECT count(*) FROM wallet_grants WHERE device = ?1");
        if (!g.Ok() || g.Bind(1, device).Step() != SQLITE_ROW) {
            *error = Why(db_);
            return std::nullopt;
        }
        untouched = g.Int(0) == 0;
    }
    *created = untouched;
    if (untouched) {
        if (!WriteWallet(db_, device, start)) {
            *error = Why(db_);
            return std::nullopt;
        }
        wallet = start;
    }
    std::optional<WalletGame> state = FindGameLocked(device, game, error);
    // Three cases write a row. An untouched wallet gets the starting spins and symbol, keeping
    // stored rules if there are any. A used wallet meeting a new game gets 0 free spins, symbol -1
    // and the starting rules. A failed read also arrives here and is stopped by the error test
    // below.
    if (!state || untouched) {
        const WalletGame made{untouched ? startGame.freeSpins : 0, untouched ? startGame.symbol : -1,
                              state ? state->rules : startGame.rules};
        // On a conflict the rules column is left out, so the rules stored at the first opening
        // stay.
        Statement s(
            db_,
            "INSERT INTO wallet_games(device, game, free_spins, symbol, rules) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(device, game) DO UPDATE SET free_spins = ?3, symbol = ?4");
        if (!error->empty() || !s.Ok() ||
            s.Bind(1, device)
                    .Bind(2, game)
                    .Bind(3, made.freeSpins)
                    .Bind(4, made.symbol)
                    .Bind(5, made.rules)
                    .Step() != SQLITE_DONE) {
            *error = error->empty() ? Why(db_) : *error;
            return std::nullopt;
        }
        state = made;
    }
    if (!t.Commit()) {
        *error = Why(db_);
        return std::nullopt;
    }
    return std::make_pair(*wallet, *state);
}

// Stores a spin's outcome only if the wallet still stands at seedIndex. False with an empty error
// means it did not; false with a text means the database failed.
bool SqliteWalletStore::CommitSpin(const std::string& device, const std::string& game, int64_t seedIndex,
                                   const HeldWallet& after, const WalletGame& gameAfter, std::string* error) {
    std::lock_guard lock(mutex_);
    error->clear();
    Transaction t(db_);
    if (!t.Began()) {
        *error = Why(db_);
        return false;
    }
    // The test on next_seed and its update are one statement. With next_seed at 7, a report for
    // seed 7 that moves it to 8 matches one row; a second report for 7 then matches none and
    // changes nothing. A device without a wallet matches none either.
    Statement w(db_,
                "UPDATE wallets SET balance = ?2, total_spin = ?3, next_seed = ?4 WHERE device = ?1 AND "
                "next_seed = ?5");
    if (!w.Ok() || w.Bind(1, device)
                           .Bind(2, after.balance.ToString())
                           .Bind(3, after.totalSpin)
                           .Bind(4, after.nextSeed)
                           .Bind(5, seedIndex)
                           .Step() != SQLITE_DONE) {
        *error = Why(db_);
        return false;
    }
    if (sqlite3_changes(db_) != 1) {
        return false;  // another report of the same seed came first
    }
    // Shares the transaction with the wallet's update, so the balance and the free spins change
    // together or not at all.
    Statement g(db_, "UPDATE wallet_games SET free_spins = ?3, symbol = ?4 WHERE device = ?1 AND game = ?2");
    if (!g.Ok() ||
        g.Bind(1, device).Bind(2, game).Bind(3, gameAfter.freeSpins).Bind(4, gameAfter.symbol).Step() !=
            SQLITE_DONE) {
        *error = Why(db_);
        return false;
    }
    if (!t.Commit()) {
        *error = Why(db_);
        return false;
    }
    return true;
}

// Credits a grant at most once per device and identifier. The flag tells whether this call added
// it; nothing with an empty error means the device has no wallet.
std::optional<std::pair<HeldWallet, bool>> SqliteWalletStore::Grant(const std::string& device,
                                                                    const std::string& grantId, Coins amount,
                                                                    bool marksBuyer, std::string* error) {
    std::lock_guard lock(mutex_);
    Transaction t(db_);
    if (!t.Began()) {
        *error = Why(db_);
        return std::nullopt;
    }
    std::optional<HeldWallet> wallet = FindLocked(device, error);
    if (!wallet) {
        return std::nullopt;
    }
    // The insert itself detects a repeat. From a balance of 100, a first grant of 50 gives 150 and
    // true; the same identifier again changes no row and gives 150 and false, whatever amount it
    // carries.
    Statement s(
        db_, "INSERT INTO wallet_grants(device, grant_id, amount) VALUES(?1, ?2, ?3) ON CONFLICT DO NOTHING");
    if (!s.Ok() || s.Bind(1, device).Bind(2, grantId).Bind(3, amount.ToString()).Step() != SQLITE_DONE) {
        *error = Why(db_);
        return std::nullopt;
    }
    if (sqlite3_changes(db_) == 0) {
        // Leaves without committing; the rollback loses nothing, as no row was written.
        return std::make_pair(*wallet, false);
    }
    wallet->balance += amount;
    if (marksBuyer) {
        wallet->totalSpin = -1;
    }
    // The grant's row and the new balance are committed together. If either failed alone, a retry
    // would be paid twice or refused without having been paid.
    if (!WriteWallet(db_, device, *wallet) || !t.Commit()) {
        *error = Why(db_);
        return std::nullopt;
    }
    return std::make_pair(*wallet, true);
}

}  // namespace nl
