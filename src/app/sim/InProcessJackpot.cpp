#include "app/sim/InProcessJackpot.h"

#include <httplib.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "online/GameServerClient.h"
#include "platform/base/Format.h"
#include "server/AvatarStore.h"
#include "server/GameService.h"
#include "server/SqliteGameStore.h"

namespace nl {
namespace {

class ReadyAnswer : public JackpotService::Answer {
public:
    explicit ReadyAnswer(double pool) : pool_(pool) {}
    bool IsDone() const override { return true; }
    double Pool() const override { return pool_; }

private:
    double pool_;
};

}  // namespace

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

double InProcessJackpot::ReadReply(int status, const std::string& body) {
    // A reply without a status is one the service did not refuse: the front would send it as 200.
    if (status >= 400) {
        return 0;
    }
    const double v = Format::ParseDouble(body);
    return std::isfinite(v) && v > 0 ? v : 0;
}

JackpotService::AnswerPtr InProcessJackpot::Send(const Exchange& exchange) {
    if (!service_) {
        return std::make_shared<ReadyAnswer>(0);
    }
    // The exchange in its wire form, so that the service reads exactly what a post would carry.
    httplib::Request request;
    request.method = "POST";
    request.path = GameServerClient::kJackpotPath;
    for (auto& [name, value] :
         GameServerClient::JackpotFields(exchange.gameID, exchange.contribution, exchange.claim)) {
        request.params.emplace(std::move(name), std::move(value));
    }
    httplib::Response response;
    service_->HandleJackpot(request, response);
    return std::make_shared<ReadyAnswer>(ReadReply(response.status, response.body));
}

}  // namespace nl
