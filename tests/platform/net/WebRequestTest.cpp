/*
 * Exercises asynchronous web requests against a real loopback server. A request is created on the
 * test thread and moves forward when the shared client is polled, while the handlers answer on the
 * server's side and record what they received. Some handlers hold their reply back until the test
 * sets a flag, which lets a test look at a request halfway through. The cases cover bodies and
 * encodings, errors, redirects, time-outs, local files, progress, size limits, aborting and the
 * lifetime of a dropped request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/net/TestHttpServer.h"
#include "platform/net/WebClient.h"
#include "platform/net/WebRequest.h"

namespace nl {
namespace {

using namespace std::chrono_literals;

// Shared setup: one server per test, with handlers that either answer from fixed data or record
// the request in the fixture. Handlers run off the test thread, so the recorded fields are touched
// under mutex_ and the release flag is atomic.
class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client is one instance shared by the tests, so its settings are kept here and put
        // back in TearDown(); otherwise a tiny time-out or body cap would leak into the next test.
        saved_ = client().settings;
        auto& s = server_.server();
        s.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            userAgent_ = req.get_header_value("User-Agent");
            res.set_content("hello, world", "text/plain");
        });
        s.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            rawBody_ = req.body;
            contentType_ = req.get_header_value("Content-Type");
            // The server's parameters come from a map sorted by name, so the order of sending is
            // lost here; rawBody_ keeps it.
            params_.assign(req.params.begin(), req.params.end());
            res.set_content("ok", "text/plain");
        });
        s.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            files_ = req.files;
            res.set_content("stored", "text/plain");
        });
        s.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("nope", "text/plain");
        });
        // Counts down to /hello, so /redirect/N takes N + 1 redirects: 4 goes through 3, 2, 1 and
        // 0 to /hello, five in all.
        s.Get("/redirect/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[1]);
            res.set_redirect(left == 0 ? "/hello" : "/redirect/" + std::to_string(left - 1));
        });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        // This body goes out with its length announced; /big-chunked sends the same 5000 bytes as
        // five chunks without one, so the client learns the size as they arrive.
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "application/octet-stream");
        });
        s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                std::string chunk(1000, 'y');
                for (int i = 0; i < 5; ++i) {
                    sink.write(chunk.data(), chunk.size());
                }
                sink.done();
                return true;
            });
        });
        // Both send half of their body, then hold the rest back until the test releases it.
        s.Get("/half", [this](const httplib::Request&, httplib::Response& res) {
            // The server calls the provider again with a growing offset until the announced 2 *
            // kHalf bytes are out, so SendHalf() runs once for each half.
            res.set_content_provider(
                2 * kHalf, "application/octet-stream",
                [this](size_t offset, size_t, httplib::DataSink& sink) { return SendHalf(offset, sink); });
        });
        s.Get("/half-chunked", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t offset, httplib::DataSink& sink) {
                                                 // A chunked reply has no announced end, so the
                                                 // provider itself must call done() once both halves
                                                 // are written.
                                                 if (offset >= 2 * kHalf) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return SendHalf(offset, sink);
                                             });
        });
        // Answers only once released.
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            WaitForRelease();
            res.set_content("late", "text/plain");
        });
        // Starts the body, then stops sending.
        s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                // One byte goes out at offset 0; the next call comes with offset 1 and blocks,
                // which leaves the client in the middle of a body.
                if (offset == 0) {
                    sink.write("a", 1);
                    return true;
                }
                WaitForRelease();
                sink.done();
                return true;
            });
        });
        ASSERT_TRUE(server_.Start());
    }

    void TearDown() override {
        // The order matters: the flag first lets blocked handlers return, then the client finishes
        // what is still pending, and the settings are restored after the last request has run
        // under them.
        released_ = true;
        client().PollUntilIdle(5);
        client().settings = saved_;
    }

    static WebClient& client() { return WebClient::Instance(); }

    // Bounded, so a broken test cannot hang the server thread forever.
    void WaitForRelease() {
        for (int i = 0; i < 5000 && !released_; ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }

    bool SendHalf(size_t offset, httplib::DataSink& sink) {
        // The first half leaves at once; the second call, at offset kHalf, waits for the flag.
        if (offset > 0) {
            WaitForRelease();
        }
        std::string half(kHalf, 'h');
        return sink.write(half.data(), half.size());
    }

    // Polls until the predicate holds or a generous deadline passes.
    template <class Pred>
    static bool PollUntil(Pred pred) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // The predicate is tested before the first poll, so a condition that already holds returns
        // without moving any request on.
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            client().Poll();
            std::this_thread::sleep_for(1ms);
        }
        // Asked once more, because the last poll may have met the condition just as the deadline
        // passed.
        return pred();
    }

    static constexpr size_t kHalf = 64 * 1024;
    test::TestHttpServer server_;
    std::atomic<bool> released_{false};
    // Guards the recorded request fields below, which handlers write and tests read.
    std::mutex mutex_;
    std::string userAgent_, rawBody_, contentType_;
    std::vector<std::pair<std::string, std::string>> params_;
    httplib::MultipartFormDataMap files_;
    WebClient::Settings saved_;
};

TEST_F(WebRequestTest, GetReturnsTheBodyAndStatus) {
    auto r = WebRequest::Get(server_.Url() + "hello");
    // Creating a request does not complete it: until the client is polled it is neither done nor
    // failed, and its progress is 0.
    EXPECT_FALSE(r->IsDone());
    EXPECT_EQ(r->Progress(), 0.0f);
    client().PollUntilIdle(10);
    ASSERT_TRUE(r->IsDone());
    EXPECT_FALSE(r->Failed());
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Status(), 200);
    EXPECT_EQ(r->Text(), "hello, world");
    EXPECT_EQ(r->Bytes().size(), 12u);
    EXPECT_EQ(r->Progress(), 1.0f);
    EXPECT_EQ(r->Url(), server_.Url() + "hello");
    std::lock_guard lock(mutex_);
    EXPECT_EQ(userAgent_, "ninelines");
}

TEST_F(WebRequestTest, FormPostSendsFieldsInOrderAndEncoded) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"zeta", "a b&c"}, {"x=y", "1+1=2"}, {"alpha", "caf\xc3\xa9/%?"}, {"empty", ""}};
    auto r = WebRequest::PostForm(server_.Url() + "form", fields);
    client().PollUntilIdle(10);
    ASSERT_TRUE(r->IsDone());
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Text(), "ok");
    std::lock_guard lock(mutex_);
    // Names are encoded as well as values, a space becomes %20 rather than a plus sign, the
    // accented letter is encoded as its two UTF-8 bytes, and an empty value keeps its equals sign.
    EXPECT_EQ(rawBody_, "zeta=a%20b%26c&x%3Dy=1%2B1%3D2&alpha=caf%C3%A9%2F%25%3F&empty=");
    EXPECT_EQ(contentType_, "application/x-www-form-urlencoded");
    // The server's parser reads back exactly what was sent (its map sorts by name).
    using Sorted = std::multimap<std::string, std::string>;
    EXPECT_EQ(Sorted(params_.begin(), params_.end()), Sorted(fields.begin(), fields.end()));
}

TEST_F(WebRequestTest, MultipartPostCarriesFieldsAndOneFile) {
    // Zero bytes, a line break and two dashes, the start of a multipart boundary line, would show
    // a body that was cut at a zero or split in the wrong place.
    std::vector<uint8_t> bytes = {0xff, 0xd8, 0x00, '\r', '\n', '-', '-', 0x7f, 0x00};
    auto r = WebRequest::PostMultipart(server_.Url() + "upload", {{"id", "42"}, {"name", "a b"}},
                                       {"file", "avatar 7.jpg", "image/jpeg", bytes});
    client().PollUntilIdle(10);
    ASSERT_TRUE(r->IsDone());
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Text(), "stored");
    std::lock_guard lock(mutex_);
    ASSERT_EQ(files_.count("file"), 1u);
    const auto& file = files_.find("file")->second;
    EXPECT_EQ(file.filename, "avatar 7.jpg");
    EXPECT_EQ(file.content_type, "image/jpeg");
    EXPECT_EQ(std::vector<uint8_t>(file.content.begin(), file.content.end()), bytes);
    ASSERT_EQ(files_.count("id"), 1u);
    EXPECT_EQ(files_.find("id")->second.content, "42");
    EXPECT_EQ(files_.find("name")->second.content, "a b");
    // An empty file name is what tells a plain field from a file part.
    EXPECT_EQ(files_.find("name")->second.filename, "");
}

TEST_F(WebRequestTest, MultipartRefusesALineBreakInTheContentType) {
    // Written into the part's headers as it stands, this line break would start a header of its
    // own.
    auto r = WebRequest::PostMultipart(server_.Url() + "upload", {},
                                       {"file", "a.png", "image/png\r\nX-Extra: 1", {1, 2, 3}});
    // Refused on creation: the request has failed before any poll, nothing is pending, and the
    // server has received no file.
    EXPECT_TRUE(r->Failed());
    EXPECT_EQ(client().Pending(), 0u);
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(files_.empty());
}

TEST_F(WebRequestTest, FailuresGiveAShortError) {
    test::RefusingPort refusing;
    ASSERT_GT(refusing.Port(), 0);
    struct Case {
        std::string url;
        std::string error;  // empty: any error text
        long status;
    };
    // A status of 0 means that no HTTP reply came. The two redirect rows keep 302, the status of
    // the last reply received before the client gave up.
    const Case cases[] = {
        {server_.Url() + "status/404", "HTTP 404", 404},
        {server_.Url() + "status/500", "HTTP 500", 500},
        {server_.Url() + "redirect/7", "", 302},  // more than five redirects
        {server_.Url() + "to-file", "", 302},     // a redirect may not reach a local file
        {refusing.Url() + "x", "", 0},
        {"ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/", "", 0},
        {"file:///nonexistent/ninelines/missing.txt", "", 0},
        {"not a url", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = WebRequest::Get(c.url);
        client().PollUntilIdle(10);
        ASSERT_TRUE(r->IsDone());
        EXPECT_TRUE(r->Failed());
        if (!c.error.empty()) {
            EXPECT_EQ(r->Error(), c.error);
        } else {
            EXPECT_FALSE(r->Error().empty());
            EXPECT_LT(r->Error().size(), 80u) << r->Error();
        }
        EXPECT_EQ(r->Status(), c.status);
        // Progress reaches 1 on failure too, so code waiting for it does not wait forever.
        EXPECT_EQ(r->Progress(), 1.0f);
    }
}

TEST_F(WebRequestTest, RedirectsAreFollowedUpToFive) {
    // Exactly five redirects, the last one to /hello; the failing case with /redirect/7 would need
    // eight.
    auto r = WebRequest::Get(server_.Url() + "redirect/4");
    client().PollUntilIdle(10);
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->Text(), "hello, world");
}

TEST_F(WebRequestTest, SlowServersTimeOut) {
    struct Case {
        std::string path;
        long totalTimeoutMs, lowSpeedBytesPerSec, lowSpeedSeconds;
        std::string error;
    };
    // The first row ends by total time, with a rate limit too slow to act first. The second has
    // its total time-out at 0 and ends by the rate limit: one byte in a second is under 1000.
    const Case cases[] = {
        // total time-out while waiting for the reply
        {"stall", 200, 1, 30, "Timeout was reached"},
        // under the minimum rate in the middle of the body
        {"trickle", 0, 1000, 1, "stalled: less than 1000 bytes a second for 1 seconds (1 bytes came)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Set before the request is created, so that it runs under this row's limits.
        client().settings.totalTimeoutMs = c.totalTimeoutMs;
        client().settings.lowSpeedBytesPerSec = c.lowSpeedBytesPerSec;
        client().settings.lowSpeedSeconds = c.lowSpeedSeconds;
        auto r = WebRequest::Get(server_.Url() + c.path);
        client().PollUntilIdle(10);
        ASSERT_TRUE(r->IsDone());
        EXPECT_TRUE(r->Failed());
        // Both kinds of time-out count as stalled, although their error texts differ.
        EXPECT_TRUE(r->Stalled());
        EXPECT_EQ(r->Error(), c.error);
    }
}

TEST_F(WebRequestTest, FileUrlsReadLocalFiles) {
    char dirTemplate[] = "/tmp/nl_web_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::filesystem::path dir = dirTemplate;
    // The length is given because the text holds a zero byte, where a plain C string would end: 9
    // bytes with the line break, the zero, and 6 more.
    std::string content("line one\n\0binary", 16);
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // the request reads it.
    std::ofstream(dir / "data file.txt", std::ios::binary) << content;

    // The space in the file name must be percent-encoded in the URL and is decoded again to find
    // the file.
    auto ok = WebRequest::Get("file://" + (dir / "data%20file.txt").string());
    auto missing = WebRequest::Get("file://" + (dir / "absent.txt").string());
    client().PollUntilIdle(10);
    EXPECT_EQ(ok->Error(), "");
    EXPECT_EQ(ok->Text(), content);
    // A local file has no HTTP reply, so success leaves the status at 0; Failed() and Error() tell
    // the outcome.
    EXPECT_EQ(ok->Status(), 0);
    EXPECT_EQ(ok->Progress(), 1.0f);
    EXPECT_TRUE(missing->Failed());
    EXPECT_FALSE(missing->Error().empty());
    std::filesystem::remove_all(dir);
}

TEST_F(WebRequestTest, ProgressFollowsTheAnnouncedLength) {
    struct Case {
        std::string path;
        float midway;
    };
    // Without a length there is nothing to measure against until the end.
    const Case cases[] = {{"half", 0.5f}, {"half-chunked", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The previous turn left the flag set; without this reset the second half would come at
        // once and there would be no midway to measure.
        released_ = false;
        auto r = WebRequest::Get(server_.Url() + c.path);
        // The server holds the rest back, so the request stays at 65536 of 131072 bytes: 0.5 with
        // an announced length, 0 without.
        ASSERT_TRUE(PollUntil([&] { return r->Bytes().size() >= kHalf; }));
        EXPECT_FALSE(r->IsDone());
        EXPECT_FLOAT_EQ(r->Progress(), c.midway);
        released_ = true;
        client().PollUntilIdle(10);
        EXPECT_EQ(r->Error(), "");
        EXPECT_EQ(r->Bytes().size(), 2 * kHalf);
        EXPECT_EQ(r->Progress(), 1.0f);
    }
}

TEST_F(WebRequestTest, BodiesOverTheCapFail) {
    client().settings.maxBodyBytes = 4096;
    // One announces its length (refused up front), the other does not (stopped while writing).
    for (std::string path : {"big", "big-chunked"}) {
        SCOPED_TRACE(path);
        auto r = WebRequest::Get(server_.Url() + path);
        client().PollUntilIdle(10);
        ASSERT_TRUE(r->IsDone());
        EXPECT_EQ(r->Error(), "response too large");
        // What was kept never exceeds the cap, even when the body is stopped partway.
        EXPECT_LE(r->Bytes().size(), 4096u);
    }
    // The cap is inclusive: a body of exactly 5000 bytes passes.
    client().settings.maxBodyBytes = 5000;
    auto exact = WebRequest::Get(server_.Url() + "big-chunked");
    client().PollUntilIdle(10);
    EXPECT_EQ(exact->Error(), "");
    EXPECT_EQ(exact->Bytes().size(), 5000u);
}

TEST_F(WebRequestTest, AbortEndsARunningRequest) {
    auto r = WebRequest::Get(server_.Url() + "stall");
    // One poll sets the request going; the handler gives no answer, so it is still pending when it
    // is aborted.
    client().Poll();
    EXPECT_EQ(client().Pending(), 1u);
    r->Abort();
    // The abort takes effect at once, with no further poll: the request is done and has left the
    // client's pending count.
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->Error(), "aborted");
    EXPECT_EQ(client().Pending(), 0u);
    r->Abort();  // a second abort changes nothing
    EXPECT_EQ(r->Error(), "aborted");
}

TEST_F(WebRequestTest, ADroppedRequestRunsToTheEnd) {
    // Watches the request without keeping it alive.
    std::weak_ptr<WebRequest> weak;
    {
        auto r = WebRequest::Get(server_.Url() + "hello");
        weak = r;
    }
    // The test's own pointer is gone, so the client must be holding the request while it runs; it
    // lets go once the request has finished.
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(client().Pending(), 1u);
    client().PollUntilIdle(10);
    EXPECT_EQ(client().Pending(), 0u);
    EXPECT_TRUE(weak.expired());
    std::lock_guard lock(mutex_);
    // Written by the /hello handler, so the dropped request did reach the server.
    EXPECT_EQ(userAgent_, "ninelines");
}

}  // namespace
}  // namespace nl
