/*
 * Keeps delayed calls in one vector and fires the due ones from Run. Cancelling marks an entry as
 * done without erasing it, so indices hold while callbacks schedule or cancel, and Run sweeps the
 * done entries at its end. Queries skip entries that are done but not yet swept.
 */
#include "platform/core/DelayedCalls.h"

#include <algorithm>
#include <limits>

namespace nl {

void DelayedCalls::Schedule(Handle owner, std::string name, int64_t due, int64_t rate,
                            std::function<void()> call, uint64_t frame) {
    calls_.push_back(
        Call{owner, std::move(name), due, std::max<int64_t>(rate, 0), std::move(call), frame, false});
}

void DelayedCalls::Cancel(Handle owner, const std::string& name) {
    for (auto& c : calls_) {
        if (!c.done && c.owner == owner && c.name == name) {
            c.done = true;
            dirty_ = true;
        }
    }
}

void DelayedCalls::CancelAll(Handle owner) {
    for (auto& c : calls_) {
        if (!c.done && c.owner == owner) {
            c.done = true;
            dirty_ = true;
        }
    }
}

bool DelayedCalls::IsPending(Handle owner, const std::string& name) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const Call& c) { return !c.done && c.owner == owner && c.name == name; });
}

size_t DelayedCalls::Count() const {
    return static_cast<size_t>(
        std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.done; }));
}

void DelayedCalls::Run(uint64_t frame, int64_t now) {
    // Entries that callbacks append lie past this count and wait for a later Run.
    const size_t count = calls_.size();
    for (size_t i = 0; i < count; ++i) {
        Call& c = calls_[i];
        if (c.done || c.addedFrame >= frame || now < c.due) {
            continue;
        }
        if (!ObjectRegistry::Resolve(c.owner)) {
            c.done = true;
            dirty_ = true;
            continue;
        }
        // Copy the callable: the call may schedule more calls and move the vector.
        std::function<void()> call = c.call;
        // The entry is updated before the call, because afterwards c may refer to moved storage.
        // The next due time builds on the old one, so lateness does not add up: due 10, rate 5,
        // now 22 fires once and leaves due 15, which fires in the next frame.
        if (c.rate > 0) {
            c.due += c.rate;
        } else {
            c.done = true;
            dirty_ = true;
        }
        call();
    }
    if (dirty_) {
        std::erase_if(calls_, [](const Call& c) { return c.done; });
        dirty_ = false;
    }
}

int64_t DelayedCalls::NextDeadline() const {
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const auto& c : calls_) {
        if (!c.done) {
            best = std::min(best, c.due);
        }
    }
    return best;
}

}  // namespace nl
