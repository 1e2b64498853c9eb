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
    double Pool() const override { return request_ ? GameServerClient::ReadJackpot(*request_) : 0; }

private:
    WebRequestPtr request_;
};

}  // namespace

JackpotService::AnswerPtr GameServerJackpot::Send(const Exchange& exchange) {
    // The wire form has no field for a claim's name yet; the server pays a claim as it comes.
    return std::make_shared<PostedAnswer>(
        GameServerClient::PostJackpot(baseUrl_, exchange.gameID, exchange.contribution, exchange.claim));
}

}  // namespace nl
