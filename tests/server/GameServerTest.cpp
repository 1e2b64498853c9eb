#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "model/UserRank.h"
#include "online/GameServerFixture.h"
#include "platform/base/JsonHelper.h"
#include "platform/base/Picture.h"
#include "server/DeviceSecret.h"

namespace nl {
namespace {

using test::GameServerFixture;
using Form = std::vector<std::pair<std::string, std::string>>;

// An exact amount from its decimal text.
Coins C(const char* text) {
    return Coins::Parse(text).value();
}

// Fields go out in the order of the form, and a repeated key is written again rather than merged,
// which is what lets tests send a field twice. Keys and values are both escaped, so a line break
// in "Ann\nBob" travels as %0A and reaches the server as part of the value.
std::string Encode(const Form& form) {
    std::string body;
    for (const auto& [k, v] : form) {
        if (!body.empty()) {
            body += '&';
        }
        body += httplib::detail::encode_query_param(k) + "=" + httplib::detail::encode_query_param(v);
    }
    return body;
}

// Opens a client of its own for every call, so calls from several threads share nothing. The
// result is empty when no reply came, so it has to be tested before its status or body is read.
httplib::Result Post(int port, const std::string& path, const Form& form) {
    httplib::Client client("127.0.0.1", port);
    return client.Post(path.c_str(), Encode(form), "application/x-www-form-urlencoded");
}

// The defaults form a record the server accepts, so a test only names what it wants to differ. The
// "type" field must stay first: the deleted-database test looks at the first field to choose the
// address to post to.
Form Record(std::string type, std::string device, std::string exp = "100", std::string level = "3",
            std::string credit = "5000", std::string name = "Ann") {
    return {{"type", std::move(type)},     {"game", "reels"},       {"name", std::move(name)},
            {"device", std::move(device)}, {"exp", std::move(exp)}, {"level", std::move(level)},
            {"credit", std::move(credit)}, {"avatar", "3"}};
}

// Works on a copy and changes each field with that key. A key that is not in the form is not
// added, so an optional field such as claimId has to be pushed onto the form before this can alter
// it.
Form With(Form form, const std::string& key, const std::string& value) {
    for (auto& [k, v] : form) {
        if (k == key) {
            v = value;
        }
    }
    return form;
}

// Removes each field with that key from a copy, leaving the caller's form as it was.
Form Without(Form form, const std::string& key) {
    std::erase_if(form, [&](const auto& f) { return f.first == key; });
    return form;
}

// The claim text is passed through as given, so tests can also send spellings the server refuses;
// it accepts "True" and "False" with a capital.
Form Jackpot(std::string game, std::string add, std::string claim) {
    return {{"name", std::move(game)}, {"add", std::move(add)}, {"isJackpot", std::move(claim)}};
}

// The jackpot form with contribution identifiers added, as the game sends them.
Form Keyed(Form form, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        form.push_back({"addId", id});
    }
    return form;
}

// The board as the server sends it: the rows of the "Items" array.
nlohmann::json Board(const httplib::Result& r) {
    // These are EXPECT checks because ASSERT returns without a value and cannot be used in a
    // function that returns one. On failure an empty array goes back, so the caller's own size
    // check fails too instead of reading a missing reply.
    EXPECT_TRUE(r);
    if (!r) {
        return nlohmann::json::array();
    }
    EXPECT_EQ(r->status, 200) << r->body;
    // With exceptions turned off, a body that is not JSON gives a discarded value, which is not an
    // object and so lands in the failure branch with the body as its message.
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    if (!j.is_object() || !j.contains("Items")) {
        ADD_FAILURE() << r->body;
        return nlohmann::json::array();
    }
    return j["Items"];
}

// The name the board gives the device's rows.
std::string PublicId(GameServerFixture& server, const std::string& device) {
    std::string error;
    std::optional<std::string> key = server.Store().BoardKey(&error);
    EXPECT_TRUE(key) << error;
    return DeviceSecret::PublicId(key.value_or(""), device);
}

// Paints the left half in the given colour and the right half in a fixed one, so the picture has
// some content to compress. For a width of 192, columns 0 to 95 take the given colour.
std::vector<uint8_t> Jpeg(int w, int h, uint32_t rgba = 0x336699FF) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p.SetPixel(x, y, x < w / 2 ? rgba : 0xFFCC00FF);
        }
    }
    return p.EncodeJpeg(90);
}

// Sends a multipart form, which the upload address requires. The two text parts have an empty file
// name and type, which makes them plain fields; only the last part is a file.
httplib::Result Upload(int port, const std::string& game, const std::string& device,
                       const std::vector<uint8_t>& file) {
    httplib::Client client("127.0.0.1", port);
    httplib::MultipartFormDataItems items = {
        {"game", game, "", ""},
        {"device", device, "", ""},
        {"fileUpload", std::string(file.begin(), file.end()), device + ".jpg", "image/jpeg"},
    };
    return client.Post("/PHP/uploadPNG.php", items);
}

// ---------------------------------------------------------------- player records and board

TEST(GameServerRecordTest, RefusesBadFieldsAndSavesNothing) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    const Form good = Record("getrank", "dev-a");
    const std::string tooLongName(33, 'n');
    std::string thirtyTwoEuros;
    for (int i = 0; i < 32; ++i) {
        thirtyTwoEuros += "\xE2\x82\xAC";
    }
    Form duplicated = good;
    duplicated.push_back({"exp", "5"});
    const std::vector<std::pair<std::string, Form>> cases = {
        {"no type", Without(good, "type")},
        {"unknown type", With(good, "type", "delete")},
        {"no game", Without(good, "game")},
        {"empty game", With(good, "game", "")},
        {"game climbing out", With(good, "game", "../reels")},
        {"game with a slash", With(good, "game", "a/b")},
        {"game too long", With(good, "game", std::string(65, 'g'))},
        {"device with a space", With(good, "device", "dev a")},
        {"device with a dot", With(good, "device", "dev.a")},
        {"no name", Without(good, "name")},
        {"name too long", With(good, "name", tooLongName)},
        {"name too long in multi-byte characters", With(good, "name", thirtyTwoEuros + "\xE2\x82\xAC")},
        {"name with a line break", With(good, "name", "Ann\nBob")},
        {"name not UTF-8", With(good, "name", "Ann\xC3")},
        {"name in an overlong encoding", With(good, "name", "\xC0\xAF")},
        {"negative exp", With(good, "exp", "-1")},
        {"fractional exp", With(good, "exp", "1.5")},
        {"exp past 64 bits", With(good, "exp", "9223372036854775808")},
        {"empty exp", With(good, "exp", "")},
        {"negative level", With(good, "level", "-3")},
        {"level past 32 bits", With(good, "level", "2147483648")},
        {"credit not finite", With(good, "credit", "inf")},
        {"credit not a number", With(good, "credit", "nan")},
        {"credit overflowing", With(good, "credit", "1e999")},
        {"credit with a decimal comma", With(good, "credit", "4500,5")},
        {"credit with spaces", With(good, "credit", " 5000")},
        {"avatar climbing out", With(good, "avatar", "../../etc/passwd")},
        {"empty avatar", With(good, "avatar", "")},
        {"a field sent twice", duplicated},
    };
    for (const auto& [what, form] : cases) {
        auto r = Post(server.Port(), "/PHP/Control.php", form);
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 400) << what;
        EXPECT_EQ(r->body.rfind("error: ", 0), 0u) << what << ": " << r->body;
    }

    // The limits themselves are accepted, and the board then holds only that one record.
    Form edge = With(With(With(good, "name", thirtyTwoEuros), "exp", "9223372036854775807"), "level", "0");
    auto rows = Board(Post(server.Port(), "/PHP/Control.php", With(edge, "device", "dev-b")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["User"], PublicId(server, "dev-b"));
    EXPECT_EQ(rows[0]["Own"], true);
    EXPECT_EQ(rows[0]["Name"], thirtyTwoEuros);
    // The experience comes back as the integer it is, not rounded through a double.
    EXPECT_EQ(rows[0]["EXP"].get<int64_t>(), 9223372036854775807);
    auto raw = Post(server.Port(), "/PHP/Control.php", With(edge, "device", "dev-b"));
    EXPECT_NE(raw->body.find("\"EXP\":9223372036854775807,"), std::string::npos) << raw->body;
}

