#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace nl {

class WebRequest;

// The one HTTP client of the game: a curl multi handle that the frame loop drives with
// Poll(). It never blocks and never starts a thread; requests only move while it is polled.
class WebClient {
public:
    static WebClient& Instance();
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // One step of every transfer, then finishes the requests that completed.
    void Poll();
    size_t Pending() const { return pending_.size(); }

    // Limits applied to each request when it is created.
    struct Settings {
        long connectTimeoutMs = 10000;
        // The minimum rate: a transfer that moves fewer than lowSpeedBytesPerSec bytes a second
        // for lowSpeedSeconds in a row fails as stalled, so a server that trickles a bundle
        // cannot hold the loading screen for good. Real seconds, not the game's clock.
        long lowSpeedBytesPerSec = 512;
        long lowSpeedSeconds = 20;
        long totalTimeoutMs = 0;  // 0: none
        size_t maxBodyBytes = 256u << 20;
        std::string userAgent = "ninelines";
    };
    Settings settings;

    // For tests and tools: polls until nothing is pending or the deadline passes (1 ms between polls).
    void PollUntilIdle(double maxSeconds);
    // Blocks until a socket of a pending request is ready or the time-out passes; for
    // headless loops that have nothing to do but wait for replies (never the frame loop).
    void WaitForActivity(int timeoutMs);

private:
    friend class WebRequest;
    WebClient();
    // False (with the reason) when the transfer could not be started.
    bool Add(std::shared_ptr<WebRequest> request, std::string* error);
    // Takes the request off the multi handle; the returned pointer keeps it alive for the caller.
    std::shared_ptr<WebRequest> Remove(void* easy);

    void* multi_ = nullptr;
    std::unordered_map<void*, std::shared_ptr<WebRequest>> pending_;
};

}  // namespace nl
