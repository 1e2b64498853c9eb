// Pages of other origins against a real server on 127.0.0.1: an allowed origin's preflight and
// request get the headers a browser needs, any other origin is refused before its route runs,
// and requests without an origin are served as before.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>

#include "server/CorsPolicy.h"
#include "server/HttpServer.h"
#include "server/ServerOptions.h"

namespace nl {
namespace {

// Runs a real HTTP server with a fixed list of allowed origins and checks over a socket what pages
// of various origins get back. The fixture starts a fresh server for each CorsServer test with one
// GET route and one POST route, and the POST route counts its runs in acted_. The tests send
// requests with a hand-written Origin header, then compare statuses, CORS headers and that
// counter, which shows whether a refusal came before the route. The last test needs no server and
// checks how the command line option for origins is parsed.
constexpr const char* kAllowed = "http://127.0.0.1:8000";

class CorsServer : public ::testing::Test {
protected:
    void SetUp() override {
        HttpServer::Settings settings;
        settings.quiet = true;
        settings.cors = &policy_;
        server_ = std::make_unique<HttpServer>(settings);
        server_->Get("/thing",
                     [](const HttpRequest&, HttpResponse& res) { res.SetContent("thing", "text/plain"); });
        server_->Post("/act", [this](const HttpRequest&, HttpResponse& res) {
            ++acted_;
            res.SetContent("done", "text/plain");
        });
        // Routes are registered before Start, and the port is read only after it succeeds. If this
        // assertion fails, gtest skips the test body but still runs TearDown, where server_ is
        // already set.
        ASSERT_TRUE(server_->Start());
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    }
    void TearDown() override { server_->Stop(); }

    // The server's settings hold a pointer to this policy, so it is declared before server_ and is
    // destroyed after it.
    CorsPolicy policy_{{kAllowed, "https://play.example.org"}};
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<httplib::Client> client_;
    // Atomic because the route handler adds to it on a server thread while the test's thread reads
    // it.
    std::atomic<int> acted_{0};
};

TEST_F(CorsServer, AnAllowedOriginReadsTheAnswerAndItsPreflightIsAnswered) {
    auto get = client_->Get("/thing", {{"Origin", kAllowed}});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "thing");
    EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), kAllowed);
    // The answer depends on the asking origin, so a cache must not hand one origin's copy to
    // another.
    EXPECT_EQ(get->get_header_value("Vary"), "Origin");

    auto preflight = client_->Options("/act", {{"Origin", kAllowed},
                                               {"Access-Control-Request-Method", "POST"},
                                               {"Access-Control-Request-Headers", "content-type"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), kAllowed);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, POST, HEAD");
    // The request named the header in lower case; header names compare without regard to case.
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
    // The preflight for /act was answered without running the POST route.
    EXPECT_EQ(acted_, 0);

    auto post = client_->Post("/act", {{"Origin", kAllowed}}, "a=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_EQ(post->get_header_value("Access-Control-Allow-Origin"), kAllowed);
    EXPECT_EQ(acted_, 1);
}

TEST_F(CorsServer, OtherOriginsAreRefusedBeforeTheRouteRuns) {
    struct Case {
        const char* origin;
        const char* why;
    };
    // Each origin is close to an allowed form but not equal to one: the first differs only in its
    // port, the last only by a trailing slash.
    for (const Case& c :
         {Case{"http://127.0.0.1:8001", "another port"}, Case{"https://evil.example", "another host"},
          Case{"null", "a sandboxed page"}, Case{"http://127.0.0.1:8000/", "not exactly the origin"}}) {
        // A browser sends a form-encoded POST without a preflight, so refusing preflights alone
        // would not keep the route from running.
        auto post = client_->Post("/act", {{"Origin", c.origin}}, "a=1", "application/x-www-form-urlencoded");
        ASSERT_TRUE(post) << c.why;
        EXPECT_EQ(post->status, 403) << c.why;
        EXPECT_FALSE(post->has_header("Access-Control-Allow-Origin")) << c.why;
        auto preflight =
            client_->Options("/act", {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"}});
        ASSERT_TRUE(preflight) << c.why;
        EXPECT_EQ(preflight->status, 403) << c.why;
    }
    EXPECT_EQ(acted_, 0);
    // A preflight of the allowed origin for what the page never sends.
    auto put = client_->Options("/act", {{"Origin", kAllowed}, {"Access-Control-Request-Method", "PUT"}});
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 403);
    // One permitted header does not carry the other: content-type alone passes in the test above,
    // but with x-secret beside it the whole preflight is refused.
    auto header = client_->Options("/act", {{"Origin", kAllowed},
                                            {"Access-Control-Request-Method", "POST"},
                                            {"Access-Control-Request-Headers", "content-type, x-secret"}});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->status, 403);
}

TEST_F(CorsServer, RequestsWithoutAnOriginAreServedAsBefore) {
    auto post = client_->Post("/act", "a=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_FALSE(post->has_header("Access-Control-Allow-Origin"));
    // Without an Origin this is no preflight, so it is looked up like any other request and finds
    // no OPTIONS route.
    auto options = client_->Options("/act");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->status, 404);
    EXPECT_EQ(acted_, 1);
}

TEST(CorsOptions, AllowOriginTakesExactOriginsOnly) {
    std::string error;
    // Covers both spellings, the value as the next argument and after an equals sign; repeats add
    // up in the order given.
    auto parsed = ServerOptions::Parse({"--content", "/srv/content", "--allow-origin",
                                        "https://play.example.org", "--allow-origin=http://127.0.0.1:8000"},
                                       &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->allowOrigins,
              (std::vector<std::string>{"https://play.example.org", "http://127.0.0.1:8000"}));
    // In turn: a wildcard, no scheme, a trailing slash, a scheme other than http or https, user
    // information, a colon without a port, and no host.
    for (const char* bad : {"*", "play.example.org", "https://play.example.org/", "ftp://x", "https://a:b@x",
                            "http://x:", "https://"}) {
        EXPECT_FALSE(ServerOptions::Parse({"--content", "/srv/content", "--allow-origin", bad}, &error))
            << bad;
        EXPECT_NE(error.find("--allow-origin"), std::string::npos) << bad;
    }
    EXPECT_TRUE(ServerOptions::Parse({"--content", "/srv/content"}, &error)->allowOrigins.empty());
}

}  // namespace
}  // namespace nl