TEST(GameServerRecordTest, BoardListsTheTopTenAndTheAskingPlayerWithItsTrueRank) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    // 60 players; player i has 1000 - 10 i experience, so player i ranks i + 1.
    for (int i = 0; i < 60; ++i) {
        char device[16];
        std::snprintf(device, sizeof device, "dev-%02d", i);
        auto r =
            Post(server.Port(), "/PHP/Control.php",
                 Record("update", device, std::to_string(1000 - 10 * i), "2", "0", "P" + std::to_string(i)));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }

    auto rows = Board(Post(server.Port(), "/PHP/Control.php", Record("getrank", "dev-56", "440", "2", "0")));
    ASSERT_EQ(rows.size(), 11u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i]["Rank"], std::to_string(i + 1));
        EXPECT_EQ(rows[i]["Name"], "P" + std::to_string(i));
    }
    EXPECT_EQ(rows[10]["User"], PublicId(server, "dev-56"));
    EXPECT_EQ(rows[10]["Own"], true);
    EXPECT_EQ(rows[9]["Own"], false);
    EXPECT_EQ(rows[10]["Rank"], "57");
    EXPECT_EQ(rows[10]["EXP"], 440.0);
    EXPECT_EQ(rows[10]["Avatar"], "3");

    // A player inside the top ten comes once, in place.
    rows = Board(Post(server.Port(), "/PHP/Control.php", Record("getrank", "dev-03", "970", "2", "0", "P3")));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[3]["User"], PublicId(server, "dev-03"));
    EXPECT_EQ(rows[3]["Own"], true);
    EXPECT_EQ(rows[3]["Rank"], "4");
}

// The game reads the board with the type the server writes it with: every field arrives as
// sent, the experience exact past 2^53 (where a double would round it to its neighbour).
TEST(GameServerRecordTest, TheGameReadsTheBoardExactlyAsTheServerWroteIt) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    auto r = Post(server.Port(), "/PHP/Control.php",
                  Record("getrank", "dev-big", "9007199254740993", "7", "12.5"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const std::vector<UserRank> rows = JsonHelper::FromJson<UserRank>(r->body);
    ASSERT_EQ(rows.size(), 1u) << r->body;
    EXPECT_EQ(rows[0].User, PublicId(server, "dev-big"));
    EXPECT_EQ(rows[0].Name, "Ann");
    EXPECT_EQ(rows[0].EXP, 9007199254740993);
    EXPECT_EQ(rows[0].Level, 7);
    EXPECT_EQ(rows[0].Rank, "1");
    EXPECT_EQ(rows[0].Credit, 12.5);
    EXPECT_EQ(rows[0].Avatar, "3");
    EXPECT_TRUE(rows[0].Own);
}

TEST(GameServerRecordTest, TiesAreBrokenByLevelThenBalanceThenDevice) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    // Same experience for all; the order must come from level, then credit, then device.
    const std::vector<std::tuple<std::string, std::string, std::string>> players = {
        {"d-low-level", "1", "900"}, {"d-rich", "5", "2000.5"}, {"b-poor", "5", "10"}, {"a-poor", "5", "10"}};
    for (const auto& [device, level, credit] : players) {
        ASSERT_EQ(
            Post(server.Port(), "/PHP/Control.php", Record("update", device, "50", level, credit))->status,
            200);
    }
    auto rows = Board(Post(server.Port(), "/PHP/Control.php", Record("getrank", "a-poor", "50", "5", "10")));
    std::vector<std::string> order;
    for (const auto& row : rows) {
        order.push_back(row["User"]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{PublicId(server, "d-rich"), PublicId(server, "a-poor"),
                                               PublicId(server, "b-poor"), PublicId(server, "d-low-level")}));
    EXPECT_EQ(rows[0]["Credit"], 2000.5);

    // Boards are per game: another game sees none of these players.
    Form other = With(Record("getrank", "a-poor"), "game", "other_game");
    EXPECT_EQ(Board(Post(server.Port(), "/PHP/Control.php", other)).size(), 1u);
}

TEST(GameServerRecordTest, RecordsSurviveARestartAndForeignDatabasesAreRefused) {
    test::TempDir dir;
    std::string error;
    {
        // The inner block closes this store before the file is opened again, so what is read below
        // has come back from the database and not from an object still alive.
        auto store = SqliteGameStore::Open(dir.File("g.db"), &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->SaveRecord(PlayerRecord{"reels", "dev-a", "Ann", 7, 2, 10.5, "-1"}, &error))
            << error;
        // The third argument is the seed for a pool that does not exist yet: the first
        // contribution gives 100 + 25 = 125, the amount expected after reopening.
        ASSERT_TRUE(store->AddToPool("reels", C("25"), C("100"), &error)) << error;
    }
    auto store = SqliteGameStore::Open(dir.File("g.db"), &error);
    ASSERT_TRUE(store) << error;
    // Saves Bob first and then ranks, so he is counted in the result. Ann's 7 experience puts her
    // ahead of his 1, which also proves that her record survived.
    auto board = store->SaveAndRank(PlayerRecord{"reels", "dev-b", "Bob", 1, 1, 0, "-1"}, 10, &error);
    ASSERT_TRUE(board);
    ASSERT_EQ(board->size(), 2u);
    EXPECT_EQ((*board)[0].record.name, "Ann");
    EXPECT_EQ((*board)[0].record.credit, 10.5);
    EXPECT_EQ(store->PoolAmount("reels", &error), C("125"));

    // An existing file that is not an SQLite database has to be refused with a message, not
    // overwritten with fresh tables.
    std::ofstream(dir.File("notes.db")) << "these are not the tables you are looking for";
    EXPECT_FALSE(SqliteGameStore::Open(dir.File("notes.db"), &error));
    EXPECT_FALSE(error.empty());
}

