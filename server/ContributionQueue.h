#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Coins.h"

namespace nl {

// Group commit of jackpot contributions, for the stores: contributions that arrive while a
// batch commits wait and go together in the next one, so one commit serves many callers. At
// most `committers` batches commit at once. Each caller is answered only once its own
// contribution is committed (or has failed), and is woken only for that, or to commit the next
// batch itself: no thread of its own, no time-out.
class ContributionQueue {
public:
    // One contribution; the committing caller fills in result or error.
    struct Item {
        const std::string* game = nullptr;
        Coins add;
        Coins seed;
        const std::string* addId = nullptr;  // empty: none
        std::optional<Coins> result;
        std::string error;

        static constexpr int kWaiting = 0;
        static constexpr int kLead = 1;  // commit the next batch
        static constexpr int kDone = 2;
        std::atomic<int> state{kWaiting};
    };
    using Commit = std::function<void(const std::vector<Item*>& batch)>;

    explicit ContributionQueue(size_t committers = 1) : committers_(committers > 0 ? committers : 1) {}

    // Queues `mine` and returns once it is committed; `commit` runs on this thread when this
    // caller leads a batch, which may hold other callers' contributions too.
    void Submit(Item& mine, const Commit& commit);
    // A store's AddToPool: submits `add` to the pool of `game` (from `seed` when it has none)
    // and returns the pool's new amount, or nullopt with the reason in `error`.
    std::optional<Coins> Add(const std::string& game, Coins add, Coins seed, const std::string& addId,
                             std::string* error, const Commit& commit);

private:
    std::mutex mutex_;
    std::vector<Item*> pending_;
    size_t committers_;
    size_t committing_ = 0;
};

}  // namespace nl
