// Rows belong to their devices: a real game server on 127.0.0.1 over each store back end, asked
// by the row's device and by a stranger who knows everything the board hands out.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "online/GameServerFixture.h"
#include "platform/base/Picture.h"
#include "server/AvatarStore.h"
#include "server/DeviceSecret.h"
#include "server/GameService.h"
#include "server/HttpServer.h"
#include "server/StoreBackends.h"

namespace nl {
namespace {

using test::Backend;
using Form = std::vector<std::pair<std::string, std::string>>;

Form Record(const std::string& type, const std::string& device, const std::string& name,
            const std::string& exp, const std::string& secret = "") {
    Form form = {{"type", type}, {"game", "reels"}, {"name", name},   {"device", device},
                 {"exp", exp},   {"level", "4"},    {"credit", "25"}, {"avatar", "2"}};
    if (!secret.empty()) {
        form.emplace_back("secret", secret);
    }
    return form;
}

std::vector<uint8_t> Jpeg() {
    Picture p(64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            p.SetPixel(x, y, x < 32 ? 0x336699FF : 0xFFCC00FF);
        }
    }
    return p.EncodeJpeg(90);
}

class RowOwnershipTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        store_ = std::make_unique<test::StoreUnderTest>(GetParam());
        if (!store_->Available()) {
            GTEST_SKIP() << "no PostgreSQL cluster for this run (ctest starts one)";
        }
        ASSERT_NE(store_->Get(), nullptr) << store_->Error();
        std::string error;
        avatars_ = std::make_unique<AvatarStore>(dir_.File("avatars"));
        ASSERT_TRUE(avatars_->Init(&error)) << error;
        service_ = std::make_unique<GameService>(*store_->Get(), *avatars_);
        HttpServer::Settings settings;
        settings.keepAliveMaxCount = 1;  // the request log is on: it must never show a secret
        http_ = std::make_unique<HttpServer>(settings);
        http_->Add(*service_);
        ASSERT_TRUE(http_->Start(&error)) << error;
    }
    void TearDown() override {
        if (http_) {
            http_->Stop();
        }
    }

    httplib::Result Post(const std::string& path, const Form& form) {
        httplib::Params params(form.begin(), form.end());
        httplib::Client client("127.0.0.1", http_->Port());
        return client.Post(path.c_str(), params);
    }
    std::string Register(const std::string& device) {
        auto r = Post("/PHP/register.php", {{"device", device}});
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(r->body.size(), DeviceSecret::kLength) << r->body;
        return r ? r->body : "";
    }
    int Status(const std::string& path, const Form& form) {
        auto r = Post(path, form);
        return r ? r->status : 0;
    }
    httplib::Result Upload(const std::string& device, const std::string& secret) {
        httplib::Client client("127.0.0.1", http_->Port());
        const std::vector<uint8_t> file = Jpeg();
        httplib::MultipartFormDataItems items = {
            {"game", "reels", "", ""},
            {"device", device, "", ""},
            {"fileUpload", std::string(file.begin(), file.end()), device + ".jpg", "image/jpeg"},
        };
        if (!secret.empty()) {
            items.push_back({"secret", secret, "", ""});
        }
        return client.Post("/PHP/uploadPNG.php", items);
    }
    // The board as `device` sees it (unregistered devices send no secret), and its raw text.
    nlohmann::json Board(const std::string& device, std::string* raw = nullptr,
                         const std::string& secret = "", const std::string& name = "Looker",
                         const std::string& exp = "1") {
        auto r = Post("/PHP/Control.php", Record("getrank", device, name, exp, secret));
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        if (raw != nullptr) {
            *raw = r->body;
        }
        return nlohmann::json::parse(r->body, nullptr, false)["Items"];
    }
    // The row the board names `publicId`, or null.
    static nlohmann::json RowOf(const nlohmann::json& board, const std::string& publicId) {
        for (const auto& row : board) {
            if (row["User"] == publicId) {
                return row;
            }
        }
        return nullptr;
    }
    std::string PublicId(const std::string& device) {
        std::string error;
        std::optional<std::string> key = store_->Get()->BoardKey(&error);
        EXPECT_TRUE(key) << error;
        return DeviceSecret::PublicId(key.value_or(""), device);
    }

    test::TempDir dir_;
    std::unique_ptr<test::StoreUnderTest> store_;
    std::unique_ptr<AvatarStore> avatars_;
    std::unique_ptr<GameService> service_;
    std::unique_ptr<HttpServer> http_;
};