// A scratch store (a simulation's) keeps the same books as a durable one, and writes nothing
// beside its file: no write-ahead log, no journal.
TEST(GameServerRecordTest, AScratchStoreKeepsTheSameBooksInItsOneFileOrInMemory) {
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "in memory" : "in a file");
        test::TempDir dir;
        std::string error;
        auto store = SqliteGameStore::Open(inMemory ? ":memory:" : dir.File("s.db"), &error,
                                           SqliteGameStore::Durability::Scratch);
        ASSERT_TRUE(store) << error;
        // The pool goes from the seed of 100 to 125 and then 125.5. The claim adds its own 4.5
        // first and pays 130, after which the pool is back at 100, which adding zero then reports.
        // The totals hold that one claim of 130.
        EXPECT_EQ(store->AddToPool("reels", C("25"), C("100"), &error), C("125"));
        EXPECT_EQ(store->AddToPool("reels", C("0.5"), C("100"), &error), C("125.5"));
        EXPECT_EQ(store->ClaimPool("reels", C("4.5"), C("100"), "", &error), C("130"));
        EXPECT_EQ(store->AddToPool("reels", C("0"), C("100"), &error), C("100"));
        EXPECT_EQ(store->ClaimTotals("reels", &error), std::make_pair(int64_t{1}, C("130")));
        ASSERT_TRUE(store->SaveRecord(PlayerRecord{"reels", "dev-a", "Ann", 7, 2, 10.5, "-1"}, &error))
            << error;
        auto board = store->SaveAndRank(PlayerRecord{"reels", "dev-b", "Bob", 9, 1, 0, "-1"}, 10, &error);
        ASSERT_TRUE(board) << error;
        ASSERT_EQ(board->size(), 2u);
        EXPECT_EQ((*board)[0].record.name, "Bob");
        // Checked while the store is still open. SQLite removes its side files when the last
        // connection closes, so looking later could miss a log that had been in use.
        for (const char* side : {"-wal", "-journal", "-shm"}) {
            EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("s.db") + side))) << side;
        }
    }
}

// ---------------------------------------------------------------- jackpot pools

TEST(GameServerJackpotTest, RefusesBadFieldsAndLeavesThePool) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    ASSERT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "10", "False"))->body, "1000010");
    const std::vector<std::pair<std::string, Form>> cases = {
        {"negative contribution", Jackpot("reels", "-5", "False")},
        {"contribution not finite", Jackpot("reels", "inf", "False")},
        {"contribution not a number", Jackpot("reels", "nan", "False")},
        {"contribution overflowing", Jackpot("reels", "1e400", "False")},
        {"contribution past the cap", Jackpot("reels", "1e13", "False")},
        {"contribution with a decimal comma", Jackpot("reels", "4500,00006705523", "False")},
        {"empty contribution", Jackpot("reels", "", "False")},
        {"claim flag in lower case", Jackpot("reels", "0", "true")},
        {"claim flag missing", Without(Jackpot("reels", "0", "True"), "isJackpot")},
        {"game missing", Without(Jackpot("reels", "0", "True"), "name")},
        {"game climbing out", Jackpot("../reels", "0", "True")},
        {"contribution identifier on a claim", Keyed(Jackpot("reels", "0", "True"), {"a-1"})},
        {"empty contribution identifier", Keyed(Jackpot("reels", "1", "False"), {""})},
        {"contribution identifier climbing out", Keyed(Jackpot("reels", "1", "False"), {"../a"})},
        {"contribution identifier too long", Keyed(Jackpot("reels", "1", "False"), {std::string(65, 'a')})},
        {"contribution identifier sent twice", Keyed(Jackpot("reels", "1", "False"), {"a-1", "a-1"})},
    };
    for (const auto& [what, form] : cases) {
        auto r = Post(server.Port(), "/PHP/jackpot.php", form);
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 400) << what;
    }
    std::string error;
    EXPECT_EQ(server.Store().PoolAmount("reels", &error), C("1000010"));
    EXPECT_EQ(server.Store().ClaimTotals("reels", &error)->first, 0);
}

TEST(GameServerJackpotTest, PoolStartsAtTheSeedAndAClaimPaysItWholeOnce) {
    GameService::Settings settings;
    // A small seed other than the default keeps the sums below easy to follow and shows that the
    // setting is used.
    settings.poolSeed = 500;
    GameServerFixture server(settings);
    ASSERT_TRUE(server.Ok());
    // The reply to a contribution is the pool after it; the reply to a claim is the amount paid
    // out.
    auto post = [&](const std::string& add, const std::string& claim) {
        auto r = Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", add, claim));
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        return r ? r->body : std::string();
    };
    EXPECT_EQ(post("0", "False"), "500");
    // The fraction has to return digit for digit, so bodies are compared as text and not as
    // floating-point numbers.
    EXPECT_EQ(post("4500.00006705523", "False"), "5000.00006705523");
    // Exponent notation is accepted on input, here as 1000, while the reply is written in plain
    // decimals.
    EXPECT_EQ(post("1E+3", "False"), "6000.00006705523");
    EXPECT_EQ(post("0", "True"), "6000.00006705523");
    EXPECT_EQ(post("0", "False"), "500");
    // A second claim right after pays only the fresh seed, never the old pool again.
    EXPECT_EQ(post("0", "True"), "500");
    // A claim carrying a contribution pays the pool including it.
    EXPECT_EQ(post("25", "True"), "525");
    std::string error;
    auto totals = server.Store().ClaimTotals("reels", &error);
    ASSERT_TRUE(totals);
    // The three claims paid 6000.00006705523, 500 and 525, which add up to 7025.00006705523.
    EXPECT_EQ(totals->first, 3);
    EXPECT_EQ(totals->second, C("7025.00006705523"));
    // Pools are per game.
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("other", "0", "False"))->body, "500");
}

