#include "online/GameServerJackpot.h"

#include <memory>

#include "online/GameServerClient.h"
#include "platform/net/WebRequest.h"

namespace nl {
namespace {

// The reply of the form post; the request stays alive as long as the answer does.
class PostedAnswer : public JackpotService::Answer {
public:
    explicit PostedAnswer(WebRequestPtr request) : request_(std::move(request)) {}
    bool IsDone() const override { return !request_ || request_->IsDone(); }
    Coins Pool() const override { return request_ ? GameServerClient::ReadJackpot(*request_) : Coins(); }
    bool Failed() const override { return !request_ || (request_->IsDone() && request_->Failed()); }

private:
    WebRequestPtr request_;
};

}  // namespace

JackpotService::AnswerPtr GameServerJackpot::Send(const Exchange& exchange) {
    // A named claim carries its name, so that a server that knows it pays a repeated claim once.
    return std::make_shared<PostedAnswer>(GameServerClient::PostJackpot(
        baseUrl_, exchange.gameID, exchange.contribution, exchange.claim, exchange.claimId));
}

}  // namespace nl
