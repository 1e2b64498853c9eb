#include "platform/system/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/PercentEncoding.h"
#include "platform/system/DataPaths.h"

namespace nl {

namespace fs = std::filesystem;

namespace {

// Marks a file as a store of ours, so a database of some other program is never mistaken
// for one (and never written to).
constexpr int kApplicationId = 0x4E4C5046;
constexpr int kSchemaVersion = 1;

// Another process holding the file (a second copy of the game) gets this long to finish.
constexpr int kBusyTimeoutMs = 1000;

constexpr const char* kCreateSchema =
    "CREATE TABLE prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " ival INTEGER CHECK (ival BETWEEN -2147483648 AND 2147483647),"
    " sval TEXT,"
    " CHECK ((ival IS NULL) <> (sval IS NULL))"
    ") STRICT, WITHOUT ROWID";

using Value = std::variant<int, std::string>;
using ValueMap = std::map<std::string, Value, std::less<>>;

void Log(const std::string& line) {
    std::fprintf(stderr, "prefs: %s\n", line.c_str());
}

// How a file turned out when we tried to use it as the store.
enum class Verdict {
    Ok,          // a store of ours, values loaded
    Fresh,       // an empty database: ours to set up
    Unreadable,  // not a database, damaged, or somebody else's: to be moved aside
    Unavailable  // could not be reached (permissions, locks, I/O): leave the file alone
};

Verdict FromCode(int rc) {
    int primary = rc & 0xff;
    return (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) ? Verdict::Unreadable
                                                                   : Verdict::Unavailable;
}

class Stmt {
public:
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { Reset(); }

