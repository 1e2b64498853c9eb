// The group commit that both game stores put their contributions through.
#include "server/ContributionQueue.h"

namespace nl {

void ContributionQueue::Submit(Item& mine, const Commit& commit) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(&mine);
        if (committing_ < committers_) {
            ++committing_;
            mine.state = Item::kLead;
        }
    }
    for (;;) {
        int state = mine.state.load();
        while (state == Item::kWaiting) {
            mine.state.wait(state);
            state = mine.state.load();
        }
        if (state == Item::kDone) {
            return;
        }
        std::vector<Item*> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batch.swap(pending_);
        }
        if (!batch.empty()) {
            commit(batch);
        }
        // The next batch is committed by the first caller waiting for one, if any.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty()) {
                --committing_;
            } else {
                pending_.front()->state = Item::kLead;
                pending_.front()->state.notify_one();
            }
        }
        bool mineCommitted = false;
        for (Item* p : batch) {
            if (p == &mine) {
                mineCommitted = true;
            } else {
                p->state = Item::kDone;
                p->state.notify_one();
            }
        }
        if (mineCommitted) {
            mine.state = Item::kDone;
            return;
        }
        // Another committer took this caller's contribution while it was being made leader:
        // it is answered by that batch.
        int lead = Item::kLead;
        mine.state.compare_exchange_strong(lead, Item::kWaiting);
    }
}

std::optional<Coins> ContributionQueue::Add(const std::string& game, Coins add, Coins seed,
                                            const std::string& addId, std::string* error,
                                            const Commit& commit) {
    Item mine;
    mine.game = &game;
    mine.add = add;
    mine.seed = seed;
    mine.addId = &addId;
    Submit(mine, commit);
    if (!mine.result && error != nullptr) {
        *error = mine.error;
    }
    return mine.result;
}

}  // namespace nl
