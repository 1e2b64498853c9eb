#include "app/sim/InProcessJackpot.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/sim/ReadyAnswer.h"
#include "online/GameServerClient.h"
#include "platform/base/Format.h"
#include "platform/base/PercentEncoding.h"
#include "server/AvatarStore.h"
#include "server/GameService.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/SqliteGameStore.h"

namespace nl {

InProcessJackpot::InProcessJackpot() = default;
InProcessJackpot::~InProcessJackpot() = default;

bool InProcessJackpot::Open(const std::string& recordsDir, std::string* error) {
    const std::filesystem::path records(recordsDir);
    std::error_code ec;
    if (!recordsDir.empty()) {
        std::filesystem::create_directories(records, ec);
    }
    // Empty: the records live in memory and go with the process.
    const std::string database = recordsDir.empty() ? ":memory:" : (records / "server.sqlite3").string();
    store_ = SqliteGameStore::Open(database, error, SqliteGameStore::Durability::Scratch);
    if (!store_) {
        return false;
    }
    // The service wants an avatar store; the jackpot exchange never touches it.
    avatars_ = std::make_unique<AvatarStore>(recordsDir.empty() ? std::string()
                                                                : (records / "server-avatars").string());
    service_ = std::make_unique<GameService>(*store_, *avatars_);
    return true;
}

Coins InProcessJackpot::ReadReply(int status, const std::string& body) {
    // A reply without a status is one the service did not refuse: the front would send it as 200.
    if (status >= 400) {
        return Coins();
    }
    return JackpotService::ReadPool(body);
}

JackpotService::AnswerPtr InProcessJackpot::Send(const Exchange& exchange) {
    if (!service_) {
        return std::make_shared<ReadyAnswer>(Coins(), true);
    }
    // The exchange in its wire form, so that the service reads exactly what a post would carry.
    HttpRequest request;
    request.method = "POST";
    request.path = request.target = GameServerClient::kJackpotPath;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& [name, value] : GameServerClient::JackpotFields(exchange.gameID, exchange.contribution,
                                                                     exchange.claim, exchange.claimId)) {
        if (!request.body.empty()) {
            request.body += '&';
        }
        request.body += PercentEncoding::Encode(name) + "=" + PercentEncoding::Encode(value);
    }
    request.remoteAddr = request.localAddr = "127.0.0.1";
    HttpResponse response;
    service_->HandleJackpot(request, response);
    return std::make_shared<ReadyAnswer>(ReadReply(response.status, response.body), response.status >= 400);
}

}  // namespace nl
