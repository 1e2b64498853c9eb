#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nl {

// How often each key (a device, a client address) may do one thing: a bucket per key holds up
// to `burst` turns and gains `perMinute` turns a minute. A key with no turn left is refused
// until its next turn comes; a key idle long enough has its whole burst again. At most
// `maxKeys` keys are remembered: past that, those with a full bucket (idle) are forgotten,
// and should every one be busy, all are, so a flood of keys costs memory only up to the cap.
// Safe to use from several threads at once.
class RateLimiter {
public:
    struct Rule {
        double perMinute = 60;
        double burst = 10;
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit RateLimiter(Rule rule, Clock clock = {}, size_t maxKeys = 100'000);

    // Takes a turn for `key`: 0 when it had one, else the whole seconds (at least 1) until it has.
    int64_t Take(std::string_view key);

    const Rule& GetRule() const { return rule_; }

private:
    struct Bucket {
        double turns = 0;
        std::chrono::steady_clock::time_point at;
    };
    double Refilled(const Bucket& bucket, std::chrono::steady_clock::time_point now) const;

    Rule rule_;
    Clock clock_;
    size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace nl
