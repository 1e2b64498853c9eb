#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "server/WalletStore.h"

struct sqlite3;

namespace nl {

// The wallets in a SQLite file of their own beside the records' file ("wallet.sqlite3"), so the
// records' file and its schema stay as older servers wrote them. WAL journal, synchronous=NORMAL,
// one connection shared by the server's threads through a lock; amounts as exact decimal text.
class SqliteWalletStore : public WalletStore {
public:
    static std::unique_ptr<SqliteWalletStore> Open(const std::string& path, std::string* error);
    ~SqliteWalletStore() override;
    SqliteWalletStore(const SqliteWalletStore&) = delete;
    SqliteWalletStore& operator=(const SqliteWalletStore&) = delete;

    std::optional<HeldWallet> Find(const std::string& device, std::string* error) override;
    std::optional<std::pair<HeldWallet, WalletGame>> Open(const std::string& device, const std::string& game,
                                                          const HeldWallet& start,
                                                          const WalletGame& startGame, bool* created,
                                                          std::string* error) override;
    std::optional<WalletGame> FindGame(const std::string& device, const std::string& game,
                                       std::string* error) override;
    bool CommitSpin(const std::string& device, const std::string& game, int64_t seedIndex,
                    const HeldWallet& after, const WalletGame& gameAfter, std::string* error) override;
    std::optional<std::pair<HeldWallet, bool>> Grant(const std::string& device, const std::string& grantId,
                                                     Coins amount, bool marksBuyer,
                                                     std::string* error) override;

private:
    explicit SqliteWalletStore(sqlite3* db) : db_(db) {}
    bool Exec(const char* sql, std::string* error);
    std::optional<HeldWallet> FindLocked(const std::string& device, std::string* error);
    std::optional<WalletGame> FindGameLocked(const std::string& device, const std::string& game,
                                             std::string* error);

    sqlite3* db_;
    std::mutex mutex_;
};

}  // namespace nl
