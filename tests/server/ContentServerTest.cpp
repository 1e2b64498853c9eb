// The content part of ninelines-server against a real server on 127.0.0.1: what it serves, what
// it refuses to serve, the request bodies it refuses to read, and the program itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/ContentService.h"
#include "server/HttpServer.h"
#include "server/RawConnection.h"
#include "server/ServerOptions.h"

// Runs the content server inside the test process and talks to it over real sockets, then runs the
// built program as a child process and does the same. The fixture fills a temporary folder with
// files and links, starts a server on it, and each test compares status, headers and body with
// what lies on disk. Requests go through httplib where a well-behaved client will do, and through
// SendRaw where the exact bytes matter. Log lines, client addresses, file names and options are
// checked by direct calls, with no server running. Folders and child processes belong to objects
// whose destructors remove or end them, so a failed assertion leaves nothing behind.
extern char** environ;

namespace nl {
namespace {

namespace fs = std::filesystem;

// A folder under /tmp, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ninelines-server-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        // remove_all deletes a symbolic link itself and does not follow it, which matters here
        // because the fixture puts a link to the parent folder inside the tree.
        std::error_code ec;
        if (!path_.empty()) {
            fs::remove_all(path_, ec);
        }
    }
    // A copy would hold the same path, and whichever object went first would delete the folder
    // under the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Creates missing parent folders and replaces an existing file. ASSERT_TRUE returns from this
// function only, so after a failure the caller still runs on with the test marked as failed.
void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string RandomBytes(size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a seed yields the same bytes
    // on every run and different seeds keep the files apart. The bytes can include zeros and line
    // ends, so a body handled as text would show up as a difference.
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(random() & 0xFF);
    }
    return out;
}

class ContentServerTest : public testing::Test {
protected:
    // Bounds request bodies, not replies: the 300 KiB bundle is served under this limit of 4096
    // bytes.
    static constexpr size_t kPayloadLimit = 4096;

    void SetUp() override {
        WriteFile(dir_ / "secret.txt", "the secret outside the content folder\n");
        WriteFile(content_ + "/version.txt", "4\n");
        WriteFile(content_ + "/data4.txt", R"({"Items":[{"Name":"fruits","LevelRequire":1}]})");
        WriteFile(content_ + "/Android/ui",
                  RandomBytes(300 << 10, 1));  // streamed: above the whole-read size
        WriteFile(content_ + "/Android/fruits", RandomBytes(1000, 2));
        WriteFile(content_ + "/empty.txt", "");
        fs::create_directories(content_ + "/Android/folder");
        // Two links lead to a file outside, one leads to the parent folder, and link-in stays
        // inside the content folder. The first three must be refused and the last one served, so a
        // rule that simply refused or simply followed links would fail one test or the other.
        fs::create_symlink(dir_ / "secret.txt", content_ + "/link-out");
        fs::create_symlink(dir_ / "secret.txt", content_ + "/Android/link-out");
        fs::create_symlink(dir_.operator/(""), content_ + "/up");
        fs::create_symlink(content_ + "/Android/fruits", content_ + "/Android/link-in");

        HttpServer::Settings settings;
        settings.quiet = true;
        settings.payloadMaxLength = kPayloadLimit;
        settings.keepAliveMaxCount = 1;  // a client's idle connection would hold up Stop()
        server_ = std::make_unique<HttpServer>(settings);
        server_->Add(service_);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    // Returns the body so callers can compare it. It uses ADD_FAILURE because the ASSERT macros
    // need a function returning void; with no reply the caller gets an empty string and goes on.
    // Each call opens its own connection.
    std::string Get(const std::string& path, int expectStatus) {
        httplib::Client client("127.0.0.1", server_->Port());
        httplib::Result result = client.Get(path.c_str());
        if (!result) {
            ADD_FAILURE() << path << ": no reply";
            return "";
        }
        EXPECT_EQ(result->status, expectStatus) << path;
        return result->body;
    }

    // The order of these members matters. content_ is built from dir_ and service_ from content_,
    // and destruction runs backwards, so the server goes first, then the service it calls, and the
    // folder last.
    ScratchDir dir_;
    std::string content_ = dir_ / "content";
    ContentService service_{content_};
    std::unique_ptr<HttpServer> server_;
};

TEST_F(ContentServerTest, ServesEachFileWithItsBytesLengthAndType) {
    struct Case {
        std::string name;
        std::string type;
    };
    // The cases cover both ways of reading a file, a file of no bytes, whose Content-Length must
    // still be there as 0, and a link that stays inside the folder. Names ending in .txt are sent
    // as text and the bundles, which have no extension, as plain bytes.
    const std::vector<Case> cases = {
        {"version.txt", "text/plain; charset=utf-8"},   {"data4.txt", "text/plain; charset=utf-8"},
        {"empty.txt", "text/plain; charset=utf-8"},     {"Android/ui", "application/octet-stream"},
        {"Android/fruits", "application/octet-stream"}, {"Android/link-in", "application/octet-stream"}};
    for (const Case& c : cases) {
        std::ifstream in(content_ + "/" + c.name, std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        httplib::Client client("127.0.0.1", server_->Port());
        httplib::Result result = client.Get(("/" + c.name).c_str());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 200) << c.name;
        EXPECT_EQ(result->body, expected) << c.name;
        EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(expected.size())) << c.name;
        EXPECT_EQ(result->get_header_value("Content-Type"), c.type) << c.name;
        // The count goes by the name asked for: Android/link-in has its own count of 1 although
        // Android/fruits, the file it points to, was served just before.
        EXPECT_EQ(service_.ServedCount(c.name), 1u) << c.name;
    }
}

