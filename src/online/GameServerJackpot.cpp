// The jackpot exchange over HTTP, with the contribution's identifier and its retries.
#include "online/GameServerJackpot.h"

#include <memory>

#include "online/GameServerClient.h"
#include "platform/net/WebRequest.h"

namespace nl {
namespace {

// How often a contribution is sent in all when no answer comes.
constexpr int kContributionAttempts = 3;

// Whether a failed request may have gone unanswered only on the way: no reply at all, or the
// server could not reach its storage. A refusal (400, 409) is final.
bool WorthRetrying(const WebRequest& request) {
    const long status = request.Status();
    return status == 0 || status >= 500;
}

// The reply of the form post; the request stays alive as long as the answer does. A
// contribution that got no answer is sent again, under the same identifier, when next polled.
class PostedAnswer : public JackpotService::Answer {
public:
    PostedAnswer(std::string baseUrl, JackpotService::Exchange exchange, std::string id, int attempts)
        : baseUrl_(std::move(baseUrl)),
          exchange_(std::move(exchange)),
          id_(std::move(id)),
          attemptsLeft_(attempts) {
        Post();
    }
    bool IsDone() const override {
        if (request_ && request_->IsDone() && request_->Failed() && attemptsLeft_ > 0 &&
            WorthRetrying(*request_)) {
            Post();
        }
        return !request_ || request_->IsDone();
    }
    Coins Pool() const override { return request_ ? GameServerClient::ReadJackpot(*request_) : Coins(); }
    bool Failed() const override { return !request_ || (request_->IsDone() && request_->Failed()); }

private:
    void Post() const {
        --attemptsLeft_;
        request_ = GameServerClient::PostJackpot(baseUrl_, exchange_.gameID, exchange_.contribution,
                                                 exchange_.claim, id_);
    }

    std::string baseUrl_;
    JackpotService::Exchange exchange_;
    std::string id_;
    mutable int attemptsLeft_;
    mutable WebRequestPtr request_;
};

}  // namespace

JackpotService::AnswerPtr GameServerJackpot::Send(const Exchange& exchange) {
    if (exchange.claim) {
        // A named claim carries its name, so that a server that knows it pays a repeated claim
        // once; the machine itself sends a failed claim again.
        return std::make_shared<PostedAnswer>(baseUrl_, exchange, exchange.claimId, 1);
    }
    // A contribution carries an identifier of its own, so that sending it again after a lost
    // answer counts it once; asking for the pool (nothing added) needs none.
    const bool adds = exchange.contribution > Coins();
    return std::make_shared<PostedAnswer>(baseUrl_, exchange,
                                          adds ? GameServerClient::NewExchangeId() : std::string(),
                                          adds ? kContributionAttempts : 1);
}

}  // namespace nl
