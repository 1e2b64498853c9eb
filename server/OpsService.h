#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/HttpServer.h"

namespace nl {

// What an operator's tools ask of the server: "/healthz" (200 while the process serves),
// "/readyz" (200 while the store answers, 503 with the reason while it does not) and
// "/metrics" (the Prometheus text format). The metrics are answered only to the client
// addresses allowed (by default loopback only; behind a trusted proxy the forwarded client's
// address counts, so a public request relayed by nginx is not taken for a local one); others
// get 403. Register it before the content service, whose names would otherwise take these.
class OpsService : public Service {
public:
    using Probe = std::function<bool(std::string* error)>;

    // `probe`: whether the store answers (null: no store, always ready). `scrapers`: the
    // addresses allowed to read /metrics (empty: loopback only).
    OpsService(Probe probe, std::vector<std::string> scrapers);

    void Register(HttpServer& server) override;

    bool MayScrape(const std::string& client) const;

private:
    void Scrape(const HttpServer& server, const HttpRequest& req, HttpResponse& res) const;

    Probe probe_;
    std::vector<std::string> scrapers_;
    double startTime_ = 0;
};

}  // namespace nl