TEST_F(ContentServerTest, ReadsFilesPerRequestSoTheFolderCanBeRebuilt) {
    EXPECT_EQ(Get("/version.txt", 200), "4\n");
    // The same server keeps running through the whole test, so a body or a folder listing
    // remembered from an earlier request would fail one of the steps below.
    WriteFile(content_ + "/version.txt", "5\n");
    EXPECT_EQ(Get("/version.txt", 200), "5\n");

    // A bundle replaced the way a build script does it: written aside, then renamed over.
    const std::string rebuilt = RandomBytes(200 << 10, 3);
    WriteFile(content_ + "/Android/ui.new", rebuilt);
    // A rename within one folder swaps the name to the new file in one step, so a request finds
    // either the old bundle or the complete new one, never a half-written file.
    fs::rename(content_ + "/Android/ui.new", content_ + "/Android/ui");
    EXPECT_EQ(Get("/Android/ui", 200), rebuilt);

    fs::remove(content_ + "/Android/fruits");
    Get("/Android/fruits", 404);
    WriteFile(content_ + "/Android/stars", "new game");
    EXPECT_EQ(Get("/Android/stars", 200), "new game");
}

TEST_F(ContentServerTest, NothingOutsideTheFolderAndNoUnsafeNameIsServed) {
    // The escapes are spelled in several ways because a check made before percent-decoding would
    // miss some of them. In the entry built from dir_, the / operator binds before the +, so the
    // target is two slashes followed by the full path of the outside file.
    const std::vector<std::string> targets = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/Android/../../secret.txt",
        "/Android/%2e%2e%2f%2e%2e%2fsecret.txt",
        "/up/secret.txt",  // a link to the parent folder
        "/link-out",       // a link to a file outside
        "/Android/link-out",
        "//etc/passwd",
        "/%2fetc%2fpasswd",
        "/etc/passwd",  // read as a name inside the folder, where there is none
        "/" + dir_ / "secret.txt",
        "/Android",  // a folder
        "/Android/folder",
        "/.hidden",
        "/Android/.ui",
        "/a/b/c",
        "/Android%00ui",
        "/Android\\ui",
        "/Android/ui/",
        "/Android//ui",
        "/",
    };
    for (const std::string& target : targets) {
        // Sent raw so that no client library tidies or encodes the target on the way. Connection:
        // close marks the end of the reply.
        RawReply reply =
            SendRaw(server_->Port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // Refused names get the same 404 as missing ones, so the status does not tell which of
        // them exist. The search covers the entire reply: neither the outside file's text nor the
        // requested name secret.txt may come back in it.
        EXPECT_EQ(reply.Status(), 404) << target << "\n" << reply.bytes;
        EXPECT_EQ(reply.bytes.find("secret"), std::string::npos) << target;
    }
}