TEST(GameServerJackpotTest, ConcurrentContributionsAndClaimsLoseNothing) {
    GameService::Settings settings;
    settings.poolSeed = 1000;
    GameServerFixture server(settings);
    ASSERT_TRUE(server.Ok());
    constexpr int kClients = 64;
    constexpr int kEach = 20;
    struct Tally {
        double answered = 0;    // contributions the server confirmed
        double unanswered = 0;  // sent without a reply (a dropped connection on a busy machine):
                                // the server may or may not have added them
        double paid = 0;        // what confirmed claims paid
        int claims = 0;
        int statusErrors = 0;
    };
    // Sized before the threads start, so the references they take stay valid. Each thread writes
    // only its own entry, and the entries are read after the joins, so no lock is needed.
    std::vector<Tally> tallies(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.Port());
            Tally& t = tallies[static_cast<size_t>(c)];
            for (int i = 0; i < kEach; ++i) {
                // Whole amounts keep every sum exact, so the checks below are equalities.
                const bool claim = c % 16 == 0 && i % 5 == 4;
                // Client c adds c + 1 each time. If all is answered that makes 20 * (1 + ... + 64)
                // = 41600, far inside the range where a double holds whole numbers exactly.
                // Clients 0, 16, 32 and 48 claim on every fifth request, at most 16 claims in all.
                const double add = c + 1;
                Form form = Jackpot("reels", std::to_string(c + 1), claim ? "True" : "False");
                auto r = client.Post("/PHP/jackpot.php", Encode(form), "application/x-www-form-urlencoded");
                if (!r) {
                    // No retry here: the server may already have added the amount, and sending it
                    // again could count it twice.
                    t.unanswered += add;
                    continue;
                }
                if (r->status != 200) {
                    ++t.statusErrors;
                    continue;
                }
                t.answered += add;
                if (claim) {
                    // A claim's own contribution is counted as answered above and is also part of
                    // the sum paid, since the server adds it to the pool before paying.
                    t.paid += std::stod(r->body);
                    ++t.claims;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }

    Tally all;
    for (const Tally& t : tallies) {
        all.answered += t.answered;
        all.unanswered += t.unanswered;
        all.paid += t.paid;
        all.claims += t.claims;
        all.statusErrors += t.statusErrors;
    }
    EXPECT_EQ(all.statusErrors, 0);
    std::string error;
    // The store is read only after every client thread has finished, so the pool and the claim
    // totals belong to the same final state.
    const double left = server.Store().PoolAmount("reels", &error)->ToDouble();
    auto claims = server.Store().ClaimTotals("reels", &error);
    ASSERT_TRUE(claims) << error;
    // Every seed ever put in, plus every contribution added, is either paid out or still in
    // the pool. Each confirmed contribution must be among those added.
    const double added =
        left + claims->second.ToDouble() - settings.poolSeed * static_cast<double>(1 + claims->first);
    // The seed goes in once at the start and once after each claim, hence 1 + claims. For example,
    // with seed 1000, adding 40, claiming and then adding 60 leaves 1060 and has paid 1040: 1060 +
    // 1040 - 2 * 1000 = 100, just what was added.
    EXPECT_GE(added, all.answered);
    EXPECT_LE(added, all.answered + all.unanswered);
    // With every request answered, the books must match exactly. Otherwise the server may have
    // paid a claim whose reply was lost, so its totals can only be bounded from below.
    if (all.unanswered == 0) {
        EXPECT_EQ(claims->first, all.claims);
        EXPECT_EQ(claims->second.ToDouble(), all.paid);
    } else {
        EXPECT_GE(claims->first, all.claims);
        EXPECT_GE(claims->second.ToDouble(), all.paid);
    }
}

// Every answered contribution is held to the last digit, however large the pool.
TEST(GameServerJackpotTest, PoolsAreExactWhereDoublesWouldDropContributions) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    httplib::Client client("127.0.0.1", server.Port());
    auto post = [&](const std::string& add) {
        auto r = client.Post("/PHP/jackpot.php", Encode(Jackpot("reels", add, "False")),
                             "application/x-www-form-urlencoded");
        EXPECT_TRUE(r && r->status == 200) << add;
        return r ? r->body : std::string();
    };
    std::string reply;
    // Brings the pool to 9008 * 10^12 plus the seed of 1000000. That is above 2^53 =
    // 9007199254740992, where neighbouring doubles are 2 apart, so adding 0.9 to a double would
    // leave it unchanged.
    for (int i = 0; i < 9008; ++i) {
        reply = post("1000000000000");
    }
    ASSERT_EQ(reply, "9008000001000000");
    // One hundred contributions of 0.9 must raise the pool by exactly 90.
    for (int i = 0; i < 100; ++i) {
        reply = post("0.9");
    }
    EXPECT_EQ(reply, "9008000001000090");
    std::string error;
    EXPECT_EQ(server.Store().PoolAmount("reels", &error), C("9008000001000090"));
    // Eighteen decimal places are kept. The next request, with nineteen, is refused instead of
    // being rounded to nothing.
    EXPECT_EQ(post("0.000000000000000001"), "9008000001000090.000000000000000001");
    // Finer than the pools keep, or at the cap: refused, not rounded.
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "1e-19", "False"))->status, 400);
    // The largest single contribution is exactly 1000000000000, as accepted in the loop above; a
    // millionth more is refused.
    EXPECT_EQ(
        Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "1000000000000.000001", "False"))->status,
        400);
}

// A field sent twice is refused even with the same value; a value holding "=" is kept whole.
TEST(GameServerJackpotTest, FieldsAreTakenExactlyAsSent) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    // Sends the body just as written. Encode would escape the "=" inside a value, and the last
    // check here needs it to arrive unescaped.
    auto raw = [&](const std::string& path, const std::string& body) {
        httplib::Client client("127.0.0.1", server.Port());
        return client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    };
    for (const char* body :
         {"name=reels&add=5&add=5&isJackpot=False", "name=reels&name=reels&add=5&isJackpot=False",
          "name=reels&add=5&isJackpot=False&isJackpot=False"}) {
        auto r = raw("/PHP/jackpot.php", body);
        ASSERT_TRUE(r) << body;
        EXPECT_EQ(r->status, 400) << body;
        EXPECT_NE(r->body.find("more than once"), std::string::npos) << r->body;
    }
    // A field in the query and in the body is sent twice too.
    EXPECT_EQ(raw("/PHP/jackpot.php?add=5", "name=reels&add=5&isJackpot=False")->status, 400);
    std::string error;
    // No pool exists at all: the refused requests did not even create one with its seed.
    EXPECT_FALSE(server.Store().PoolAmount("reels", &error));

    auto r = raw("/PHP/Control.php",
                 "type=getrank&game=reels&name=foo=bar&device=dev-a&exp=1&level=1&credit=0&avatar=-1");
    auto rows = Board(r);
    ASSERT_EQ(rows.size(), 1u);
    // Only the first "=" separates the key from the value, so the rest stays in the name.
    EXPECT_EQ(rows[0]["Name"], "foo=bar");
}

