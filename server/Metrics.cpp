// The server's counters and their rendering in the Prometheus text format (version 0.0.4).
#include "server/Metrics.h"

#include <charconv>

namespace nl {

namespace {

// The shortest text that reads back as the same double.
std::string Number(double value) {
    // The shortest form of a double takes at most 24 characters, so 64 are enough and the error
    // code needs no check. to_chars writes no terminating zero, which is why the string is built
    // from the two pointers.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void Header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// A label value: backslash, double quote and newline escaped as the format asks.
std::string Quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A template because Metrics::Histogram is private: a function outside the class cannot name the
// type but can deduce it. `labels` arrives already rendered, such as route="/x", with its value
// through Quoted, and may be empty.
template <typename Histogram>
void RenderHistogram(std::string& out, const std::string& name, const std::string& labels, const Histogram& h,
                     const auto& bounds) {
    // Observe stores each observation in one bucket, while the format wants every bucket to
    // include the smaller ones. Observations of 0.0004, 0.002, 0.002 and 9 seconds are stored as
    // 1, 0, 2, 0 and so on, and come out as 1, 1, 3, 3 and so on, with +Inf at 4.
    uint64_t cumulative = 0;
    const std::string prefix = labels.empty() ? "" : labels + ",";
    for (size_t i = 0; i < bounds.size(); ++i) {
        cumulative += h.buckets[i];
        out += name + "_bucket{" + prefix + "le=\"" + Number(bounds[i]) + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    // Taken from the count and not from the running sum, since an observation above the last bound
    // is in no bucket.
    out += name + "_bucket{" + prefix + "le=\"+Inf\"} " + std::to_string(h.count) + "\n";
    const std::string braces = labels.empty() ? "" : "{" + labels + "}";
    out += name + "_sum" + braces + " " + Number(h.sum) + "\n";
    out += name + "_count" + braces + " " + std::to_string(h.count) + "\n";
}

}  // namespace

// The bounds are inclusive and ascending, so the first one that fits is the tightest: exactly
// 0.005 goes under 0.005, not 0.01. Above 5 seconds only the count and the sum grow. The callers
// hold mutex_.
void Metrics::Histogram::Observe(double seconds) {
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) {
            ++buckets[i];
            break;
        }
    }
    ++count;
    sum += seconds;
}

// One lock covers all three updates, so Render cannot show a request in the count but not yet in
// the latency or the bytes. std::less<> lets latency_ be searched with the view itself, and a
// string is made there only for a new route; the pair key of requests_ needs one on every call.
void Metrics::CountRequest(std::string_view route, int status, double seconds, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{std::string(route), status}];
    auto it = latency_.find(route);
    if (it == latency_.end()) {
        it = latency_.emplace(std::string(route), Histogram{}).first;
    }
    it->second.Observe(seconds);
    bytes_ += bytes;
}

void Metrics::CountRefusal(std::string_view reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = refusals_.find(reason);
    if (it == refusals_.end()) {
        // The first refusal is inserted as 1, so it is counted by the insertion itself.
        refusals_.emplace(std::string(reason), 1);
    } else {
        ++it->second;
    }
}

void Metrics::ObserveStore(std::string_view operation, double seconds, bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++storeCalls_[{std::string(operation), ok}];
    auto it = storeLatency_.find(operation);
    if (it == storeLatency_.end()) {
        it = storeLatency_.emplace(std::string(operation), Histogram{}).first;
    }
    it->second.Observe(seconds);
}

// The amount replaces the previous one. Once kMaxPools games are known a new one is left out,
// while the known ones keep being updated, so the number of series stays bounded.
void Metrics::SetPool(const std::string& game, const Coins& amount) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pools_.find(game);
    if (it != pools_.end()) {
        it->second = amount;
    } else if (pools_.size() < kMaxPools) {
        pools_.emplace(game, amount);
    }
}

void Metrics::CountReload(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both operands are lvalues of one type, so the conditional yields the counter itself and the
    // increment reaches the member.
    ++(ok ? reloads_ : failedReloads_);
}

uint64_t Metrics::Requests(std::string_view route, int status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find({std::string(route), status});
    // Looked up with find, as operator[] would not compile on a const map and would add a series
    // merely by reading it. A pair not seen yet reads as 0.
    return it == requests_.end() ? 0 : it->second;
}

uint64_t Metrics::Refusals(std::string_view reason) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = refusals_.find(reason);
    return it == refusals_.end() ? 0 : it->second;
}

// The gauges belong to the caller and are written before the lock is taken. From the lock on, the
// counters are one consistent snapshot, and updates wait until the text is finished. Each gauge
// brings its own header, so a name should occur once in the list.
std::string Metrics::Render(const std::vector<Gauge>& gauges) const {
    std::string out;
    for (const Gauge& g : gauges) {
        Header(out, g.name.c_str(), g.type, g.help.c_str());
        out += g.name + " " + Number(g.value) + "\n";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Header(out, "ninelines_http_requests_total", "counter", "Requests answered, by route and status.");
    for (const auto& [key, count] : requests_) {
        out += "ninelines_http_requests_total{route=" + Quoted(key.first) + ",code=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    }
    Header(out, "ninelines_http_request_duration_seconds", "histogram",
           "Time from a request's headers to its answer, by route.");
    for (const auto& [route, h] : latency_) {
        RenderHistogram(out, "ninelines_http_request_duration_seconds", "route=" + Quoted(route), h,
                        kBuckets);
    }
    Header(out, "ninelines_http_refusals_total", "counter",
           "Requests and connections refused or cut off, by reason.");
    for (const auto& [reason, count] : refusals_) {
        out += "ninelines_http_refusals_total{reason=" + Quoted(reason) + "} " + std::to_string(count) + "\n";
    }
    Header(out, "ninelines_http_response_bytes_total", "counter", "Bytes of reply bodies served.");
    out += "ninelines_http_response_bytes_total " + std::to_string(bytes_) + "\n";
    Header(out, "ninelines_store_calls_total", "counter",
           "Calls of the game store, by operation and result.");
    for (const auto& [key, count] : storeCalls_) {
        out += "ninelines_store_calls_total{operation=" + Quoted(key.first) + ",result=\"" +
               (key.second ? "ok" : "failed") + "\"} " + std::to_string(count) + "\n";
    }
    Header(out, "ninelines_store_commit_duration_seconds", "histogram",
           "Time the game store takes to commit a call, by operation.");
    for (const auto& [operation, h] : storeLatency_) {
        RenderHistogram(out, "ninelines_store_commit_duration_seconds", "operation=" + Quoted(operation), h,
                        kBuckets);
    }
    Header(out, "ninelines_jackpot_pool_coins", "gauge", "Each jackpot pool's amount as last committed.");
    for (const auto& [game, amount] : pools_) {
        out += "ninelines_jackpot_pool_coins{game=" + Quoted(game) + "} " + amount.ToString() + "\n";
    }
    Header(out, "ninelines_reloads_total", "counter", "Reloads asked for by SIGHUP, by result.");
    // Both results are printed even at zero, whereas a series kept in a map appears only after its
    // first event.
    out += "ninelines_reloads_total{result=\"ok\"} " + std::to_string(reloads_) + "\n";
    out += "ninelines_reloads_total{result=\"failed\"} " + std::to_string(failedReloads_) + "\n";
    return out;
}

}  // namespace nl