TEST_F(ContentServerTest, RefusesBodiesItCannotFrameWithoutReadingThem) {
    // Each body carries a second request: it must never be answered as one.
    const std::string smuggled = "GET /version.txt HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string chunk = "25\r\n" + smuggled + "\r\n0\r\n\r\n";
    // One byte over the limit, 4097, so the check sits right at the boundary.
    const std::string big(kPayloadLimit + 1, 'a');
    struct Case {
        std::string what;
        std::string request;
        int status;
    };
    // The status tells the cases apart: 411 when the server wants a length, 400 when the length is
    // unreadable or contradicted, 413 when it is too large and 415 for a compressed body. The last
    // case declares 99999999999 bytes and sends none, so its 413 has to come from the header
    // alone.
    const std::vector<Case> cases = {
        {"chunked POST", "POST /data4.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk,
         411},
        {"chunked and a length",
         "POST /data4.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 40\r\n\r\n" +
             chunk,
         400},
        {"chunked GET", "GET /version.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk,
         411},
        {"POST without length", "POST /data4.txt HTTP/1.1\r\nHost: x\r\n\r\n" + smuggled, 411},
        {"PUT without length", "PUT /data4.txt HTTP/1.1\r\nHost: x\r\n\r\n" + smuggled, 411},
        {"compressed body",
         "POST /data4.txt HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: " +
             std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
         415},
        {"length not a number",
         "POST /data4.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0x10\r\n\r\n" + smuggled, 400},
        {"two lengths",
         "POST /data4.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 37\r\n\r\n" + smuggled,
         400},
        {"oversized body",
         "POST /data4.txt HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" +
             big,
         413},
        {"oversized declared length",
         "POST /data4.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        RawReply reply = SendRaw(server_->Port(), c.request);
        EXPECT_EQ(reply.Status(), c.status) << c.what << "\n" << reply.bytes;
        // A second status line would mean that the bytes of the body had been taken for a request.
        // None of these requests asks for the connection to be closed, so the Connection: close
        // checked next is the server's own decision, and it keeps leftover bytes from being read
        // as a new request.
        EXPECT_EQ(reply.StatusLines(), 1) << c.what << "\n" << reply.bytes;
        EXPECT_TRUE(reply.HasHeader("Connection: close")) << c.what;
        EXPECT_NE(reply.Body().find("error: "), std::string::npos) << c.what;
    }
    // The replies alone could hide a file that was read and then dropped; the counts show that
    // nothing was served, the chunked GET included.
    EXPECT_EQ(service_.ServedCount("version.txt"), 0u);
    EXPECT_EQ(service_.ServedCount("data4.txt"), 0u);
}

TEST_F(ContentServerTest, OneRangeIsServedAndManyAreIgnored) {
    // Both ends of a range are inclusive, so 0-0 is one byte: the 4 of the file's two bytes.
    RawReply one =
        SendRaw(server_->Port(),
                "GET /version.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=0-0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(one.Status(), 206);
    EXPECT_EQ(one.Body(), "4");
    // Ends up as 201 ranges that each cover the whole 1000-byte file. Honouring them would turn a
    // short request into a reply of about 201,000 bytes, so the list is ignored and the file goes
    // out once with status 200.
    std::string ranges = "bytes=0-";
    for (int i = 0; i < 200; ++i) {
        ranges += ",0-";
    }
    RawReply many = SendRaw(server_->Port(), "GET /Android/fruits HTTP/1.1\r\nHost: x\r\nRange: " + ranges +
                                                 "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(many.Status(), 200);
    EXPECT_EQ(many.Body().size(), 1000u) << "the whole file once, not two hundred copies";
}

// Ranges of a file read whole (1000 bytes) and of one streamed from disk (300 KiB).
TEST_F(ContentServerTest, ARangeIsServedExactlyAndOnePastTheEndIsRefused) {
    std::ifstream in(content_ + "/Android/ui", std::ios::binary);
    const std::string ui((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream small(content_ + "/Android/fruits", std::ios::binary);
    const std::string fruits((std::istreambuf_iterator<char>(small)), std::istreambuf_iterator<char>());
    struct Case {
        std::string path;
        std::string range;
        int status;
        std::string contentRange;  // expected header; empty: none
        std::string body;
    };
    // An end past the file is cut back: 990-5000 of 1000 bytes gives 990-999, and the last 5000
    // bytes are the whole file, still with 206. A start at or past the size gets 416, as does a
    // suffix of 0 and any range of an empty file. A reversed range or an unknown unit is ignored
    // and answered with 200. For the streamed file, 300000- leaves 307200 - 300000 = 7200 bytes.
    const std::vector<Case> cases = {
        {"/Android/fruits", "bytes=10-19", 206, "bytes 10-19/1000", fruits.substr(10, 10)},
        {"/Android/fruits", "bytes=999-", 206, "bytes 999-999/1000", fruits.substr(999)},
        {"/Android/fruits", "bytes=990-5000", 206, "bytes 990-999/1000", fruits.substr(990)},
        {"/Android/fruits", "bytes=-10", 206, "bytes 990-999/1000", fruits.substr(990)},
        {"/Android/fruits", "bytes=-5000", 206, "bytes 0-999/1000", fruits},
        {"/Android/fruits", "bytes=1000-", 416, "bytes */1000", ""},
        {"/Android/fruits", "bytes=98765432109-", 416, "bytes */1000", ""},
        {"/Android/fruits", "bytes=-0", 416, "bytes */1000", ""},
        {"/Android/fruits", "bytes=20-10", 200, "", fruits},
        {"/Android/fruits", "items=0-1", 200, "", fruits},
        {"/Android/ui", "bytes=100000-100099", 206, "bytes 100000-100099/307200", ui.substr(100000, 100)},
        {"/Android/ui", "bytes=300000-", 206, "bytes 300000-307199/307200", ui.substr(300000)},
        {"/Android/ui", "bytes=307200-", 416, "bytes */307200", ""},
        {"/empty.txt", "bytes=0-", 416, "bytes */0", ""},
    };
    for (const Case& c : cases) {
        RawReply reply =
            SendRaw(server_->Port(), "GET " + c.path + " HTTP/1.1\r\nHost: x\r\nRange: " + c.range +
                                         "\r\nConnection: close\r\n\r\n");
        const std::string what = c.path + " " + c.range;
        EXPECT_EQ(reply.Status(), c.status) << what << "\n" << reply.bytes.substr(0, 300);
        if (c.contentRange.empty()) {
            EXPECT_EQ(reply.bytes.find("Content-Range"), std::string::npos) << what;
        } else {
            EXPECT_TRUE(reply.HasHeader("Content-Range: " + c.contentRange)) << what << "\n"
                                                                             << reply.bytes.substr(0, 300);
        }
        // A 416 carries an error text instead of file bytes, so only its status and Content-Range
        // are checked. The bodies are compared inside EXPECT_TRUE so that a mismatch does not
        // print up to 300 KiB of binary data.
        if (c.status != 416) {
            EXPECT_TRUE(reply.HasHeader("Content-Length: " + std::to_string(c.body.size()))) << what;
            EXPECT_TRUE(reply.Body() == c.body) << what;
        }
    }
}

TEST_F(ContentServerTest, ABurstOfNewConnectionsIsAnsweredInFull) {
    // A connection per request from many clients at once: beyond a short listen queue, the
    // connections the accept loop has not taken yet are reset.
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 64; ++c) {
        clients.emplace_back([this, &failures] {
            httplib::Client client("127.0.0.1", server_->Port());
            for (int i = 0; i < 20; ++i) {
                httplib::Result result = client.Get("/version.txt");
                if (!result || result->status != 200 || result->body != "4\n") {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // 64 clients with 20 requests each make 1280. The exact count also rules out a request served
    // twice.
    EXPECT_EQ(service_.ServedCount("version.txt"), 64u * 20u);
}

TEST_F(ContentServerTest, ASecondServerCannotTakeABoundAddress) {
    HttpServer::Settings settings;
    settings.quiet = true;
    // Asks for the very port the first server holds. On Linux, two sockets that both set
    // SO_REUSEPORT could share it and split the connections between them, so a start that succeeds
    // here would be the failure.
    settings.port = server_->Port();
    HttpServer second(settings);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(server_->Port())), std::string::npos)
        << error;
    EXPECT_EQ(Get("/version.txt", 200), "4\n") << "the first server is unaffected";
}

TEST(HttpServerLogTest, ALogLineIsOneLineWhateverThePathHolds) {
    HttpRequest req;
    req.method = "GET";
    req.clientAddr = "203.0.113.7";
    // The path holds a line break, a control byte and a quote, each of which could break the line
    // or end the quoted field early. They must come out escaped, and the query must not appear in
    // the line at all.
    req.path = "/Android/ui\r\nGET /forged 200\x7f\"";
    req.query = "password=hunter2";
    HttpResponse res;
    res.status = 404;
    res.SetContent("error: no such file\n", "text/plain");
    // The 20 bytes are the body with its line end, and the reason is that body without the leading
    // "error: " and the line end. The time goes in as seconds and comes out as milliseconds with
    // three decimals.
    EXPECT_EQ(HttpServer::LogLine(req, res, 0.0012345, HttpServer::ReasonOf(res)),
              "client=203.0.113.7 method=GET path=\"/Android/ui\\x0d\\x0aGET /forged 200\\x7f\\\"\" "
              "status=404 bytes=20 ms=1.234 reason=\"no such file\"");
    req.path = "/" + std::string(1000, 'a');
    // The path alone is 1001 characters, so a line under 300 means that it was cut.
    EXPECT_LT(HttpServer::LogLine(req, res, 0, "").size(), 300u);
}

TEST(HttpServerClientAddressTest, XForwardedForIsBelievedFromTrustedProxiesOnly) {
    HttpServer::Settings settings;
    settings.trustedProxies = {"127.0.0.1", "10.0.0.5", "::1"};
    const HttpServer server(settings);
    struct Case {
        std::string peer;
        std::vector<std::string> forwarded;
        std::string client;
    };
    // The cases fix a reading from the right: entries that are trusted proxies are passed over and
    // the first other address is the client. Whatever stands further left is the sender's own
    // claim, so garbage there does no harm. Garbage met before a client is found leaves the peer's
    // address as the answer. Several header fields count as one list in their order, and spaces
    // around an entry are dropped.
    const std::vector<Case> cases = {
        {"203.0.113.1", {"198.51.100.7"}, "203.0.113.1"},            // not a proxy: its header is ignored
        {"127.0.0.1", {}, "127.0.0.1"},                              // a proxy that names nobody
        {"127.0.0.1", {"198.51.100.7"}, "198.51.100.7"},             // what nginx appends
        {"127.0.0.1", {"6.6.6.6, 198.51.100.7"}, "198.51.100.7"},    // the player's own claim is not believed
        {"127.0.0.1", {"198.51.100.7, 10.0.0.5"}, "198.51.100.7"},   // through two proxies
        {"127.0.0.1", {"6.6.6.6", "198.51.100.7"}, "198.51.100.7"},  // two fields are one list
        {"127.0.0.1", {"garbage, 198.51.100.7"}, "198.51.100.7"},
        {"127.0.0.1", {"198.51.100.7, garbage"}, "127.0.0.1"},  // the proxy's own hop unreadable
        {"::1", {" 2001:db8::9 "}, "2001:db8::9"},
        {"127.0.0.1", {"::ffff:198.51.100.7"}, "198.51.100.7"},
    };
    for (const Case& c : cases) {
        HttpRequest req;
        for (const std::string& value : c.forwarded) {
            req.headers.emplace_back("x-forwarded-for", value);
        }
        EXPECT_EQ(server.ClientAddress(c.peer, req), c.client) << c.peer;
    }
    // An IPv4 address written in its IPv6-mapped form becomes plain IPv4, so both spellings match
    // the same proxy entry. Anything that is not an address, such as a host name, becomes an empty
    // string.
    EXPECT_EQ(HttpServer::NormalAddress("::ffff:127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(HttpServer::NormalAddress("localhost"), "");
}

TEST(ContentServiceNameTest, OnlyOneOrTwoSafeSegmentsAreNames) {
    for (const char* good : {"version.txt", "data4.txt", "Android/ui", "Android/fruit_game-2.v1", "a"}) {
        EXPECT_TRUE(ContentService::IsSafeName(good)) << good;
    }
    // A segment may not be empty, which rules out a leading, trailing or doubled slash, nor begin
    // with a dot, which rules out hidden files and both dot folders. Spaces, backslashes, line
    // ends and bytes outside ASCII are refused as well.
    for (const char* bad : {"", ".", "..", "../x", "x/..", ".hidden", "Android/.ui", "a/b/c", "/etc", "a/",
                            "a//b", "a b", "a\\b", "Andr\xc3\xb6id/ui", "ui\n"}) {
        EXPECT_FALSE(ContentService::IsSafeName(bad)) << bad;
    }
}

TEST(ServerOptionsTest, ParsesTheCommandLine) {
    std::string error;
    auto options =
        ServerOptions::Parse({"--listen", "0.0.0.0:9000", "--content", "/srv/c", "--quiet"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->host, "0.0.0.0");
    EXPECT_EQ(options->port, 9000);
    EXPECT_EQ(options->contentDir, "/srv/c");
    EXPECT_TRUE(options->quiet);

    // Checks the --name=value form and the IPv6 form, whose brackets keep the address's colons
    // apart from the one before the port. Quiet is off again, so nothing carries over from the
    // parse above.
    options = ServerOptions::Parse({"--content=c", "--listen=[::1]:0"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->host, "::1");
    EXPECT_EQ(options->port, 0);
    EXPECT_FALSE(options->quiet);

    options = ServerOptions::Parse(
        {"--content", "c", "--trusted-proxy", "127.0.0.1,::1", "--trusted-proxy=10.0.0.2", "--metrics-from",
         "192.0.2.1", "--log-level", "debug"},
        &error);
    ASSERT_TRUE(options) << error;
    // The address options take a comma-separated list, and --trusted-proxy may be repeated, each
    // use adding to the list in order. --content, in contrast, is refused when given twice.
    EXPECT_EQ(options->trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1", "10.0.0.2"}));
    EXPECT_EQ(options->metricsFrom, (std::vector<std::string>{"192.0.2.1"}));
    EXPECT_EQ(options->logLevel, "debug");

    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    // The messages are fragments to be found in the error, not its full text. An IPv6 address
    // without brackets is refused, and so is a list with an empty entry after its last comma.
    const std::vector<Bad> bad = {
        {{"--content", "c", "--frobnicate", "x"}, "unknown option --frobnicate"},
        {{"--content", "c", "extra"}, "unexpected argument extra"},
        {{"--listen", "127.0.0.1:0"}, "give --content"},
        {{"--content"}, "--content needs DIR"},
        {{"--content="}, "--content needs a non-empty DIR"},
        {{"--content", "c", "--listen"}, "--listen needs"},
        {{"--content", "c", "--listen", "127.0.0.1:65536"}, "port from 0 to 65535"},
        {{"--content", "c", "--listen", "127.0.0.1:-1"}, "port from 0 to 65535"},
        {{"--content", "c", "--listen", "127.0.0.1"}, "HOST:PORT"},
        {{"--content", "c", "--listen", "::1:80"}, "HOST:PORT"},
        {{"--content", "c", "--listen", ":80"}, "HOST:PORT"},
        {{"--content", "c", "--quiet=yes"}, "--quiet takes no value"},
        {{"--content", "c", "--content", "d"}, "--content is given twice"},
        {{"--content", "c", "--pool-seed", "-1"}, "--pool-seed needs a number of coins"},
        {{"--content", "c", "--avatars", "a"}, "give --db PATH too"},
        {{"--db", "postgresql://u@h/db"}, "needs --avatars DIR"},
        {{"--help"}, "not a command line that runs"},
        {{"--content", "c", "--trusted-proxy", "nginx.local"}, "is not an IP address"},
        {{"--content", "c", "--trusted-proxy", "127.0.0.1,"}, "is not an IP address"},
        {{"--content", "c", "--metrics-from"}, "--metrics-from needs ADDR,..."},
        {{"--content", "c", "--metrics-from="}, "needs one or more IP addresses"},
        {{"--content", "c", "--log-level", "loud"}, "--log-level needs"},
    };
    for (const Bad& b : bad) {
        // The string is shared by all cases; without this, a parse that set no message could pass
        // on the one left by an earlier case.
        error.clear();
        EXPECT_FALSE(ServerOptions::Parse(b.args, &error)) << b.message;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

// One run of the program with its output on pipes. Whatever a test does, the program does not
// outlive it: it is killed and reaped on the way out if it is still running.
class Child {
public:
    Child(const std::string& program, std::vector<std::string> args) {
        int outPipe[2];
        int errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes to the pipes as its standard output and standard error. The read ends
        // are closed in the child, as they belong to the parent.
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        // The program's name becomes argv[0]. It has to go in before the pointers are taken,
        // because an insertion moves the strings. args is this constructor's own copy, so the
        // pointers hold through the spawn.
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << program;
            // After a failed spawn the value of the pid is unspecified, so it is set back to the
            // mark for "no process" that the other methods test.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write ends closed, the child holds the last ones, so reading reaches
        // end of file once it exits. Left open, ReadLine would sit out its full wait instead.
        close(outPipe[1]);
        close(errPipe[1]);
        out_ = outPipe[0];
        err_ = errPipe[0];
    }
    ~Child() {
        // Wait() sets pid_ to -1 once the child is reaped, so this never signals a number the
        // system may have given to another process since.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {out_, err_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    // Call it only on a child that has started and has not been reaped by Wait(): pid_ is -1
    // otherwise, and kill reads -1 as every process it may signal.
    void Signal(int signal) const { kill(pid_, signal); }
    std::string OutLine() const { return ReadLine(out_); }
    std::string ErrLine() const { return ReadLine(err_); }

    // The exit status; -1 when it ended otherwise, or had not ended after a generous wait.
    int Wait() {
        // Polls every 10 ms up to 2000 times, about 20 seconds, so a program that hangs fails the
        // test instead of blocking it. On a timeout pid_ is kept, and the destructor still kills
        // the child.
        for (int i = 0; i < 2000 && pid_ > 0; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    // Reads until a newline, end of file or a generous wait without output.
    static std::string ReadLine(int fd) {
        std::string line;
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        // Reads one byte at a time so that nothing after the newline is taken from the next call.
        // The 10 seconds apply to each byte, not to the line. An empty result can be a blank line,
        // end of file or a timeout.
        while (poll(&p, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// The program, where the build made it: it prints its address once bound, serves, and stops
// cleanly on SIGTERM and SIGINT; a wrong option ends it with status 2. Every run listens on a
// free port, so no run can take a fixed one from anything else.
class ServerProgramTest : public testing::Test {
protected:
    void SetUp() override {
        program_ = std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines-server";
        if (access(program_.c_str(), X_OK) != 0) {
            // Skipping in SetUp also keeps the test body from running, so a build without the
            // server program reports a skip and not a failure.
            GTEST_SKIP() << program_ << " is not built";
        }
        WriteFile(dir_ / "content/version.txt", "7\n");
    }

    ScratchDir dir_;
    std::string program_;
};

TEST_F(ServerProgramTest, PrintsItsAddressServesAndStopsOnASignal) {
    for (int signal : {SIGTERM, SIGINT}) {
        Child server(program_, {"--listen", "127.0.0.1:0", "--content", dir_ / "content", "--quiet"});
        ASSERT_TRUE(server.Started());
        // Blocks until the program has printed its address, which it does after binding, so the
        // request below cannot come too early.
        std::string line = server.OutLine();
        const std::string prefix = "ninelines-server listening on http://127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        int port = std::atoi(line.c_str() + prefix.size());
        // atoi stops at the slash; putting the line together again from the parsed number proves
        // that the port is followed by that slash and nothing else.
        EXPECT_EQ(line, prefix + std::to_string(port) + "/");
        httplib::Client client("127.0.0.1", port);
        httplib::Result result = client.Get("/version.txt");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body, "7\n");
        server.Signal(signal);
        EXPECT_EQ(server.Wait(), 0) << "signal " << signal;
    }
}

TEST_F(ServerProgramTest, AWrongCommandLineEndsWithStatusTwoAndOneLine) {
    Child server(program_, {"--listen", "127.0.0.1:0", "--content", dir_ / "content", "--frobnicate"});
    ASSERT_TRUE(server.Started());
    // Waiting before reading works because the message is short enough to stay in the pipe's
    // buffer after the program has ended. The second ErrLine() then meets end of file and returns
    // an empty string at once.
    EXPECT_EQ(server.Wait(), 2);
    EXPECT_EQ(server.ErrLine(), "ninelines-server: unknown option --frobnicate (try --help)");
    EXPECT_EQ(server.ErrLine(), "") << "nothing after the one line";
}

}  // namespace
}  // namespace nl
