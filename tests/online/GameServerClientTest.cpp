/*
 * Checks the exact form text the game-server client sends and how it reads replies back. Most
 * fixture tests post to a local HTTP server that keeps the last path and body and answers with a
 * settable text, then run engine frames until the request is done and compare what was kept. The
 * plain tests call the client's static helpers with no engine or server. One test instead puts a
 * relay before the real game server, to lose an answer on purpose and watch the retry.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "CoinsForTests.h"
#include "model/JackpotService.h"
#include "online/GameServerClient.h"
#include "online/GameServerFixture.h"
#include "online/GameServerJackpot.h"
#include "online/OnlineFixture.h"
#include "platform/net/TestHttpServer.h"
#include "platform/net/WebClient.h"
#include "platform/system/Prefs.h"

namespace nl {
namespace {

using test::OnlineTest;

// The handler runs on a server thread while the test thread runs frames, so the recorded path and
// body are exchanged under mutex_.
class GameServerClientTest : public OnlineTest {
protected:
    void SetUp() override {
        // The base opens a fresh preference store and device folder, so a test that stores nothing
        // gets the defaults of a new install.
        OnlineTest::SetUp();
        // The pattern takes any path, so a post to the wrong one is still recorded and shows up in
        // the path_ comparison.
        server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            path_ = req.path;
            body_ = req.body;
            res.set_content(reply_, "text/plain");
        });
        ASSERT_TRUE(server_.Start());
    }

    // Posts and waits for the reply; the body the server received.
    std::string Send(WebRequestPtr request) {
        // EXPECT is used because gtest's fatal ASSERT macros need a function returning void. Once
        // the request is done the handler has run, so body_ belongs to this request.
        EXPECT_TRUE(RunUntil([&] { return request->IsDone(); }));
        EXPECT_EQ(request->Error(), "");
        std::lock_guard lock(mutex_);
        return body_;
    }

    test::TestHttpServer server_;
    std::mutex mutex_;
    std::string path_;
    std::string body_;
    std::string reply_ = "OK";
};

TEST_F(GameServerClientTest, FreshInstallSendsTheDefaultRecordInWireOrder) {
    const std::string device = Device::DeviceId();
    auto body = Send(GameServerClient::PostRecord(
        server_.Url(), GameServerClient::RecordFields("getrank", "reels", device)));
    EXPECT_EQ(path_, "/PHP/Control.php");
    // One whole-string comparison fixes the order of the fields as well as their default values.
    EXPECT_EQ(body,
              "type=getrank&game=reels&name=PLAYER&device=" + device + "&exp=0&level=1&credit=0&avatar=-1");
}

TEST_F(GameServerClientTest, StoredValuesGoAsTheTwoSendersWriteThem) {
    Prefs::SetString("playerName", "Zoë & Co");
    Prefs::SetString("playerEXP", "1234.9");
    Prefs::SetInt("playerLevel", 12);
    Prefs::SetString("mm", "10000000.5");
    Prefs::SetString("playerAvatar", "4");
    auto leaderboard = GameServerClient::RecordFields("update", "reels", "dev");
    EXPECT_EQ(leaderboard, (GameServerClient::Fields{{"type", "update"},
                                                     {"game", "reels"},
                                                     {"name", "Zoë & Co"},
                                                     {"device", "dev"},
                                                     {"exp", "1234"},
                                                     {"level", "12"},
                                                     {"credit", "10000000.5"},
                                                     {"avatar", "4"}}));
    // Index 4 is "exp", counting from "type" at 0. The default form cuts 1234.9 to 1234; AsStored
    // passes the text on unchanged.
    EXPECT_EQ(GameServerClient::RecordFields("update", "reels", "dev", GameServerClient::ExpText::AsStored)[4]
                  .second,
              "1234.9");
    // The name's "&" and non-ASCII letters are encoded, so they cannot split the form.
    EXPECT_EQ(Send(GameServerClient::PostRecord(server_.Url(), leaderboard)),
              "type=update&game=reels&name=Zo%C3%AB%20%26%20Co&device=dev&exp=1234&level=12&credit=10000000."
              "5&avatar=4");
}

TEST(GameServerClientText, ExperienceIsCutToAWholeNumber) {
    // The cut goes toward zero, so -7.5 gives -7 and not -8. Text that is no number gives 0, and
    // values past the signed 64-bit range stop at its limits: 1E+20 becomes 9223372036854775807.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "0"},
        {"1234.9", "1234"},
        {"-7.5", "-7"},
        {"abc", "0"},
        {"", "0"},
        {"1E+20", "9223372036854775807"},
        {"-1E+20", "-9223372036854775808"},
    };
    for (const auto& [stored, sent] : cases) {
        EXPECT_EQ(GameServerClient::ExpAsInteger(stored), sent) << stored;
    }
}

TEST_F(GameServerClientTest, JackpotFormUsesADecimalPointAndTheClaimWords) {
    // The single-precision 0.1 times a bet of 45000, as a spin sends it.
    auto body = Send(GameServerClient::PostJackpot(server_.Url(), "reels",
                                                   JackpotService::Contribution(Coins::Whole(45000)), false));
    EXPECT_EQ(path_, "/PHP/jackpot.php");
    // The float nearest 0.1 is about 0.100000001490116, and 45000 times that is
    // 4500.000067055225..., sent with 15 significant digits. A double 0.1 would give a plain 4500
    // and fail here.
    EXPECT_EQ(body, "name=reels&add=4500.00006705523&isJackpot=False");
    // Without a claim name the claimId field is left out, not sent empty.
    EXPECT_EQ(Send(GameServerClient::PostJackpot(server_.Url(), "reels", Coins(), true)),
              "name=reels&add=0&isJackpot=True");
    // A named claim carries its name last, so a server that knows it pays it once.
    EXPECT_EQ(Send(GameServerClient::PostJackpot(server_.Url(), "reels", Coins(), true, "0f3a9c21d4e5b687")),
              "name=reels&add=0&isJackpot=True&claimId=0f3a9c21d4e5b687");
}

// A contribution whose answer is lost on the way (the server counted it, the player's device
// heard 503) is sent again under the same identifier, and the real server counts it once.
TEST_F(GameServerClientTest, AContributionWhoseAnswerIsLostIsSentAgainAndCountedOnce) {
    GameService::Settings settings;
    // The pool starts at 1000, so 250 counted once gives 1250 and counted twice would give 1500.
    settings.poolSeed = 1000;
    test::GameServerFixture game(settings);
    ASSERT_TRUE(game.Ok());
    test::TestHttpServer front;
    std::vector<std::string> bodies;
    int posts = 0;
    front.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
        httplib::Client client("127.0.0.1", game.Port());
        auto r = client.Post(req.path, req.body, "application/x-www-form-urlencoded");
        // Locked only after the forward has returned, so the mutex is not held during a network
        // call.
        std::lock_guard lock(mutex_);
        bodies.push_back(req.body);
        // The first answer is lost after the server committed.
        const bool lost = ++posts == 1 || !r;
        // A forward that got no response also counts as lost, so r is dereferenced only when it
        // holds one.
        res.status = lost ? 503 : r->status;
        res.set_content(lost ? "error: storage unavailable\n" : r->body, "text/plain");
    });
    ASSERT_TRUE(front.Start());
    GameServerJackpot jackpot(front.Url());
    std::string first;
    // One Send covers both attempts: the 503 does not end the answer, which finishes with the pool
    // from the second post.
    auto answer = jackpot.Send({"reels", 250_coins, false, ""});
    ASSERT_TRUE(RunUntil([&] { return answer->IsDone(); }));
    EXPECT_FALSE(answer->Failed());
    EXPECT_EQ(answer->Pool(), 1250_coins);
    std::string error;
    EXPECT_EQ(game.Store().PoolAmount("reels", &error), Coins::Whole(1250)) << "counted once";
    {
        // The lock must end with this block: the relay's handler takes the same mutex, and the
        // next posts would otherwise wait until RunUntil gives up.
        std::lock_guard lock(mutex_);
        ASSERT_EQ(bodies.size(), 2u) << testing::PrintToString(bodies);
        EXPECT_EQ(bodies[0], bodies[1]);
        EXPECT_NE(bodies[0].find("&addId="), std::string::npos) << bodies[0];
        first = bodies[0];
        bodies.clear();
    }
    // Asking for the pool adds nothing and needs no identifier; each spin's is its own.
    auto fetch = jackpot.Send({"reels", 0_coins, false, ""});
    auto next = jackpot.Send({"reels", 250_coins, false, ""});
    ASSERT_TRUE(RunUntil([&] { return fetch->IsDone() && next->IsDone(); }));
    std::lock_guard lock(mutex_);
    ASSERT_EQ(bodies.size(), 2u) << testing::PrintToString(bodies);
    // The two requests overlap, so their order of arrival is not fixed and each body is judged by
    // its own content: "add=0&" must come without addId, and "add=250&" with it.
    for (const std::string& body : bodies) {
        EXPECT_EQ(body.find("add=0&") != std::string::npos, body.find("addId") == std::string::npos) << body;
    }
    EXPECT_NE(first, bodies.back()) << "the same add, its own identifier";
}

TEST_F(GameServerClientTest, JackpotReplyThatDoesNotReadGivesZero) {
    // A negative pool would take coins from the player on a claim.
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"1500.25", "1500.25"}, {" 300\n", "300"}, {"abc", "0"},   {"", "0"},
        {"Infinity", "0"},      {"12abc", "0"},    {"-5000", "0"}, {"-1E+400", "0"},
    };
    // The whole reply must be a number, apart from blanks around it: " 300\n" gives 300, but
    // "12abc" gives 0 and not 12.
    for (const auto& [reply, expected] : cases) {
        reply_ = reply;
        auto request = GameServerClient::PostJackpot(server_.Url(), "reels", Coins(), false);
        Send(request);
        EXPECT_EQ(GameServerClient::ReadJackpot(*request).ToString(), expected) << reply;
    }
    // A transport failure reads 0 too.
    test::RefusingPort refusing;
    // Waited for directly, because Send expects an empty error text.
    auto failed = GameServerClient::PostJackpot(refusing.Url(), "reels", Coins(), false);
    ASSERT_TRUE(RunUntil([&] { return failed->IsDone(); }));
    EXPECT_TRUE(failed->Failed());
    EXPECT_TRUE(GameServerClient::ReadJackpot(*failed).IsZero());
}

TEST(GameServerClientText, AvatarAddressKeepsEachValueOneSegment) {
    EXPECT_EQ(GameServerClient::AvatarAddress("http://h:1/", "reels", "0a1b"),
              "http://h:1/PHP/avatars/reels/0a1b.jpg");
    // A slash inside a value becomes %2F and so adds no path segment.
    EXPECT_EQ(GameServerClient::AvatarAddress("http://h:1", "my game", "../x/y"),
              "http://h:1/PHP/avatars/my%20game/..%2Fx%2Fy.jpg");
    // A value that is exactly ".." has its dots encoded too; above they stay, as more text follows
    // them in the segment. Raw "?" and "#" would end the path.
    EXPECT_EQ(GameServerClient::AvatarAddress("http://h:1", "..", "a?b#c"),
              "http://h:1/PHP/avatars/%2E%2E/a%3Fb%23c.jpg");
    // "-1", the default avatar, and an empty value name no upload, so the result is null and
    // callers must check for it.
    EXPECT_EQ(GameServerClient::GetAvatar("http://h:1", "reels", "-1"), nullptr);
    EXPECT_EQ(GameServerClient::GetAvatar("http://h:1", "reels", ""), nullptr);
}

TEST(GameServerClientText, IntegerReadingOfAvatarsAndRanks) {
    // Only an optional sign and digits are accepted, with no blanks. "0123abcd" is refused whole,
    // so an identifier that begins with digits is not taken for a picture number. A value too
    // large for int gives nullopt, unlike experience, which stops at the limit.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"3", 3},
        {"-1", -1},
        {"+2", 2},
        {"0", 0},
        {"", std::nullopt},
        {"3a", std::nullopt},
        {" 3", std::nullopt},
        {"0123abcd", std::nullopt},
        {"99999999999", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(GameServerClient::ParseInteger(text), value) << text;
    }
}

}  // namespace
}  // namespace nl
