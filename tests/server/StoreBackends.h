#pragma once

// The game stores under test, made the same way for each back end: a SQLite file in a fresh
// folder, or a fresh database in the throwaway PostgreSQL cluster the test run starts
// (scripts/pg-test-cluster.sh, a ctest fixture); its address is in the build folder.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "server/GameStore.h"
#include "server/PostgresGameStore.h"
#include "server/SqliteGameStore.h"

namespace nl::test {

// The cluster's maintenance address; empty when no cluster was started for this run.
inline std::string PostgresUrl() {
    std::ifstream in(std::string(NINELINES_TEST_BINARY_DIR) + "/pg-test/url");
    std::string url;
    std::getline(in, url);
    return url;
}

// Runs one statement on the maintenance database; false with the message in `error`.
inline bool PostgresExec(const std::string& url, const std::string& sql, std::string* error = nullptr) {
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    if (!ok && error != nullptr) {
        *error = PQerrorMessage(conn);
    }
    PQfinish(conn);
    return ok;
}

// A database of its own in the cluster, dropped with everything in it.
class PostgresDatabase {
public:
    PostgresDatabase() {
        static std::atomic<int> counter{0};
        const std::string maintenance = PostgresUrl();
        if (maintenance.empty()) {
            return;
        }
        name_ = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        std::string error;
        if (!PostgresExec(maintenance, "CREATE DATABASE " + name_ + " TEMPLATE template0", &error)) {
            ADD_FAILURE() << error;
            name_.clear();
            return;
        }
        maintenance_ = maintenance;
        const size_t slash = maintenance.rfind('/');
        url_ = maintenance.substr(0, slash + 1) + name_;
    }
    ~PostgresDatabase() {
        if (!name_.empty()) {
            PostgresExec(maintenance_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        }
    }
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    bool Ok() const { return !name_.empty(); }
    const std::string& Url() const { return url_; }
    const std::string& Name() const { return name_; }
    const std::string& Maintenance() const { return maintenance_; }

private:
    std::string maintenance_;
    std::string name_;
    std::string url_;
};

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

// One store of the chosen back end, fresh and empty.
class StoreUnderTest {
public:
    explicit StoreUnderTest(Backend backend) : backend_(backend) {
        std::string error;
        if (backend == Backend::Sqlite) {
            char pattern[] = "/tmp/ninelines-store-XXXXXX";
            if (mkdtemp(pattern) != nullptr) {
                dir_ = pattern;
            }
            store_ = SqliteGameStore::Open(dir_ + "/game.db", &error);
        } else {
            database_ = std::make_unique<PostgresDatabase>();
            if (database_->Ok()) {
                store_ = PostgresGameStore::Open(database_->Url(), 8, &error);
            }
        }
        error_ = error;
    }
    ~StoreUnderTest() {
        store_.reset();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    StoreUnderTest(const StoreUnderTest&) = delete;
    StoreUnderTest& operator=(const StoreUnderTest&) = delete;

    // False when the back end is not there to test (no cluster for this run).
    bool Available() const { return backend_ == Backend::Sqlite || (database_ && database_->Ok()); }
    GameStore* Get() { return store_.get(); }
    const std::string& Error() const { return error_; }
    PostgresDatabase* Database() { return database_.get(); }

private:
    Backend backend_;
    std::string dir_;
    std::unique_ptr<PostgresDatabase> database_;
    std::unique_ptr<GameStore> store_;
    std::string error_;
};

}  // namespace nl::test