TEST_P(RowOwnershipTest, AStrangerWhoKnowsTheBoardCannotChangeARowItsNameOrItsAvatar) {
    testing::internal::CaptureStderr();
    const std::string secret = Register("dev-owner");
    EXPECT_EQ(Status("/PHP/register.php", {{"device", "dev-owner"}}), 403);  // handed out once
    ASSERT_EQ(Post("/PHP/Control.php", Record("update", "dev-owner", "Owner", "900", secret))->body, "OK");

    // What a stranger learns from the board: the row's public identifier, and nothing of the
    // device behind it or its secret.
    std::string raw;
    const nlohmann::json seen = Board("dev-stranger", &raw);
    const std::string target = PublicId("dev-owner");
    ASSERT_FALSE(RowOf(seen, target).is_null()) << raw;
    EXPECT_EQ(raw.find("dev-owner"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("dev-stranger"), std::string::npos) << raw;
    EXPECT_EQ(raw.find(secret), std::string::npos) << raw;
    EXPECT_EQ(RowOf(seen, target)["Own"], false);
    EXPECT_EQ(RowOf(seen, PublicId("dev-stranger"))["Own"], true);

    // Everything the stranger tries against the row, with the public identifier, with the device
    // identifier (had it leaked) and with a made-up secret, is refused.
    const std::string wrong(64, 'a');
    const std::string shortened = secret.substr(0, 40);
    struct Attempt {
        const char* what;
        Form form;
    };
    const std::vector<Attempt> attempts = {
        {"update without the secret", Record("update", "dev-owner", "Mallory", "99999")},
        {"update with a wrong secret", Record("update", "dev-owner", "Mallory", "99999", wrong)},
        {"update with part of the secret", Record("update", "dev-owner", "Mallory", "99999", shortened)},
        {"getrank without the secret", Record("getrank", "dev-owner", "Mallory", "99999")},
        {"getrank with a wrong secret", Record("getrank", "dev-owner", "Mallory", "99999", wrong)},
        {"registering the device again", {{"device", "dev-owner"}}},
    };
    for (const Attempt& a : attempts) {
        const bool registering = a.form.size() == 1;
        auto r = Post(registering ? "/PHP/register.php" : "/PHP/Control.php", a.form);
        ASSERT_TRUE(r) << a.what;
        EXPECT_EQ(r->status, 403) << a.what << ": " << r->body;
    }
    for (const std::string& tried : {std::string(), wrong}) {
        auto r = Upload("dev-owner", tried);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << r->body;
    }
    // The public identifier as a device is a device of its own: it never reaches the row.
    EXPECT_EQ(Post("/PHP/Control.php", Record("update", target, "Mallory", "99999"))->body, "OK");
    EXPECT_EQ(Upload(target, "")->body, "Done");

    const nlohmann::json after = Board("dev-stranger");
    const nlohmann::json row = RowOf(after, target);
    ASSERT_FALSE(row.is_null());
    EXPECT_EQ(row["Name"], "Owner");
    EXPECT_EQ(row["EXP"], 900);
    EXPECT_EQ(row["Avatar"], "2");
    EXPECT_FALSE(avatars_->Load("reels", target).has_value());

    // The row's own device can change it, and its picture, with its secret.
    EXPECT_EQ(Post("/PHP/Control.php", Record("update", "dev-owner", "Owner Two", "950", secret))->body,
              "OK");
    auto up = Upload("dev-owner", secret);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->body, "Done");
    EXPECT_TRUE(avatars_->Load("reels", target).has_value());
    const nlohmann::json mine = Board("dev-owner", &raw, secret, "Owner Two", "950");
    EXPECT_EQ(RowOf(mine, target)["Name"], "Owner Two");
    EXPECT_EQ(RowOf(mine, target)["Own"], true);
    // An uploaded picture is named by the row, whatever text the device sent for it.
    Form pointing = Record("update", "dev-owner", "Owner Two", "950", secret);
    pointing[7].second = PublicId("dev-stranger");
    ASSERT_EQ(Post("/PHP/Control.php", pointing)->body, "OK");
    EXPECT_EQ(RowOf(Board("dev-stranger"), target)["Avatar"], target);

    // Nothing the server logged carries the secret.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("/PHP/Control.php"), std::string::npos) << "the request log is on";
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(log.find(secret.substr(0, 16)), std::string::npos) << log;
}

