// Crowds of slow clients beside honest ones, on a real server on 127.0.0.1: connections that
// trickle their request a byte at a time from many loopback addresses (127.0.0.2 and up), and
// from the honest clients' own address. The honest clients must all be served, at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/HttpServer.h"
#include "server/RawConnection.h"

namespace nl {
namespace {

using Clock = std::chrono::steady_clock;

// `count` connections spread over `addresses` loopback addresses from 127.0.0.`first`, each
// sending a request's first bytes and then one byte every `every`, never finishing it. A
// connection the server closes is opened again after `every`. One thread drives them all.
class SlowCrowd {
public:
    SlowCrowd(int port, int count, int first, int addresses, std::chrono::milliseconds every)
        : port_(port), every_(every) {
        for (int i = 0; i < count; ++i) {
            Slot slot;
            slot.from = "127.0.0." + std::to_string(first + i % addresses);
            slots_.push_back(slot);
        }
        thread_ = std::thread([this] { Drive(); });
    }
    ~SlowCrowd() {
        stop_ = true;
        thread_.join();
        for (Slot& s : slots_) {
            if (s.fd >= 0) {
                close(s.fd);
            }
        }
    }
    SlowCrowd(const SlowCrowd&) = delete;
    SlowCrowd& operator=(const SlowCrowd&) = delete;

    int Open() const { return open_; }
    uint64_t Connects() const { return connects_; }

private:
    struct Slot {
        std::string from;
        int fd = -1;
        Clock::time_point next{};
    };

    void Connect(Slot& s) {
        s.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, s.from.c_str(), &local.sin_addr);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s.fd < 0 || bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)) {
            Drop(s);
            return;
        }
        ++connects_;
        s.next = Clock::now();
    }
    void Drop(Slot& s) {
        if (s.fd >= 0) {
            close(s.fd);
        }
        s.fd = -1;
        s.next = Clock::now() + every_;
    }

    void Drive() {
        const std::string start = "GET /ping HTTP/1.1\r\nHost: t\r\nX-Slow: ";
        std::vector<pollfd> polls;
        std::vector<size_t> which;
        while (!stop_) {
            const auto now = Clock::now();
            polls.clear();
            which.clear();
            int open = 0;
            for (size_t i = 0; i < slots_.size(); ++i) {
                Slot& s = slots_[i];
                if (s.fd < 0 && now >= s.next) {
                    Connect(s);
                }
                if (s.fd < 0) {
                    continue;
                }
                ++open;
                if (now >= s.next) {
                    // The first write may find the connection still being made; it is tried again.
                    const std::string bytes = s.next == Clock::time_point{} ? start : std::string("a");
                    const ssize_t n = send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n < 0 && errno != EAGAIN && errno != ENOTCONN) {
                        Drop(s);
                        continue;
                    }
                    s.next = now + every_;
                }
                polls.push_back(pollfd{s.fd, POLLIN, 0});
                which.push_back(i);
            }
            open_ = open;
            if (poll(polls.data(), polls.size(), 20) > 0) {
                for (size_t k = 0; k < polls.size(); ++k) {
                    if (polls[k].revents != 0) {
                        Slot& s = slots_[which[k]];
                        char buffer[512];
                        if (recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                            Drop(s);  // closed by the server: come back later
                        }
                    }
                }
            }
        }
    }

    int port_;
    std::chrono::milliseconds every_;
    std::vector<Slot> slots_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<uint64_t> connects_{0};
};

class SlowClientTest : public testing::Test {
protected:
    void SetUp() override {
        HttpServer::Settings settings;
        settings.quiet = true;
        server_ = std::make_unique<HttpServer>(settings);
        server_->Get("/ping",
                     [](const HttpRequest&, HttpResponse& res) { res.SetContent("pong", "text/plain"); });
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    // `clients` honest clients from `from`, each sending `each` requests on fresh connections;
    // the latency of every request in seconds, or a negative value for one that was not served.
    std::vector<double> Honest(int clients, int each, const char* from) {
        std::vector<std::vector<double>> times(static_cast<size_t>(clients));
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back([&, c] {
                for (int i = 0; i < each; ++i) {
                    const auto start = Clock::now();
                    RawConnection connection(server_->Port(), from);
                    connection.Send("GET /ping HTTP/1.1\r\nHost: t\r\n\r\n");
                    const bool served = connection.ReadUntil("pong", 10);
                    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    times[static_cast<size_t>(c)].push_back(served ? seconds : -1);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        std::vector<double> all;
        for (const auto& t : times) {
            all.insert(all.end(), t.begin(), t.end());
        }
        return all;
    }

    // Every request served within the generous bound; prints the percentiles it saw.
    static void ExpectAllServed(std::vector<double> times, const char* what) {
        const auto unserved = std::count_if(times.begin(), times.end(), [](double t) { return t < 0; });
        EXPECT_EQ(unserved, 0) << what << ": honest requests not served";
        std::sort(times.begin(), times.end());
        const double p50 = times[times.size() / 2];
        const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
        std::printf("%s: %zu honest requests, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", what, times.size(),
                    p50 * 1000, p99 * 1000, times.back() * 1000);
        EXPECT_LT(times.back(), 8.0) << what;
    }

    // Waits (boundedly) until the crowd has made its connections and, closed, come back again.
    static void Gather(const SlowCrowd& crowd, int count) {
        const auto wanted = static_cast<uint64_t>(count) * 3 / 2;
        for (int i = 0; i < 1000 && crowd.Connects() < wanted; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(crowd.Connects(), wanted);
    }

    std::unique_ptr<HttpServer> server_;
};

TEST_F(SlowClientTest, TwelveHundredSlowConnectionsFromTwelveAddressesLeaveHonestClientsServed) {
    SlowCrowd crowd(server_->Port(), 1200, 2, 12, std::chrono::milliseconds(500));
    Gather(crowd, 1200);
    ExpectAllServed(Honest(10, 150, "127.0.0.1"), "1200 slow over 12 addresses");
    EXPECT_LE(server_->PendingConnections(), server_->GetSettings().maxPendingShare);
    EXPECT_GT(server_->EvictedConnections(), 0u);
}

TEST_F(SlowClientTest, SlowConnectionsFromTheHonestClientsOwnAddressDoNotLockThemOut) {
    SlowCrowd crowd(server_->Port(), 250, 2, 1, std::chrono::milliseconds(500));
    Gather(crowd, 250);
    ExpectAllServed(Honest(10, 100, "127.0.0.2"), "250 slow from the same address");
}

}  // namespace
}  // namespace nl