    int Prepare(sqlite3* db, const char* sql) {
        Reset();
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    void Reset() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    sqlite3_stmt* Get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a prepared statement to its end and leaves it ready (and unbound) for the next use.
int StepToEnd(sqlite3_stmt* stmt) {
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

// Texts may hold any bytes, NUL included, so they are read by length.
std::string ColumnText(sqlite3_stmt* row, int column) {
    const char* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(row, column));
    const int size = sqlite3_column_bytes(row, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<size_t>(size));
}

// A file name as an SQLite URI: everything but plain characters is percent-encoded, so no
// character of the path can be taken for a query parameter.
std::string FileUri(const std::string& path) {
    return "file:" + PercentEncoding::Encode(path, "/");
}

std::string UtcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// Moves the file and its side files to a name no file has yet, so nothing is ever
// overwritten. The side files keep their suffixes, so the moved copy stays a complete
// database that can be examined later.
std::optional<std::string> MoveAside(const std::string& path, std::string& why) {
    std::error_code ec;
    std::string base = path + ".corrupt-" + UtcStamp();
    std::string target = base;
    for (int n = 1; fs::exists(target, ec) || fs::exists(target + "-wal", ec); ++n) {
        target = base + "-" + std::to_string(n);
    }
    fs::rename(path, target, ec);
    if (ec) {
        why = "cannot move it aside: " + ec.message();
        return std::nullopt;
    }
    for (const char* suffix : kSideFiles) {
        if (fs::exists(path + suffix, ec)) {
            fs::rename(path + suffix, target + suffix, ec);
            // A journal left next to a fresh store would be replayed into it.
            if (ec) {
                why = "moved to " + target + " but cannot move " + path + suffix + ": " + ec.message();
                return std::nullopt;
            }
        }
    }
    return target;
}

// Makes a new file's name in its folder durable; SQLite syncs the file's contents only.
void SyncFolder(const std::string& path) {
    fs::path folder = fs::path(path).parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The process-wide store. Every value lives in `values_`, which answers all gets; the file
// follows it. Keys whose write failed stay in `pending_` and are written again with the next
// write, Save or Close; if none of those succeeds they are lost at exit, but the game goes
// on with them for the rest of the run.
class Store {
public:
    ~Store() { Close(); }

    bool Open(const std::string& filePath, Prefs::Mode mode);
    void Close();
    bool IsOpen() const { return open_; }

    const Value* Find(const std::string& key) {
        NoteUse();
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    void Set(const std::string& key, Value value) {
        NoteUse();
        values_.insert_or_assign(key, std::move(value));
        Persist(&key);
    }
    void Delete(const std::string& key) {
        NoteUse();
        values_.erase(key);
        Persist(&key);
    }
    void DeleteAll() {
        NoteUse();
        values_.clear();
        Persist(nullptr);
    }
    void Save();
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();
    void AfterCommit(std::function<void()> step) {
        if (batchDepth_ == 0) {
            step();
        } else {
            afterCommit_.push_back(std::move(step));
        }
    }

private:
    struct Attempt {
        Verdict verdict = Verdict::Unavailable;
        std::string why;
    };

    enum class Access { ReadWrite, ReadOnly, Immutable };
    Attempt TryOpen(const std::string& path, Access access, ValueMap& loaded);
    Attempt Check(ValueMap& loaded);
    Attempt Configure(bool fresh);
    Attempt Fail(int rc, const std::string& what) {
        return {FromCode(rc), what + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc))};
    }
    bool Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    void CloseDb();
    void NoteUse();
    void Persist(const std::string* key);
    bool Flush();
    int WriteKey(const std::string& key);
    void ReportWriteFailure(int rc);

    sqlite3* db_ = nullptr;
    Stmt upsert_;
    Stmt remove_;
    Stmt removeAll_;
    std::string path_;
    Prefs::Mode mode_ = Prefs::Mode::Durable;
    bool open_ = false;
    bool writable_ = false;
    ValueMap values_;
    std::set<std::string, std::less<>> pending_;
    bool pendingWipe_ = false;
    std::set<int> reportedFailures_;  // primary result codes already told on stderr
    bool reportedClosed_ = false;
    int batchDepth_ = 0;
    std::vector<std::function<void()>> afterCommit_;  // run when the outermost batch has ended
    bool saveDeferred_ = false;                       // a save was asked for inside a batch
};

Store& TheStore() {
    static Store store;
    return store;
}

void Store::NoteUse() {
    if (!open_ && !reportedClosed_) {
        reportedClosed_ = true;
        Log("no store is open; values are kept in memory for this run only");
    }
}

bool Store::Open(const std::string& filePath, Prefs::Mode mode) {
    if (!open_ && !values_.empty()) {
        Log("opening " + filePath + " drops " + std::to_string(values_.size()) +
            " value(s) set while no store was open");
    }
    Close();
    path_ = filePath;
    mode_ = mode;
    // Whatever happens below, the run goes on in memory; that was just said, once.
    reportedClosed_ = true;

    fs::path folder = fs::path(filePath).parent_path();
    if (!folder.empty() && !DataPaths::EnsureDir(folder.string())) {
        Log("cannot create the folder " + folder.string() + "; values are kept in memory for this run only");
        return false;
    }

    ValueMap loaded;
    Attempt attempt = TryOpen(filePath, Access::ReadWrite, loaded);
    if (attempt.verdict == Verdict::Unreadable) {
        CloseDb();
        std::string moveError;
        std::optional<std::string> moved = MoveAside(filePath, moveError);
        if (!moved) {
            Log(filePath + " cannot be read (" + attempt.why + ") and " + moveError +
                "; values are kept in memory for this run only");
            return false;
        }
        Log(filePath + " cannot be read (" + attempt.why + "); moved it to " + *moved +
            " and started a new store with defaults");
        loaded.clear();
        attempt = TryOpen(filePath, Access::ReadWrite, loaded);
    }
    writable_ = attempt.verdict == Verdict::Ok;
    if (attempt.verdict == Verdict::Unavailable) {
        // A store we may read but not write (a read-only folder or file) still gives the
        // player their values; changes then last for this run only.
        CloseDb();
        std::string writeError = attempt.why;
        loaded.clear();
        attempt = TryOpen(filePath, Access::ReadOnly, loaded);
        // Reading a WAL store needs its shared-memory file; in a folder where that cannot
        // be made, a cleanly closed store (no log beside it) is still read exactly as a
        // file that nothing changes.
        std::error_code ec;
        if (attempt.verdict == Verdict::Unavailable && fs::exists(filePath, ec) &&
            !fs::exists(filePath + "-wal", ec)) {
            CloseDb();
            loaded.clear();
            attempt = TryOpen(filePath, Access::Immutable, loaded);
        }
        if (attempt.verdict == Verdict::Ok) {
            Log("cannot write " + filePath + " (" + writeError + "); changes are kept for this run only");
        }
    }
    if (attempt.verdict != Verdict::Ok) {
        CloseDb();
        Log("cannot open " + filePath + " (" + attempt.why +
            "); values are kept in memory for this run only");
        return false;
    }
    values_ = std::move(loaded);
    open_ = true;
    reportedClosed_ = false;
    return true;
}

Store::Attempt Store::TryOpen(const std::string& path, Access access, ValueMap& loaded) {
    int flags = SQLITE_OPEN_EXRESCODE;
    std::string name = path;
    if (access == Access::ReadWrite) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        flags |= SQLITE_OPEN_READONLY;
    }
    if (access == Access::Immutable) {
        flags |= SQLITE_OPEN_URI;
        name = FileUri(path) + "?immutable=1";
    }
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        return Fail(rc, "open");
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Nothing may write to the file before it is known to be ours. Closing the connection
    // would otherwise checkpoint a log into the file and delete the log, even a log lying
    // next to a file that is not a database at all.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Attempt checked = Check(loaded);
    if (checked.verdict == Verdict::Unreadable || checked.verdict == Verdict::Unavailable) {
        return checked;
    }
    if (access != Access::ReadWrite) {
        // An empty file simply means no values yet.
        return {Verdict::Ok, ""};
    }
    // SQLite quietly opens a file it may not write read-only; say so now rather than at
    // the first set.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        return {Verdict::Unavailable, "the file is read-only"};
    }
    Attempt configured = Configure(checked.verdict == Verdict::Fresh);
    if (configured.verdict == Verdict::Ok) {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    return configured;
}

// Reads the whole (small) store, proving on the way that it is an intact store of ours.
Store::Attempt Store::Check(ValueMap& loaded) {
    Stmt stmt;
    int rc = stmt.Prepare(db_, "PRAGMA quick_check(1)");
    if (rc != SQLITE_OK) {
        return Fail(rc, "reading the file");
    }
    rc = sqlite3_step(stmt.Get());
    if (rc != SQLITE_ROW) {
        return Fail(rc, "reading the file");
    }
    const char* result = reinterpret_cast<const char*>(sqlite3_column_text(stmt.Get(), 0));
    if (result == nullptr || std::string(result) != "ok") {
        return {Verdict::Unreadable, std::string("integrity check: ") + (result ? result : "no answer")};
    }

    rc = stmt.Prepare(db_,
                      "SELECT (SELECT application_id FROM pragma_application_id),"
                      " (SELECT user_version FROM pragma_user_version),"
                      " (SELECT count(*) FROM sqlite_schema)");
    if (rc != SQLITE_OK || (rc = sqlite3_step(stmt.Get())) != SQLITE_ROW) {
        return Fail(rc, "reading the schema");
    }
    int appId = sqlite3_column_int(stmt.Get(), 0);
    int version = sqlite3_column_int(stmt.Get(), 1);
    int objects = sqlite3_column_int(stmt.Get(), 2);
    if (appId == 0 && objects == 0) {
        return {Verdict::Fresh, ""};
    }
    if (appId != kApplicationId) {
        return {Verdict::Unreadable, "not a store of this game"};
    }
    if (version != kSchemaVersion) {
        return {Verdict::Unreadable, "unknown store version " + std::to_string(version)};
    }

    rc = stmt.Prepare(db_, "SELECT key, ival, sval FROM prefs");
    if (rc != SQLITE_OK) {
        // Our mark without our table ("no such table") is a damaged store, not a disk problem.
        Attempt failed = Fail(rc, "reading the values");
        if ((rc & 0xff) == SQLITE_ERROR) {
            failed.verdict = Verdict::Unreadable;
        }
        return failed;
    }
    while ((rc = sqlite3_step(stmt.Get())) == SQLITE_ROW) {
        sqlite3_stmt* row = stmt.Get();
        std::string key = ColumnText(row, 0);
        if (sqlite3_column_type(row, 2) != SQLITE_NULL) {
            loaded.insert_or_assign(std::move(key), ColumnText(row, 2));
        } else {
            loaded.insert_or_assign(std::move(key), sqlite3_column_int(row, 1));
        }
    }
    if (rc != SQLITE_DONE) {
        return Fail(rc, "reading the values");
    }
    return {Verdict::Ok, ""};
}

Store::Attempt Store::Configure(bool fresh) {
    // WAL: a commit is one append to the log, and a process killed right after a commit
    // has already handed it to the system. NORMAL skips the sync on each commit (a power
    // loss may take the last sets; Save covers that) but never risks corruption in WAL.
    Stmt stmt;
    int rc = stmt.Prepare(db_, "PRAGMA journal_mode=WAL");
    if (rc != SQLITE_OK || (rc = sqlite3_step(stmt.Get())) != SQLITE_ROW) {
        return Fail(rc, "setting the journal");
    }
    std::string journal = reinterpret_cast<const char*>(sqlite3_column_text(stmt.Get(), 0));
    stmt.Reset();
    if (journal != "wal") {
        // Some file systems cannot share memory; the rollback journal is slower but safe.
        Log("the WAL journal is not available for " + path_ + "; using " + journal);
    }
    if (!Exec(mode_ == Prefs::Mode::Fast ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL")) {
        return Fail(sqlite3_errcode(db_), "setting the sync mode");
    }
    if (fresh) {
        std::string setup = std::string("BEGIN IMMEDIATE;") + kCreateSchema +
                            ";PRAGMA application_id=" + std::to_string(kApplicationId) +
                            ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT;";
        if (!Exec(setup.c_str())) {
            Attempt failed = Fail(sqlite3_errcode(db_), "creating the store");
            if (!sqlite3_get_autocommit(db_)) {
                Exec("ROLLBACK");
            }
            // A new file that cannot be set up is a disk problem, never a reason to move it.
            failed.verdict = Verdict::Unavailable;
            return failed;
        }
    }
    if ((rc = upsert_.Prepare(
             db_,
             "INSERT INTO prefs (key, ival, sval) VALUES (?1, ?2, ?3)"
             " ON CONFLICT (key) DO UPDATE SET ival = excluded.ival, sval = excluded.sval")) != SQLITE_OK ||
        (rc = remove_.Prepare(db_, "DELETE FROM prefs WHERE key = ?1")) != SQLITE_OK ||
        (rc = removeAll_.Prepare(db_, "DELETE FROM prefs")) != SQLITE_OK) {
        Attempt failed = Fail(rc, "preparing the statements");
        failed.verdict = Verdict::Unavailable;
        return failed;
    }
    return {Verdict::Ok, ""};
}

void Store::Persist(const std::string* key) {
    if (!open_ || !writable_) {
        return;
    }
    if (key == nullptr) {
        pendingWipe_ = true;
        pending_.clear();
    } else {
        pending_.insert(*key);
    }
    if (mode_ == Prefs::Mode::Fast) {
        return;  // the simulator's throwaway store: written once, when it closes
    }
    if (batchDepth_ > 0) {
        return;  // the batch commits it with the rest of its step
    }
    Flush();
}

void Store::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) {
        return;
    }
    if (saveDeferred_) {
        saveDeferred_ = false;
        Save();
    } else if (open_ && writable_ && mode_ != Prefs::Mode::Fast) {
        Flush();
    }
    std::vector<std::function<void()>> steps;
    steps.swap(afterCommit_);
    for (const std::function<void()>& step : steps) {
        step();
    }
}

int Store::WriteKey(const std::string& key) {
    auto it = values_.find(key);
    sqlite3_stmt* stmt = it == values_.end() ? remove_.Get() : upsert_.Get();
    sqlite3_bind_text64(stmt, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (it != values_.end()) {
        if (const int* number = std::get_if<int>(&it->second)) {
            sqlite3_bind_int(stmt, 2, *number);
        } else {
            const std::string& text = std::get<std::string>(it->second);
            sqlite3_bind_text64(stmt, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
    }
    return StepToEnd(stmt);
}

// Writes every key whose file value may differ from memory. One key is one autocommit
// statement; a backlog left by earlier failures goes in one transaction with it.
bool Store::Flush() {
    if (pending_.empty() && !pendingWipe_) {
        return true;
    }
    bool batch = pendingWipe_ || pending_.size() > 1;
    int rc = SQLITE_OK;
    if (batch && sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        rc = sqlite3_extended_errcode(db_);
    }
    if (rc == SQLITE_OK && pendingWipe_) {
        rc = StepToEnd(removeAll_.Get());
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it) {
        rc = WriteKey(*it);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    if (rc == SQLITE_OK && batch && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        rc = sqlite3_extended_errcode(db_);
    }
    if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db_)) {
            Exec("ROLLBACK");
        }
        ReportWriteFailure(rc);
        return false;
    }
    pending_.clear();
    pendingWipe_ = false;
    return true;
}

void Store::ReportWriteFailure(int rc) {
    if (reportedFailures_.insert(rc & 0xff).second) {
        Log("cannot write " + path_ + " (" + sqlite3_errstr(rc) +
            "); changes are kept in memory and written again with the next change");
    }
}

void Store::Save() {
    NoteUse();
    if (!open_ || !writable_ || mode_ == Prefs::Mode::Fast) {
        return;
    }
    if (batchDepth_ > 0) {
        saveDeferred_ = true;  // a save in the middle of a step would commit half of it
        return;
    }
    Flush();
    // The checkpoint syncs the log before copying it into the database and syncs the
    // database after, so a full checkpoint leaves every committed set in the main file on
    // the disk. It syncs only when the connection's sync mode is not OFF, hence FULL for
    // its duration (Fast mode runs without syncs otherwise).
    Exec("PRAGMA synchronous=FULL");
    int logFrames = 0;
    int copiedFrames = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &copiedFrames);
    Exec(mode_ == Prefs::Mode::Fast ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL");
    if (rc != SQLITE_OK) {
        ReportWriteFailure(rc);
    } else if (logFrames != copiedFrames) {
        ReportWriteFailure(SQLITE_BUSY);
    }
    SyncFolder(path_);
}

void Store::CloseDb() {
    upsert_.Reset();
    remove_.Reset();
    removeAll_.Reset();
    if (db_ != nullptr) {
        // The last connection to close checkpoints the log into the file and removes it.
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

void Store::Close() {
    if (open_ && writable_ && !Flush()) {
        Log(std::to_string(pending_.size() + (pendingWipe_ ? 1 : 0)) + " change(s) to " + path_ +
            " could not be written and are lost");
    }
    CloseDb();
    open_ = false;
    writable_ = false;
    values_.clear();
    pending_.clear();
    pendingWipe_ = false;
    reportedFailures_.clear();
    reportedClosed_ = false;
    saveDeferred_ = false;
}

}  // namespace

bool Prefs::Open(const std::string& filePath, Mode mode) {
    return TheStore().Open(filePath, mode);
}

void Prefs::Close() {
    TheStore().Close();
}

bool Prefs::IsOpen() {
    return TheStore().IsOpen();
}

int Prefs::GetInt(const std::string& key, int def) {
    const Value* value = TheStore().Find(key);
    const int* number = value ? std::get_if<int>(value) : nullptr;
    return number ? *number : def;
}

std::string Prefs::GetString(const std::string& key, const std::string& def) {
    const Value* value = TheStore().Find(key);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : def;
}

bool Prefs::HasKey(const std::string& key) {
    return TheStore().Find(key) != nullptr;
}

void Prefs::SetInt(const std::string& key, int value) {
    TheStore().Set(key, value);
}

void Prefs::SetString(const std::string& key, const std::string& value) {
    TheStore().Set(key, value);
}

void Prefs::DeleteKey(const std::string& key) {
    TheStore().Delete(key);
}

void Prefs::DeleteAll() {
    TheStore().DeleteAll();
}

void Prefs::Save() {
    TheStore().Save();
}

void Prefs::AfterCommit(std::function<void()> step) {
    TheStore().AfterCommit(std::move(step));
}

Prefs::Batch::Batch() {
    TheStore().BeginBatch();
}

Prefs::Batch::~Batch() {
    TheStore().EndBatch();
}

}  // namespace nl