// A claim carrying an identifier pays once, however often and however many at once ask again.
TEST(GameServerJackpotTest, AClaimWithAnIdentifierPaysOnceUnderARace) {
    GameService::Settings settings;
    settings.poolSeed = 1000;
    GameServerFixture server(settings);
    ASSERT_TRUE(server.Ok());
    // The pool stands at 1000 + 234.5 = 1234.5, and the claim below adds 10 of its own, so the one
    // payment is 1244.5.
    ASSERT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "234.5", "False"))->body, "1234.5");
    Form claim = Jackpot("reels", "10", "True");
    claim.push_back({"claimId", "spin-0042"});
    constexpr int kClients = 16;
    std::vector<std::string> replies(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Asking again after a lost reply does no harm here, since every attempt carries the
            // same claimId. That is the use of the identifier: a client unsure of the outcome can
            // repeat the claim.
            for (int attempt = 0; attempt < 3; ++attempt) {
                auto r = Post(server.Port(), "/PHP/jackpot.php", claim);
                if (r && r->status == 200) {
                    replies[static_cast<size_t>(c)] = r->body;
                    return;
                }
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    for (const std::string& reply : replies) {
        // Each client gets the full amount as its answer, not an error or zero, although only one
        // claim was booked. A client that never got a reply leaves an empty string and fails here.
        EXPECT_EQ(reply, "1244.5");
    }
    std::string error;
    EXPECT_EQ(server.Store().ClaimTotals("reels", &error), std::make_pair(int64_t{1}, C("1244.5")));
    EXPECT_EQ(server.Store().PoolAmount("reels", &error), C("1000")) << "the repeats added nothing";

    // Another identifier is another claim; the same identifier in another game is too.
    claim = With(claim, "claimId", "spin-0043");
    // The pool was reset to 1000 by the first claim, and this form still carries its contribution
    // of 10, so a new claim pays 1010.
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", claim)->body, "1010");
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", With(claim, "name", "other"))->body, "1010");
    // Without one, every claim pays, as it always has.
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "0", "True"))->body, "1000");
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "0", "True"))->body, "1000");

    // By now the form carries spin-0043, so this repeats a field with the same value. The other
    // bad forms have an empty, malformed or 65-character identifier, or put one on a plain
    // contribution, where it is not accepted.
    Form twice = claim;
    twice.push_back({"claimId", "spin-0043"});
    Form onAContribution = Jackpot("reels", "1", "False");
    onAContribution.push_back({"claimId", "spin-0044"});
    for (const Form& bad : {With(claim, "claimId", ""), With(claim, "claimId", "../x"),
                            With(claim, "claimId", std::string(65, 'a')), twice, onAContribution}) {
        EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", bad)->status, 400);
    }
    // The four claims in reels are spin-0042, spin-0043 and the two without an identifier. The
    // claim made in the other game is not counted.
    EXPECT_EQ(server.Store().ClaimTotals("reels", &error)->first, 4);
}

// A contribution sent again under its identifier counts once; a pool that cannot take a
// contribution says it is full (409), which is not the storage failing (503).
TEST(GameServerJackpotTest, ARetriedContributionCountsOnceAndAFullPoolSaysSo) {
    GameService::Settings settings;
    settings.poolSeed = 1000;
    GameServerFixture server(settings);
    ASSERT_TRUE(server.Ok());
    const Form keyed = Keyed(Jackpot("reels", "2.5", "False"), {"0123456789abcdef"});
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto r = Post(server.Port(), "/PHP/jackpot.php", keyed);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, "1002.5") << "attempt " << attempt;
    }
    EXPECT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "2.5", "False"))->body, "1005");

    settings.poolSeed = 9.99999999999999e19;
    GameServerFixture nearlyFull(settings);
    ASSERT_TRUE(nearlyFull.Ok());
    auto r = Post(nearlyFull.Port(), "/PHP/jackpot.php", Jackpot("reels", "1000000000000", "False"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409);
    EXPECT_EQ(r->body, "error: the pool of reels is full: it cannot grow past 10^20 coins\n");
    const Coins seed = *Coins::FromDouble(settings.poolSeed);
    EXPECT_EQ(Post(nearlyFull.Port(), "/PHP/jackpot.php", Jackpot("reels", "1", "False"))->body,
              (seed + C("1")).ToString());
}

// A database of the first schema (amounts as floating point) opens with its amounts exact.
TEST(GameServerJackpotTest, AnOlderDatabaseIsMigratedToExactAmounts) {
    test::TempDir dir;
    {
        // The old file is built with plain SQLite calls, since the store itself creates the
        // current tables. The user_version of 1 set at the end marks the schema as the first one.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("old.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(
                      db,
                      "CREATE TABLE players(game TEXT NOT NULL, device TEXT NOT NULL, name TEXT NOT NULL,"
                      " exp INTEGER NOT NULL, level INTEGER NOT NULL, credit REAL NOT NULL, avatar TEXT NOT"
                      " NULL, updated INTEGER NOT NULL, PRIMARY KEY(game, device)) WITHOUT ROWID;"
                      "CREATE TABLE pools(game TEXT PRIMARY KEY, amount REAL NOT NULL) WITHOUT ROWID;"
                      "CREATE TABLE claims(id INTEGER PRIMARY KEY, game TEXT NOT NULL, amount REAL NOT NULL,"
                      " claimed INTEGER NOT NULL);"
                      "INSERT INTO pools VALUES('reels', 5000.00006705523);"
                      "INSERT INTO claims(game, amount, claimed) VALUES('reels', 1250.5, 1);"
                      "PRAGMA user_version=1;",
                      nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The connection is closed before the store opens the file, so no second connection is
        // around during the migration.
        sqlite3_close(db);
    }
    std::string error;
    auto store = SqliteGameStore::Open(dir.File("old.db"), &error);
    ASSERT_TRUE(store) << error;
    // The double nearest to this amount has a much longer exact expansion. The 15 digits that were
    // written must come back, not the stray digits behind them.
    EXPECT_EQ(store->PoolAmount("reels", &error), C("5000.00006705523"));
    EXPECT_EQ(store->ClaimTotals("reels", &error), std::make_pair(int64_t{1}, C("1250.5")));
    // The pool already exists, so the seed of 1 passed here plays no part: 5000.00006705523 + 0.9
    // = 5000.90006705523.
    EXPECT_EQ(store->AddToPool("reels", C("0.9"), C("1"), &error), C("5000.90006705523"));
}

// A database deleted under the running server is noticed: 503, never a 200 for a write that
// would be lost; once a database is back at the path, the server takes it up.
TEST(GameServerJackpotTest, ADeletedDatabaseIsAnswered503UntilOneIsBack) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    ASSERT_EQ(Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "5", "False"))->body, "1000005");
    const std::string path = server.Dir().File("game.db");
    // On a POSIX system a file can be removed while it is open, and the server's connection would
    // go on working on the file without a name. Writes made there would be gone at the last close,
    // which is why the server has to notice.
    for (const char* side : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path + side);
    }
    for (const Form& form : {Jackpot("reels", "5", "False"), Jackpot("reels", "0", "True"),
                             Record("update", "dev-a"), Record("getrank", "dev-a")}) {
        // Record forms begin with "type" and jackpot forms with "name", so the first field tells
        // which address to use.
        const std::string target = form.front().first == "type" ? "/PHP/Control.php" : "/PHP/jackpot.php";
        auto r = Post(server.Port(), target, form);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503) << r->body;
        EXPECT_EQ(r->body, "error: storage unavailable\n");
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "a lost database is not quietly made anew";

    // A database restored at the path.
    std::string error;
    {
        // The inner block closes this store before the server is asked again. The new file gets a
        // pool of 2000 + 1000 = 3000, unlike anything the server has answered so far.
        auto restored = SqliteGameStore::Open(path, &error);
        ASSERT_TRUE(restored) << error;
        ASSERT_TRUE(restored->AddToPool("reels", C("1000"), C("2000"), &error));
    }
    auto r = Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", "5", "False"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // 3000 from the restored file plus the 5 just sent. The contribution refused with 503 is not
    // in it, nor is the amount from the deleted database.
    EXPECT_EQ(r->body, "3005");
}

