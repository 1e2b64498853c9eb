// Health, readiness and metrics routes of ninelines-server.
#include "server/OpsService.h"

#include <algorithm>
#include <chrono>

namespace nl {

namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

}  // namespace

// The list is kept in the form NormalAddress gives, because MayScrape compares plain text. An
// entry for which it returns an empty string is dropped; if none remains, the rule for an empty
// list applies, which is loopback only.
OpsService::OpsService(Probe probe, std::vector<std::string> scrapers) : probe_(std::move(probe)) {
    for (const std::string& s : scrapers) {
        const std::string address = HttpServer::NormalAddress(s);
        if (!address.empty()) {
            scrapers_.push_back(address);
        }
    }
    // Wall-clock time, read once at construction, so the gauge stays constant for the life of this
    // object.
    startTime_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool OpsService::MayScrape(const std::string& client) const {
    if (scrapers_.empty()) {
        return client == "::1" || client.rfind("127.", 0) == 0;
    }
    return std::find(scrapers_.begin(), scrapers_.end(), client) != scrapers_.end();
}

// The handlers capture this object, and the metrics one also the server, by address, so both must
// outlive the registered routes. "/healthz" does not run the probe: a store that is down makes the
// server unready, not unhealthy.
void OpsService::Register(HttpServer& server) {
    server.Get(
        "/healthz",
        [](const HttpRequest&, HttpResponse& res) {
            res.SetHeader("Cache-Control", "no-store");
            res.SetContent("ok\n", kText);
        },
        {}, HttpServer::Work::Quick);
    server.Get("/readyz", [this](const HttpRequest&, HttpResponse& res) {
        res.SetHeader("Cache-Control", "no-store");
        std::string why;
        if (probe_ && !probe_(&why)) {
            res.status = 503;
            res.SetContent("error: not ready: " + why + "\n", kText);
            return;
        }
        res.SetContent("ready\n", kText);
    });
    server.Get(
        "/metrics", [this, &server](const HttpRequest& req, HttpResponse& res) { Scrape(server, req, res); },
        {}, HttpServer::Work::Quick);
}

void OpsService::Scrape(const HttpServer& server, const HttpRequest& req, HttpResponse& res) const {
    // Checked first, so a refused client does not cause a probe of the store.
    if (!MayScrape(req.clientAddr)) {
        res.status = 403;
        res.SetContent("error: the metrics are not served to " + req.clientAddr + "\n", kText);
        return;
    }
    std::string why;
    // Only the outcome becomes a gauge; the reason is given by "/readyz" alone.
    const bool ready = !probe_ || probe_(&why);
    const std::vector<Metrics::Gauge> gauges = {
        {"ninelines_up", "1 while the server serves.", 1},
        {"ninelines_ready", "1 while the store answers.", ready ? 1.0 : 0.0},
        {"ninelines_start_time_seconds", "When the server started, in seconds since the epoch.", startTime_},
        {"ninelines_http_open_connections", "Connections open now.",
         static_cast<double>(server.OpenConnections())},
        {"ninelines_http_pending_connections", "Connections waiting for or reading a request now.",
         static_cast<double>(server.PendingConnections())},
        {"ninelines_http_evicted_connections_total", "Pending connections closed to make room for new ones.",
         static_cast<double>(server.EvictedConnections()), "counter"},
    };
    res.SetHeader("Cache-Control", "no-store");
    res.SetContent(server.GetMetrics().Render(gauges), "text/plain; version=0.0.4; charset=utf-8");
}

}  // namespace nl
