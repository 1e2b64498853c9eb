// Token buckets per key, for the game exchanges' abuse limits.
#include "server/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace nl {

// Lets a key act while its bucket holds a whole turn. Take works out the refill from the time
// since the key's last call, so no timer runs; the mutex guards the buckets. Raising the burst to
// at least 1 matters, since a smaller bucket could never grant a turn.
RateLimiter::RateLimiter(Rule rule, Clock clock, size_t maxKeys)
    : rule_(rule),
      clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)),
      maxKeys_(maxKeys) {
    rule_.burst = std::max(1.0, rule_.burst);
    rule_.perMinute = std::max(0.0, rule_.perMinute);
}

double RateLimiter::Refilled(const Bucket& bucket, std::chrono::steady_clock::time_point now) const {
    const double minutes = std::chrono::duration<double, std::ratio<60>>(now - bucket.at).count();
    // A `now` earlier than the bucket's time counts as no time passed, so turns are not lost.
    return std::min(rule_.burst, bucket.turns + std::max(0.0, minutes) * rule_.perMinute);
}

int64_t RateLimiter::Take(std::string_view key) {
    const auto now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(std::string(key));
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) {
            std::erase_if(buckets_,
                          [&](const auto& entry) { return Refilled(entry.second, now) >= rule_.burst; });
            if (buckets_.size() >= maxKeys_) {
                buckets_.clear();
            }
        }
        it = buckets_.emplace(std::string(key), Bucket{rule_.burst, now}).first;
    }
    Bucket& bucket = it->second;
    bucket.turns = Refilled(bucket, now);
    bucket.at = now;
    if (bucket.turns >= 1) {
        bucket.turns -= 1;
        return 0;
    }
    if (rule_.perMinute <= 0) {
        return 60;
    }
    // With 0.25 turns left at 30 a minute, 0.75 / 30 * 60 is 1.5 seconds, rounded up to 2.
    const double seconds = (1 - bucket.turns) / rule_.perMinute * 60;
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds)));
}

}  // namespace nl