// The log is copied into the database as the server runs, so it stays a few megabytes however
// many contributions come (it grew by a page a contribution when its checkpoints did nothing).
// The copies made beside the commits are the store's own: the file they change is never taken
// for one written over by someone else, and closing leaves the whole pool in the file, no log.
TEST(GameServerJackpotTest, TheLogStaysBoundedOver200000Contributions) {
    test::TempDir dir;
    std::string error;
    auto store = SqliteGameStore::Open(dir.File("game.db"), &error);
    ASSERT_TRUE(store) << error;
    constexpr int kThreads = 8;
    constexpr int kEach = 25'000;
    // A log of kCheckpointFrames pages and the last commit's, with room to spare; without the
    // checkpoints it would pass 700 MB.
    constexpr uintmax_t kBound = 4 * SqliteGameStore::kCheckpointFrames * (4096 + 24);
    std::atomic<uintmax_t> largest{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string why;
            for (int i = 0; i < kEach; ++i) {
                // As the game sends them: each with an identifier of its own.
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                if (!store->AddToPool("reels", C("0.25"), C("1000"), id, &why)) {
                    ++failures;
                }
                if (t == 0 && i % 500 == 0) {
                    std::error_code ec;
                    const uintmax_t size = std::filesystem::file_size(dir.File("game.db-wal"), ec);
                    largest = std::max(largest.load(), ec ? 0 : size);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_LE(largest.load(), kBound);
    EXPECT_LE(std::filesystem::file_size(dir.File("game.db-wal")), kBound);
    EXPECT_GT(std::filesystem::file_size(dir.File("game.db")), 1'000'000u)
        << "the pages reached the database";
    EXPECT_EQ(store->PoolAmount("reels", &error), C("51000"));  // 1000 + 200,000 x 0.25
    store.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename(), "game.db") << "left beside the database";
    }
    store = SqliteGameStore::Open(dir.File("game.db"), &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->PoolAmount("reels", &error), C("51000"));
}

// A file put in place of the database under the running server: only a whole, sound database
// of ours is taken up (then whole, without the old log); anything else is answered 503, never
// from what the old log still holds.
TEST(GameServerJackpotTest, AReplacedDatabaseIsTakenUpWholeOrRefused) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    const std::string path = server.Dir().File("game.db");
    auto add = [&](const char* amount) {
        return Post(server.Port(), "/PHP/jackpot.php", Jackpot("reels", amount, "False"));
    };
    ASSERT_EQ(add("5")->body, "1000005");
    // A backup as the README says to take one, beside the running server.
    const std::string backup = server.Dir().File("backup.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + backup + "'").c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(add("1")->status, 200);
    }
    ASSERT_EQ(add("0")->body, "1000205");

    auto slurp = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string backupBytes = slurp(backup);
    std::string foreign;
    {
        const std::string other = server.Dir().File("other.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('x');", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        foreign = slurp(other);
    }
    // Each put in place the way an operator would: written beside it, then renamed over it.
    auto putInPlace = [&](const std::string& bytes) {
        const std::string next = path + ".next";
        std::ofstream(next, std::ios::binary) << bytes;
        std::filesystem::rename(next, path);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> refused = {
        {"a zero-byte file", ""},
        {"garbage", std::string(8192, 'x')},
        {"another program's database", foreign},
        {"a copy cut short", backupBytes.substr(0, backupBytes.size() / 2)},
        {"a header alone", backupBytes.substr(0, 100)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        putInPlace(c.bytes);
        for (const Form& form : {Jackpot("reels", "5", "False"), Jackpot("reels", "0", "True")}) {
            auto r = Post(server.Port(), "/PHP/jackpot.php", form);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 503) << r->body;
        }
        EXPECT_EQ(slurp(path), c.bytes) << "a refused file is left as it was";
    }
    EXPECT_FALSE(server.Store().Ready());
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the old log went into its own file";

    // The backup restored: its pool, as it was when it was taken, and nothing of the log after.
    putInPlace(backupBytes);
    EXPECT_TRUE(server.Store().Ready());
    EXPECT_EQ(add("5")->body, "1000010");
    // Restored again by copying over the file in place: noticed too, and taken up whole; the
    // log of what was written over is kept aside, not applied to the restored file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << backupBytes;
    EXPECT_EQ(add("1")->body, "1000006");
    bool keptAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(server.Dir().Path())) {
        keptAside = keptAside || entry.path().filename().string().rfind("game.db-wal.replaced-", 0) == 0;
    }
    EXPECT_TRUE(keptAside);
    EXPECT_EQ(server.Store().ClaimTotals("reels", nullptr)->first, 0);

    // A database moved away and back keeps everything answered before.
    std::filesystem::rename(path, path + ".away");
    EXPECT_EQ(add("1")->status, 503);
    std::filesystem::rename(path + ".away", path);
    EXPECT_EQ(add("1")->body, "1000007");
}

// A database file that is there is opened only when it is whole: an empty or cut-short file is
// never taken for a new database.
TEST(GameServerRecordTest, AnEmptyOrCutShortFileIsNotOpened) {
    test::TempDir dir;
    std::string error;
    std::ofstream(dir.File("empty.db")).flush();
    EXPECT_FALSE(SqliteGameStore::Open(dir.File("empty.db"), &error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(dir.File("empty.db")), 0u);
    {
        auto store = SqliteGameStore::Open(dir.File("whole.db"), &error);
        ASSERT_TRUE(store) << error;
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(store->SaveRecord(
                PlayerRecord{"reels", "dev-" + std::to_string(i), "Ann", i, 1, 0, "-1"}, &error));
        }
    }
    std::filesystem::copy_file(dir.File("whole.db"), dir.File("cut.db"));
    std::filesystem::resize_file(dir.File("cut.db"), std::filesystem::file_size(dir.File("whole.db")) / 2);
    EXPECT_FALSE(SqliteGameStore::Open(dir.File("cut.db"), &error));
    EXPECT_NE(error.find("cut short"), std::string::npos) << error;
}

// ---------------------------------------------------------------- avatars

TEST(GameServerAvatarTest, StoresTheUploadReencodedAndServesIt) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    const std::vector<uint8_t> upload = Jpeg(192, 128);
    auto r = Upload(server.Port(), "reels", "0123abcd", upload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "Done");

    // Served under the row's public identifier, the name the board gives the picture.
    const std::string address = "/PHP/avatars/reels/" + PublicId(server, "0123abcd") + ".jpg";
    httplib::Client client("127.0.0.1", server.Port());
    EXPECT_EQ(client.Get("/PHP/avatars/reels/0123abcd.jpg")->status, 404);
    auto got = client.Get(address);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200);
    EXPECT_EQ(got->get_header_value("Content-Type"), "image/jpeg");
    std::vector<uint8_t> served(got->body.begin(), got->body.end());
    EXPECT_NE(served, upload);  // re-encoded, not the bytes received
    auto picture = Picture::DecodeJpeg(served);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 192);
    EXPECT_EQ(picture->height, 128);

    // A new upload replaces the picture at the same address and leaves no temporary file.
    ASSERT_EQ(Upload(server.Port(), "reels", "0123abcd", Jpeg(128, 300))->body, "Done");
    picture = Picture::DecodeJpeg(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(client.Get(address)->body.data()),
                                 client.Get(address)->body.size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, 300);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(server.Avatars().Folder() + "/reels")) {
        files.push_back(e.path().filename());
    }
    EXPECT_EQ(files, std::vector<std::string>{PublicId(server, "0123abcd") + ".jpg"});
}

