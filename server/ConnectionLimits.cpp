// The connection caps and the budget of slow connections, with eviction of the longest pending.
#include "server/ConnectionLimits.h"

namespace nl {

// Checks the address first, then the server's total, then the pending share, and registers the
// connection only after that. Victims are merely collected in `evict`, because the mutex is held
// here.
uint64_t ConnectionLimits::Admit(const std::string& address, bool proxy, std::weak_ptr<Evictable> who,
                                 std::vector<std::shared_ptr<Evictable>>* evict, const char** why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!proxy) {
        Address& mine = byAddress_[address];
        const bool atCap = mine.open >= settings_.perAddress;
        // Failing to evict refuses the newcomer only at the open cap. After a successful eviction
        // `mine` may dangle, since Forget erases an address whose last connection goes; it is
        // therefore looked up again below.
        if ((atCap || mine.pending.size() >= settings_.pendingPerAddress) && !EvictOldest(&address, evict) &&
            atCap) {
            // The lookup above may have just created this record, and an empty one must not stay
            // in the map.
            if (mine.open == 0) {
                byAddress_.erase(address);
            }
            *why = "address_cap";
            return 0;
        }
    }
    // An eviction made for the address has already lowered open_: at 1024 of 1024 it leaves 1023,
    // and no second victim is taken.
    if (open_ >= settings_.total && !EvictOldest(nullptr, evict)) {
        if (!proxy && byAddress_[address].open == 0) {
            byAddress_.erase(address);
        }
        *why = "connection_cap";
        return 0;
    }
    if (pending_ >= settings_.pendingShare) {
        EvictOldest(nullptr, evict);
    }
    // Numbering starts at 1, which keeps 0 free to mean refused.
    const uint64_t ticket = ++nextTicket_;
    Entry entry{address, proxy, 0, std::move(who)};
    ++open_;
    if (!proxy) {
        Address& mine = byAddress_[address];
        ++mine.open;
        entry.pendingSince = ++nextOrder_;
        mine.pending.emplace(entry.pendingSince, ticket);
        ++pending_;
    }
    entries_.emplace(ticket, std::move(entry));
    return ticket;
}

bool ConnectionLimits::EvictOldest(const std::string* address,
                                   std::vector<std::shared_ptr<Evictable>>* evict) {
    Address* from = nullptr;
    if (address != nullptr) {
        auto it = byAddress_.find(*address);
        from = it == byAddress_.end() ? nullptr : &it->second;
    } else {
        // Scans each address; on a tie the first one met is kept, in no particular order.
        for (auto& [name, a] : byAddress_) {
            if (from == nullptr || a.pending.size() > from->pending.size()) {
                from = &a;
            }
        }
    }
    if (from == nullptr || from->pending.empty()) {
        return false;
    }
    // Order numbers only grow, so the map's first key is the longest pending connection.
    auto it = entries_.find(from->pending.begin()->second);
    // An owner that is already gone has nothing to close, but its entry is still taken out of the
    // counts.
    if (std::shared_ptr<Evictable> victim = it->second.who.lock()) {
        evict->push_back(std::move(victim));
    }
    ++evicted_;
    Forget(it);
    return true;
}

// Needs the mutex held and ends the iterator's life. The entry is erased last because `entry`
// refers into it until then.
void ConnectionLimits::Forget(std::unordered_map<uint64_t, Entry>::iterator it) {
    Entry& entry = it->second;
    --open_;
    if (!entry.proxy) {
        auto a = byAddress_.find(entry.address);
        if (entry.pendingSince != 0) {
            a->second.pending.erase(entry.pendingSince);
            --pending_;
        }
        if (--a->second.open == 0) {
            byAddress_.erase(a);
        }
    }
    entries_.erase(it);
}

void ConnectionLimits::SetPending(uint64_t ticket, bool pending) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(ticket);
    if (it == entries_.end() || it->second.proxy || (it->second.pendingSince != 0) == pending) {
        return;  // evicted already, never counted as slow, or no change
    }
    Entry& entry = it->second;
    Address& mine = byAddress_[entry.address];
    if (pending) {
        // A fresh number puts the connection at the back of the queue: one that was pending as 5,
        // turned busy and now gets 9 is evicted after one waiting as 7.
        entry.pendingSince = ++nextOrder_;
        mine.pending.emplace(entry.pendingSince, ticket);
        ++pending_;
    } else {
        mine.pending.erase(entry.pendingSince);
        entry.pendingSince = 0;
        --pending_;
    }
}

void ConnectionLimits::Release(uint64_t ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(ticket);
    // An evicted connection has no entry left, so its later release does not lower the counts
    // twice.
    if (it != entries_.end()) {
        Forget(it);
    }
}

// Counted apart from open connections, though against the same perAddress cap. Each true result
// needs one ReleaseForwarded; a refusal takes no slot and must not be released.
bool ConnectionLimits::AcquireForwarded(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t& mine = forwarded_[address];
    if (mine >= settings_.perAddress) {
        return false;
    }
    ++mine;
    return true;
}

void ConnectionLimits::ReleaseForwarded(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = forwarded_.find(address);
    // Dropping the record at zero keeps the map limited to addresses with requests in progress.
    if (it != forwarded_.end() && --it->second == 0) {
        forwarded_.erase(it);
    }
}

size_t ConnectionLimits::Open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

size_t ConnectionLimits::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

uint64_t ConnectionLimits::Evicted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return evicted_;
}

}  // namespace nl
