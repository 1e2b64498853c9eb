// Opens the content and game services from their folders and adds them to a route table.
#include "server/ServerServices.h"

#include <filesystem>
#include <system_error>

#include "server/AvatarStore.h"
#include "server/ContentService.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/SqliteWalletStore.h"
#include "server/WalletService.h"

namespace nl {

ServerServices::ServerServices() = default;
ServerServices::~ServerServices() = default;

bool ServerServices::Open(const std::string& contentDir, const std::string& recordsDir,
                          SqliteGameStore::Durability durability, HttpServer& routes, std::string* error) {
    if (!contentDir.empty()) {
        content_ = std::make_unique<ContentService>(contentDir);
        if (!content_->Init(error)) {
            return false;
        }
        routes.Add(*content_);
    }
    if (!recordsDir.empty()) {
        const std::filesystem::path records(recordsDir);
        std::error_code ec;
        std::filesystem::create_directories(records, ec);
        store_ = SqliteGameStore::Open((records / "server.sqlite3").string(), error, durability);
        if (!store_) {
            return false;
        }
        avatars_ = std::make_unique<AvatarStore>((records / "server-avatars").string());
        if (!avatars_->Init(error)) {
            return false;
        }
        GameService::Settings settings;
        settings.abuseLimits = false;  // the player's own server, on the player's own machine
        game_ = std::make_unique<GameService>(*store_, *avatars_, settings);
        // Pictures from before the board's public identifiers; one that cannot move stays unseen.
        std::string why;
        game_->MovePicturesToPublicIds(&why);
        routes.Add(*game_);
        wallets_ = SqliteWalletStore::Open((records / "wallet.sqlite3").string(), error);
        if (!wallets_) {
            return false;
        }
        wallet_ = std::make_unique<WalletService>(*store_, *wallets_);
        game_->UseWallets(wallets_.get());
        routes.Add(*wallet_);
    }
    return true;
}

}  // namespace nl
