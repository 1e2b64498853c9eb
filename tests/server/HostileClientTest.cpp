// The HTTP front against clients that do not play by the rules, on a real server on 127.0.0.1:
// requests smuggled behind a refused one, clients that trickle their bytes or hold connections
// idle, and floods of headers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/HttpServer.h"
#include "server/RawConnection.h"

namespace nl {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The resident memory of this process, in bytes.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class HostileClientTest : public testing::Test {
protected:
    void Start(HttpServer::Settings settings) {
        settings.quiet = true;
        server_ = std::make_unique<HttpServer>(settings);
        server_->Post("/add", [this](const HttpRequest& req, HttpResponse& res) {
            if (req.body != "1") {
                res.status = 400;
                res.SetContent("error: send 1\n", "text/plain");
                return;
            }
            res.SetContent("total " + std::to_string(++total_), "text/plain");
        });
        server_->Get("/ping",
                     [](const HttpRequest&, HttpResponse& res) { res.SetContent("pong", "text/plain"); });
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    // A plain request on a fresh connection; true when it is answered "pong" within `seconds`.
    bool Ping(int seconds) {
        RawConnection c(server_->Port());
        c.Send("GET /ping HTTP/1.1\r\nHost: t\r\n\r\n");
        return c.ReadUntil("pong", seconds);
    }

    std::unique_ptr<HttpServer> server_;
    std::atomic<int> total_{0};
};

TEST_F(HostileClientTest, NothingSentAfterARefusedRequestIsRead) {
    Start({});
    // Each request is refused, and each carries a valid request behind it on the same connection.
    const std::string smuggled = Post("/add", "1");
    const std::string chunk = std::to_string(smuggled.size()) + "\r\n" + smuggled + "\r\n0\r\n\r\n";
    struct Case {
        std::string what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"chunked", "POST /add HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk, 411},
        {"chunked with a length",
         "POST /add HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk,
         400},
        {"no length", "POST /add HTTP/1.1\r\nHost: t\r\n\r\n" + smuggled, 411},
        {"length not a number", "POST /add HTTP/1.1\r\nHost: t\r\nContent-Length: 1x\r\n\r\n" + smuggled,
         400},
        {"two lengths",
         "POST /add HTTP/1.1\r\nHost: t\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n" + smuggled, 400},
        {"refused by its handler", Post("/add", "2") + smuggled, 400},
        {"no such route", Post("/nowhere", "1") + smuggled, 404},
        {"not HTTP", "HELLO\r\n\r\n" + smuggled, 400},
    };
    for (const Case& c : cases) {
        RawConnection connection(server_->Port());
        connection.Send(c.request);
        EXPECT_TRUE(connection.ReadToClose(5)) << c.what << ": the connection stays open";
        EXPECT_EQ(connection.reply.Status(), c.status) << c.what << "\n" << connection.reply.bytes;
        EXPECT_EQ(connection.reply.StatusLines(), 1) << c.what << "\n" << connection.reply.bytes;
        EXPECT_TRUE(connection.reply.HasHeader("Connection: close")) << c.what;
    }
    EXPECT_EQ(total_.load(), 0) << "a smuggled request was answered";
}

TEST_F(HostileClientTest, SlowAndIdleClientsAreCutOffWhileOthersAreServed) {
    HttpServer::Settings settings;
    settings.threads = 2;
    settings.readTimeoutSeconds = 2;
    settings.keepAliveTimeoutSeconds = 1;
    Start(settings);

    // Eight clients trickle their headers, eight their bodies, a byte every 300 ms; two hundred
    // more connect and say nothing.
    std::atomic<bool> stop{false};
    std::atomic<int> cutOff{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 16; ++i) {
        const std::string request =
            i < 8 ? "GET /ping HTTP/1.1\r\nHost: t\r\nX-Slow: " + std::string(200, 'a')
                  : "POST /add HTTP/1.1\r\nHost: t\r\nContent-Length: 200\r\n\r\n" + std::string(200, '1');
        slow.emplace_back([this, request, &stop, &cutOff] {
            RawConnection c(server_->Port());
            const auto start = Clock::now();
            for (size_t at = 0; at < request.size() && !stop && SecondsSince(start) < 10; ++at) {
                c.Send(request.substr(at, 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (c.ReadToClose(0)) {
                    ++cutOff;
                    return;
                }
            }
        });
    }
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server_->Port()));
    }