// Pictures uploaded before the board named rows by public identifiers lie under their device's
// identifier: moved to the public one, they show again; one already under its public identifier
// (uploaded since) is the newer and stays, and a row with a built-in avatar names no picture.
TEST(GameServerAvatarTest, PicturesStoredUnderDeviceIdsMoveToTheirPublicIds) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    std::string error;
    for (const auto& [device, avatar] : std::vector<std::pair<std::string, std::string>>{
             {"dev-old", "dev-old"}, {"dev-both", "dev-both"}, {"dev-builtin", "3"}}) {
        ASSERT_TRUE(server.Store().SaveRecord(PlayerRecord{"reels", device, "P", 10, 2, 0, avatar}, &error))
            << error;
    }
    const std::vector<uint8_t> before = Jpeg(16, 16, 0x112233FF);
    const std::vector<uint8_t> since = Jpeg(16, 16, 0xDDEEFFFF);
    AvatarStore& pictures = server.Avatars();
    // As the server stored them before: under the device identifier.
    for (const char* device : {"dev-old", "dev-both", "dev-builtin"}) {
        ASSERT_EQ(pictures.Save("reels", device, before, &error), AvatarStore::Problem::None) << error;
    }
    ASSERT_EQ(pictures.Save("reels", PublicId(server, "dev-both"), since, &error),
              AvatarStore::Problem::None);
    const auto old = pictures.Load("reels", "dev-old");
    const auto newer = pictures.Load("reels", PublicId(server, "dev-both"));
    ASSERT_TRUE(old && newer);

    EXPECT_EQ(server.Service().MovePicturesToPublicIds(&error), std::optional<size_t>(2)) << error;
    httplib::Client client("127.0.0.1", server.Port());
    auto shown = client.Get("/PHP/avatars/reels/" + PublicId(server, "dev-old") + ".jpg");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_EQ(shown->body, std::string(old->begin(), old->end()));
    EXPECT_EQ(pictures.Load("reels", PublicId(server, "dev-both")), newer);
    EXPECT_FALSE(pictures.Load("reels", "dev-old"));
    EXPECT_FALSE(pictures.Load("reels", "dev-both"));
    EXPECT_TRUE(pictures.Load("reels", "dev-builtin")) << "a row with a built-in avatar names no picture";
    auto rows = Board(
        Post(server.Port(), "/PHP/Control.php", With(Record("getrank", "dev-old"), "avatar", "dev-old")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]["Avatar"], PublicId(server, "dev-old"));
    EXPECT_EQ(server.Service().MovePicturesToPublicIds(&error), std::optional<size_t>(0));
}

TEST(GameServerAvatarTest, RefusesBadUploadsAndStoresNothing) {
    GameService::Settings settings;
    settings.abuseLimits = false;  // many uploads of one device, each checked on its own
    GameServerFixture server(settings);
    ASSERT_TRUE(server.Ok());
    Picture small(32, 32);
    const std::vector<uint8_t> png = small.EncodePng();
    std::vector<uint8_t> corrupt = Jpeg(64, 64);
    corrupt.resize(corrupt.size() / 2);
    std::vector<uint8_t> huge = Jpeg(64, 64);
    huge.resize(server.Avatars().GetLimits().maxBytes + 1, 0);
    struct Case {
        std::string what;
        std::string game;
        std::string device;
        std::vector<uint8_t> file;
        int status;
    };
    const std::vector<Case> cases = {
        {"a PNG", "reels", "dev1", png, 415},
        {"text", "reels", "dev1", {'h', 'i'}, 415},
        {"a truncated JPEG", "reels", "dev1", corrupt, 400},
        {"only the JPEG marker", "reels", "dev1", {0xFF, 0xD8, 0xFF}, 400},
        {"more bytes than the cap", "reels", "dev1", huge, 413},
        {"a side past the cap", "reels", "dev1", Jpeg(4096, 16), 413},
        {"more pixels than the cap", "reels", "dev1", Jpeg(2048, 1024), 413},
        {"a device climbing out", "reels", "../../x", Jpeg(64, 64), 400},
        {"a game climbing out", "..", "dev1", Jpeg(64, 64), 400},
        {"an empty device", "reels", "", Jpeg(64, 64), 400},
    };
    for (const auto& c : cases) {
        auto r = Upload(server.Port(), c.game, c.device, c.file);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
        EXPECT_NE(r->body, "Done") << c.what;
        EXPECT_EQ(r->body.find("0 x 0"), std::string::npos) << c.what << ": " << r->body;
    }
    // Missing parts and a plain form are refused too.
    httplib::Client client("127.0.0.1", server.Port());
    httplib::MultipartFormDataItems noFile = {{"game", "reels", "", ""}, {"device", "dev1", "", ""}};
    EXPECT_EQ(client.Post("/PHP/uploadPNG.php", noFile)->status, 400);
    EXPECT_EQ(
        client.Post("/PHP/uploadPNG.php", "game=reels&device=dev1", "application/x-www-form-urlencoded")
            ->status,
        400);

    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(server.Avatars().Folder())) {
        if (e.is_regular_file()) {
            left.push_back(e.path());
        }
    }
    EXPECT_TRUE(left.empty());
}

// ---------------------------------------------------------------- abuse limits

