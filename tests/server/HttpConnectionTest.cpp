// How the HTTP front serves a connection, against a real server on 127.0.0.1: requests sent
// back to back on one connection, the keep-alive limit, replies large and small, an interim
// "100 Continue", and stopping while clients hold idle connections.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

#include "server/HttpServer.h"
#include "server/RawConnection.h"

namespace nl {
namespace {

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n";
}

std::string Post(const std::string& path, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class HttpConnectionTest : public testing::Test {
protected:
    void Start(HttpServer::Settings settings) {
        settings.quiet = true;
        server_ = std::make_unique<HttpServer>(settings);
        HttpServer& raw = *server_;
        raw.Get("/n/(\\d+)", [](const HttpRequest& req, HttpResponse& res) {
            res.SetContent("n=" + req.matches[1], "text/plain");
        });
        raw.Post("/echo", [](const HttpRequest& req, HttpResponse& res) {
            res.SetContent("got " + req.body, "text/plain");
        });
        raw.Get("/big", [](const HttpRequest&, HttpResponse& res) {
            res.SetContent(Pattern(1 << 20), "application/octet-stream");
        });
        raw.Get("/streamed", [](const HttpRequest&, HttpResponse& res) {
            const size_t size = 300 << 10;
            res.SetStream(size, "application/octet-stream",
                          [size](uint64_t offset, size_t, std::string* out) {
                              const std::string all = Pattern(size);
                              out->append(all.data() + offset, std::min<size_t>(size - offset, 7000));
                              return true;
                          });
        });
        raw.Get("/peer", [](const HttpRequest& req, HttpResponse& res) {
            res.SetContent(req.remoteAddr + " " + std::to_string(req.remotePort > 0) + " " + req.localAddr,
                           "text/plain");
        });
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    static std::string Pattern(size_t size) {
        std::string out(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        }
        return out;
    }

    std::unique_ptr<HttpServer> server_;
};

TEST_F(HttpConnectionTest, RequestsSentBackToBackAreAnsweredInOrderUpToTheKeepAliveLimit) {
    HttpServer::Settings settings;
    settings.keepAliveMaxCount = 4;
    Start(settings);

    // Five requests in one write, a body among them: four answers, the fourth closes.
    RawConnection c(server_->Port());
    c.Send(Get("/n/1") + Post("/echo", "two") + Get("/n/3") + Get("/n/4") + Get("/n/5"));
    ASSERT_TRUE(c.ReadToClose());
    const RawReply& r = c.reply;
    EXPECT_EQ(r.StatusLines(), 4) << r.bytes;
    const size_t one = r.bytes.find("n=1"), two = r.bytes.find("got two"), three = r.bytes.find("n=3"),
                 four = r.bytes.find("n=4");
    ASSERT_NE(four, std::string::npos) << r.bytes;
    EXPECT_TRUE(one < two && two < three && three < four) << r.bytes;
    EXPECT_EQ(r.bytes.find("n=5"), std::string::npos);
    EXPECT_TRUE(r.bytes.rfind("Connection: close") > three) << r.bytes;

    // One request at a time on a kept connection, each answered before the next is sent.
    RawConnection d(server_->Port());
    for (int i = 1; i <= 3; ++i) {
        d.Send(Post("/echo", "#" + std::to_string(i)));
        EXPECT_TRUE(d.ReadUntil("got #" + std::to_string(i))) << i << ": " << d.reply.bytes;
    }
    EXPECT_EQ(d.reply.StatusLines(), 3);
}

TEST_F(HttpConnectionTest, LargeAndStreamedRepliesArriveWholeAndTheServerKnowsItsPeer) {
    Start({});
    httplib::Client client("127.0.0.1", server_->Port());
    for (const char* path : {"/big", "/streamed", "/big"}) {  // the same kept connection
        httplib::Result result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path;
        EXPECT_EQ(result->body, Pattern(std::string(path) == "/big" ? 1 << 20 : 300 << 10)) << path;
    }
    httplib::Result peer = client.Get("/peer");
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->body, "127.0.0.1 1 127.0.0.1");
}

TEST_F(HttpConnectionTest, AClientThatWaitsForContinueGetsItBeforeSendingTheBody) {
    Start({});
    RawConnection c(server_->Port());
    c.Send(
        "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
        "Expect: 100-continue\r\n\r\n");
    ASSERT_TRUE(c.ReadUntil("HTTP/1.1 100 Continue\r\n\r\n")) << c.reply.bytes;
    c.Send("hello");
    EXPECT_TRUE(c.ReadUntil("got hello")) << c.reply.bytes;
}

TEST_F(HttpConnectionTest, StoppingDoesNotWaitForIdleConnectionsToTimeOut) {
    HttpServer::Settings settings;
    settings.keepAliveTimeoutSeconds = 60;
    Start(settings);
    RawConnection idle(server_->Port());
    idle.Send(Get("/n/1"));
    ASSERT_TRUE(idle.ReadUntil("n=1"));

    const auto begin = std::chrono::steady_clock::now();
    server_->Stop();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(waited, 10.0);  // far below the 60 s an idle connection may otherwise stay
    EXPECT_TRUE(idle.ReadToClose(5));
}

}  // namespace
}  // namespace nl