    // Everyone else is served at once, not after the slow ones.
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Ping(1)) << "request " << i << " after " << SecondsSince(start) << " s";
    }
    EXPECT_LT(SecondsSince(start), 3.0);

    // The idle connections are closed after the keep-alive time-out, the slow ones within the
    // request time-out (plus the 300 ms between their bytes).
    for (auto& c : idle) {
        EXPECT_TRUE(c->ReadToClose(3));
    }
    for (std::thread& t : slow) {
        t.join();
    }
    stop = true;
    EXPECT_EQ(cutOff.load(), 16);
    EXPECT_LT(SecondsSince(start), 6.0);
    EXPECT_EQ(total_.load(), 0);
}

TEST_F(HostileClientTest, AFloodOfHeadersIsRefusedWithinBoundedMemory) {
    Start({});
    const size_t before = ResidentBytes();
    std::vector<std::thread> floods;
    std::atomic<int> refused{0};
    for (int i = 0; i < 8; ++i) {
        floods.emplace_back([this, &refused] {
            RawConnection c(server_->Port());
            c.Send("GET /ping HTTP/1.1\r\nHost: t\r\n");
            const std::string headers = [] {
                std::string h;
                for (int k = 0; k < 1000; ++k) {
                    h += "X-" + std::to_string(k) + ": v\r\n";
                }
                return h;
            }();
            // Up to 2,000,000 headers; the server stops reading long before.
            for (int round = 0; round < 2000 && c.IsOpen(); ++round) {
                if (!c.SendSome(headers)) {
                    break;
                }
            }
            c.ReadToClose(5);
            if (c.reply.Status() == 431) {
                ++refused;
            }
        });
    }
    for (std::thread& t : floods) {
        t.join();
    }
    EXPECT_EQ(refused.load(), 8);
    EXPECT_LT(ResidentBytes(), before + (32u << 20));

    // Within the size limit, too many fields are refused as well.
    std::string many = "GET /ping HTTP/1.1\r\nHost: t\r\n";
    for (int k = 0; k < 64; ++k) {
        many += "X: " + std::to_string(k) + "\r\n";
    }
    RawReply reply = SendRaw(server_->Port(), many + "\r\n");
    EXPECT_EQ(reply.Status(), 431) << reply.bytes;
    EXPECT_TRUE(Ping(2));
}

TEST_F(HostileClientTest, AConnectionPastTheCapTakesTheSlotOfTheLongestIdleOne) {
    HttpServer::Settings settings;
    settings.maxConnectionsPerAddress = 10;
    Start(settings);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 10; ++i) {
        held.push_back(std::make_unique<RawConnection>(server_->Port()));
        held.back()->Send("GET /ping HTTP/1.1\r\nHost: t\r\n\r\n");
        ASSERT_TRUE(held.back()->ReadUntil("pong"));
    }
    // All ten wait idle for their next request: the eleventh is served, the first is closed.
    EXPECT_TRUE(Ping(3));
    EXPECT_TRUE(held.front()->ReadToClose(3));
    for (size_t i = 2; i < held.size(); ++i) {
        EXPECT_FALSE(held[i]->ReadToClose(0)) << "connection " << i << " was closed too";
    }
}

TEST_F(HostileClientTest, AConnectionPastTheCapIsClosedWhenEveryOtherIsBusy) {
    HttpServer::Settings settings;
    settings.maxConnectionsPerAddress = 4;
    settings.threads = 6;
    Start(settings);
    std::atomic<int> waiting{0};
    std::atomic<bool> release{false};
    server_->Stop();
    server_->Get("/hold", [&](const HttpRequest&, HttpResponse& res) {
        ++waiting;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        res.SetContent("held", "text/plain");
    });
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    std::vector<std::unique_ptr<RawConnection>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<RawConnection>(server_->Port()));
        busy.back()->Send("GET /hold HTTP/1.1\r\nHost: t\r\n\r\n");
    }
    while (waiting < 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RawConnection fifth(server_->Port());
    fifth.Send("GET /ping HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_TRUE(fifth.ReadToClose(3));
    EXPECT_EQ(fifth.reply.bytes, "");
    release = true;
    for (auto& c : busy) {
        EXPECT_TRUE(c->ReadUntil("held"));
    }
    // The slot is free again once the server has seen a close.
    busy.pop_back();
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt) {
        served = Ping(1);
        if (!served) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(served);
}

}  // namespace
}  // namespace nl