TEST_P(RowOwnershipTest, ARowFromBeforeSecretsIsAdoptedOnceByTheFirstSecretItBrings) {
    std::string error;
    // Rows written before devices had secrets: the store holds no credential for them.
    ASSERT_TRUE(store_->Get()->SaveRecord({"reels", "dev-old", "Old", 300, 3, 10, "-1"}, &error)) << error;
    ASSERT_TRUE(store_->Get()->SaveRecord({"reels", "dev-older", "Older", 200, 2, 10, "-1"}, &error))
        << error;
    EXPECT_FALSE(store_->Get()->FindCredential("dev-old", &error));
    EXPECT_TRUE(error.empty()) << error;

    // Served as before until a secret comes, then only with that secret.
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-old", "Old", "310")), 200);
    const std::string first = "first-secret-of-the-old-device-0123456789";
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-old", "Old", "320", first)), 200);
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-old", "Taken", "999", std::string(40, 'b'))),
              403);
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-old", "Taken", "999")), 403);
    EXPECT_EQ(Status("/PHP/register.php", {{"device", "dev-old"}}), 403);
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-old", "Old", "330", first)), 200);
    std::optional<DeviceCredential> kept = store_->Get()->FindCredential("dev-old", &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_TRUE(DeviceSecret::Matches(*kept, first));
    EXPECT_EQ(kept->hash.find(first), std::string::npos);
    EXPECT_EQ(kept->salt.find(first), std::string::npos);

    // An old row may also take a secret the server makes, once.
    const std::string made = Register("dev-older");
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-older", "Older", "210")), 403);
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-older", "Older", "210", made)), 200);

    const nlohmann::json board = Board("dev-look");
    EXPECT_EQ(RowOf(board, PublicId("dev-old"))["EXP"], 330);
    EXPECT_EQ(RowOf(board, PublicId("dev-old"))["Name"], "Old");

    // A secret out of form is a bad request, not a proof.
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-new", "New", "1", "short")), 400);
    EXPECT_EQ(Status("/PHP/Control.php", Record("update", "dev-new", "New", "1", std::string(40, '%'))), 400);
    EXPECT_FALSE(store_->Get()->FindCredential("dev-new", &error));
}

// The key the public identifiers come from is made once per database and kept: a second store
// on the same database (a restart, another server) names every row alike.
TEST_P(RowOwnershipTest, TheBoardKeyIsTheDatabasesAndOutlivesTheServer) {
    std::string error;
    std::optional<std::string> key = store_->Get()->BoardKey(&error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(key->size(), 64u);
    if (GetParam() == Backend::Postgres) {
        auto again = PostgresGameStore::Open(store_->Database()->Url(), 1, &error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->BoardKey(&error), key);
    }
    // Different databases have different keys.
    test::StoreUnderTest other(GetParam());
    ASSERT_NE(other.Get(), nullptr) << other.Error();
    EXPECT_NE(other.Get()->BoardKey(&error), key);
}

INSTANTIATE_TEST_SUITE_P(Backends, RowOwnershipTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::BackendName);

// A database of the schema before secrets gains the device table and a board key on its first
// open, keeps its rows, and keeps the key from then on.
TEST(RowOwnershipSchemaTest, AnOlderSqliteDatabaseGainsTheTablesAndKeepsItsRows) {
    test::TempDir dir;
    const std::string path = dir.File("game.db");
    std::string error;
    {
        auto store = SqliteGameStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->SaveRecord({"reels", "dev-old", "Old", 300, 3, 10, "-1"}, &error)) << error;
    }
    {
        // Back to what the server before secrets left.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "DROP TABLE devices; DELETE FROM store_info WHERE key = 'board_key'; "
                               "PRAGMA user_version = 3;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::optional<std::string> key;
    {
        auto store = SqliteGameStore::Open(path, &error);
        ASSERT_TRUE(store) << error;
        key = store->BoardKey(&error);
        ASSERT_TRUE(key) << error;
        EXPECT_FALSE(store->FindCredential("dev-old", &error));
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_TRUE(store->RegisterDevice("dev-old", {"00", "11"}, &error)) << error;
        EXPECT_FALSE(store->RegisterDevice("dev-old", {"22", "33"}, &error));
        EXPECT_TRUE(error.empty()) << error;
    }
    auto store = SqliteGameStore::Open(path, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->BoardKey(&error), key);
    std::optional<DeviceCredential> kept = store->FindCredential("dev-old", &error);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(kept->salt, "00");
    auto board = store->SaveAndRank({"reels", "dev-look", "L", 1, 1, 0, "-1"}, 10, &error);
    ASSERT_TRUE(board) << error;
    EXPECT_EQ(board->front().record.name, "Old");
}

TEST(DeviceSecretTest, HmacMatchesTheStandardVectorsAndComparesWhole) {
    // RFC 4231, test cases 1 and 2.
    EXPECT_EQ(DeviceSecret::HmacHex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(DeviceSecret::HmacHex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than a block is hashed first (RFC 4231, test case 6).
    EXPECT_EQ(DeviceSecret::HmacHex(std::string(131, '\xaa'),
                                    "Test Using Larger Than Block-Size Key - Hash Key First"),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    EXPECT_TRUE(DeviceSecret::ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(DeviceSecret::ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(DeviceSecret::ConstantTimeEqual("abc", "abcd"));
    // Two secrets, two salts: the same secret is never stored the same way twice.
    auto a = DeviceSecret::Protect("same-secret-0123456789abcdef0123456789");
    auto b = DeviceSecret::Protect("same-secret-0123456789abcdef0123456789");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->hash, b->hash);
    EXPECT_NE(DeviceSecret::NewSecret(), DeviceSecret::NewSecret());
}

}  // namespace
}  // namespace nl