// The limits on a clock of the test's own: each device and each address has its turns, a
// request past them is answered 429 with when to come back and changes nothing, and turns come
// back with time.
struct LimitedServer {
    explicit LimitedServer(RateLimiter::Rule perDevice, RateLimiter::Rule perAddress,
                           RateLimiter::Rule uploadsPerDevice = {60, 100})
        : server(Limits(perDevice, perAddress, uploadsPerDevice, &elapsed)) {}
    // The server's threads read the clock the test moves: atomic, since what orders them
    // (the request on the socket) is nothing a race detector sees.
    using Ticks = std::atomic<std::chrono::steady_clock::rep>;
    static GameService::Settings Limits(RateLimiter::Rule perDevice, RateLimiter::Rule perAddress,
                                        RateLimiter::Rule uploads, Ticks* elapsed) {
        GameService::Settings s;
        s.recordsPerDevice = perDevice;
        s.recordsPerAddress = perAddress;
        s.uploadsPerDevice = uploads;
        s.clock = [elapsed] {
            return std::chrono::steady_clock::time_point() + std::chrono::hours(1) +
                   std::chrono::steady_clock::duration(elapsed->load());
        };
        return s;
    }
    void Advance(std::chrono::steady_clock::duration d) { elapsed += d.count(); }
    httplib::Result Update(const std::string& device, const std::string& name,
                           const std::string& secret = "") {
        Form form = With(Record("update", device), "name", name);
        if (!secret.empty()) {
            form.push_back({"secret", secret});
        }
        return Post(server.Port(), "/PHP/Control.php", form);
    }
    std::string NameOf(const std::string& device) {
        for (const auto& row :
             Board(Post(server.Port(), "/PHP/Control.php", Record("getrank", "dev-reader")))) {
            if (row["User"] == PublicId(server, device)) {
                return row["Name"];
            }
        }
        return "";
    }

    Ticks elapsed{0};
    GameServerFixture server;
};

TEST(GameServerLimitTest, EachDeviceHasItsTurnsAndARefusedUpdateChangesNothing) {
    LimitedServer limited({60, 3}, {6000, 1000});
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(limited.Update("dev-a", "Turn" + std::to_string(i))->status, 200);
    }
    auto refused = limited.Update("dev-a", "Flood");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");  // a turn a second
    EXPECT_EQ(refused->body, "error: too many records from this device; try again in 1 s\n");
    EXPECT_EQ(limited.NameOf("dev-a"), "Turn2");
    EXPECT_EQ(limited.server.Http().GetMetrics().Refusals("device_rate"), 1u);
    // Another device from the same address has turns of its own; time gives turns back.
    EXPECT_EQ(limited.Update("dev-b", "Other")->status, 200);
    limited.Advance(std::chrono::seconds(1));
    EXPECT_EQ(limited.Update("dev-a", "Later")->status, 200);
    EXPECT_EQ(limited.Update("dev-a", "Again")->status, 429);
    limited.Advance(std::chrono::minutes(10));  // idle: the whole burst again, no more
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limited.Update("dev-a", "Back" + std::to_string(i))->status, 200);
    }
    EXPECT_EQ(limited.Update("dev-a", "Flood")->status, 429);
}

TEST(GameServerLimitTest, AnAddressHasItsTurnsWhateverDevicesItNames) {
    LimitedServer limited({6000, 1000}, {60, 2});
    EXPECT_EQ(limited.Update("dev-1", "One")->status, 200);
    EXPECT_EQ(limited.Update("dev-2", "Two")->status, 200);
    auto refused = limited.Update("dev-3", "Three");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->body, "error: too many records from this address; try again in 1 s\n");
    EXPECT_EQ(limited.server.Http().GetMetrics().Refusals("address_rate"), 1u);
}

// A stranger who knows a device's identifier cannot spend its turns: only requests the device
// may make count against it.
TEST(GameServerLimitTest, RefusedStrangersDoNotSpendADevicesTurns) {
    LimitedServer limited({60, 2}, {6000, 1000}, {60, 1});
    httplib::Client client("127.0.0.1", limited.server.Port());
    auto registered = client.Post("/PHP/register.php", Encode({{"device", "dev-owner"}}),
                                  "application/x-www-form-urlencoded");
    ASSERT_TRUE(registered);
    ASSERT_EQ(registered->status, 200);
    const std::string secret = registered->body;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(limited.Update("dev-owner", "Stranger", std::string(secret.size(), 'x'))->status, 403);
    }
    EXPECT_EQ(limited.Update("dev-owner", "Owner1", secret)->status, 200);
    EXPECT_EQ(limited.Update("dev-owner", "Owner2", secret)->status, 200);
    EXPECT_EQ(limited.Update("dev-owner", "Owner3", secret)->status, 429);

    // Uploads have turns of their own, one here.
    auto upload = [&] {
        httplib::MultipartFormDataItems items = {
            {"game", "reels", "", ""}, {"device", "dev-owner", "", ""}, {"secret", secret, "", ""}};
        const std::vector<uint8_t> file = Jpeg(32, 32);
        items.push_back({"fileUpload", std::string(file.begin(), file.end()), "a.jpg", "image/jpeg"});
        auto r = client.Post("/PHP/uploadPNG.php", items);
        return r ? r->status : 0;
    };
    EXPECT_EQ(upload(), 200);
    EXPECT_EQ(upload(), 429);
}

TEST(GameServerAvatarTest, ServesNothingOutsideTheAvatarFolder) {
    GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    const std::string secret = server.Dir().File("secret.jpg");
    std::ofstream(secret) << "not for clients";
    // Links planted inside the folder, to a file and to a folder outside it.
    ASSERT_EQ(mkdir((server.Avatars().Folder() + "/reels").c_str(), 0755), 0);
    ASSERT_EQ(symlink(secret.c_str(), (server.Avatars().Folder() + "/reels/link.jpg").c_str()), 0);
    ASSERT_EQ(symlink(server.Dir().Path().c_str(), (server.Avatars().Folder() + "/out").c_str()), 0);

    httplib::Client client("127.0.0.1", server.Port());
    for (const char* path :
         {"/PHP/avatars/reels/link.jpg", "/PHP/avatars/out/secret.jpg", "/PHP/avatars/../secret.jpg",
          "/PHP/avatars/%2e%2e/secret.jpg", "/PHP/avatars/reels/%2e%2e%2f%2e%2e%2fsecret.jpg",
          "/PHP/avatars/reels/missing.jpg"}) {
        auto r = client.Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 404) << path;
        EXPECT_EQ(r->body.find("not for clients"), std::string::npos) << path;
    }
    // An upload through the planted folder link is refused rather than written outside.
    auto r = Upload(server.Port(), "out", "dev1", Jpeg(64, 64));
    ASSERT_TRUE(r);
    EXPECT_NE(r->body, "Done");
    EXPECT_FALSE(std::filesystem::exists(server.Dir().File("dev1.jpg")));
    EXPECT_FALSE(std::filesystem::exists(server.Dir().File(PublicId(server, "dev1") + ".jpg")));
}

}  // namespace
}  // namespace nl
