#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Coins.h"

namespace nl {

// The server's counters, in the Prometheus text format an operator scrapes from /metrics:
// requests by route and status with their latency, refusals by reason, bytes served, the
// store's commit latency by operation, the pools' amounts and the reloads. Safe to update from
// every serving thread at once; labels come only from the server's own fixed vocabularies and
// the pools' names (at most kMaxPools of them), never from a client's free text.
class Metrics {
public:
    static constexpr size_t kMaxPools = 1000;
    // The upper bounds of the latency histograms, in seconds.
    static constexpr std::array<double, 13> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,    0.25,  0.5,    1.0,   2.5,  5.0};

    void CountRequest(std::string_view route, int status, double seconds, uint64_t bytes);
    void CountRefusal(std::string_view reason);
    void ObserveStore(std::string_view operation, double seconds, bool ok);
    void SetPool(const std::string& game, const Coins& amount);
    void CountReload(bool ok);

    // A value read when the metrics are rendered (open connections, readiness).
    struct Gauge {
        std::string name;
        std::string help;
        double value = 0;
        const char* type = "gauge";  // or "counter"
    };
    std::string Render(const std::vector<Gauge>& gauges) const;

    // Tests read single values back.
    uint64_t Requests(std::string_view route, int status) const;
    uint64_t Refusals(std::string_view reason) const;

private:
    struct Histogram {
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
        void Observe(double seconds);
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    std::map<std::string, Histogram, std::less<>> latency_;
    std::map<std::string, uint64_t, std::less<>> refusals_;
    std::map<std::pair<std::string, bool>, uint64_t> storeCalls_;
    std::map<std::string, Histogram, std::less<>> storeLatency_;
    std::map<std::string, Coins> pools_;
    uint64_t bytes_ = 0;
    uint64_t reloads_ = 0;
    uint64_t failedReloads_ = 0;
};

}  // namespace nl
