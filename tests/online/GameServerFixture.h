#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/AvatarStore.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/SqliteGameStore.h"

namespace nl::test {

// A folder under /tmp that is removed with everything in it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/ninelines-online-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The game server on 127.0.0.1 and a free port, behind the same HTTP front and limits as the
// real program, with a fresh SQLite file and avatar folder.
class GameServerFixture {
public:
    explicit GameServerFixture(GameService::Settings settings = {})
        : avatars_(dir_.File("avatars")), http_(Front()) {
        std::string error;
        store_ = SqliteGameStore::Open(dir_.File("game.db"), &error);
        EXPECT_TRUE(store_) << error;
        EXPECT_TRUE(avatars_.Init(&error)) << error;
        if (store_) {
            service_ = std::make_unique<GameService>(*store_, avatars_, settings);
            http_.Add(*service_);
            started_ = http_.Start(&error);
        }
        EXPECT_TRUE(started_) << error;
    }
    ~GameServerFixture() { http_.Stop(); }
    GameServerFixture(const GameServerFixture&) = delete;
    GameServerFixture& operator=(const GameServerFixture&) = delete;

    bool Ok() const { return started_; }
    // "http://127.0.0.1:PORT/"
    std::string Url() const { return http_.Url(); }
    int Port() const { return http_.Port(); }
    SqliteGameStore& Store() { return *store_; }
    AvatarStore& Avatars() { return avatars_; }
    GameService& Service() { return *service_; }
    HttpServer& Http() { return http_; }
    const TempDir& Dir() const { return dir_; }

private:
    // One request per connection: a client's idle keep-alive connection would otherwise hold
    // up Stop() until the keep-alive time-out.
    static HttpServer::Settings Front() {
        HttpServer::Settings s;
        s.quiet = true;
        s.keepAliveMaxCount = 1;
        return s;
    }

    TempDir dir_;
    std::unique_ptr<SqliteGameStore> store_;
    AvatarStore avatars_;
    std::unique_ptr<GameService> service_;
    HttpServer http_;
    bool started_ = false;
};

}  // namespace nl::test
