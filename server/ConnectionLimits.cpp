/*
 * Counts open connections under one mutex, so both caps are tested and a slot taken in one step.
 * Each Acquire that returns true needs one Release with the same address.
 */
#include "server/ConnectionLimits.h"

namespace nl {

bool ConnectionLimits::Acquire(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_ >= total_) {
        return false;
    }
    size_t& mine = byAddress_[address];
    if (mine >= perAddress_) {
        // The lookup above may have just added this entry; a zero count here means the per-address
        // cap is 0.
        if (mine == 0) {
            byAddress_.erase(address);
        }
        return false;
    }
    ++mine;
    ++open_;
    return true;
}

void ConnectionLimits::Release(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byAddress_.find(address);
    if (it == byAddress_.end()) {
        return;
    }
    --open_;
    if (--it->second == 0) {
        byAddress_.erase(it);
    }
}

size_t ConnectionLimits::Open() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

}  // namespace nl
