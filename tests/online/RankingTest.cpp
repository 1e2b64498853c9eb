#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "online/GameServerClient.h"
#include "online/ItemRank.h"
#include "online/OnlineFixture.h"
#include "online/RankingController.h"
#include "platform/base/Random.h"
#include "platform/core/Scene.h"
#include "platform/net/TestHttpServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "server/DeviceSecret.h"

namespace nl {
namespace {

using test::OnlineTest;

// A row: texts, an avatar image, the top row's highlight and, for the own row, the name editor.
void BuildRow(SceneObject& o) {
    // The child names matter as much as the pointers: TextOf and the highlight checks look
    // children up by name, so renaming one here breaks those lookups. Listed rows never get
    // updateObj or textUpdate, which Open sets on the own row alone, so code that fills a row has
    // to work with and without an editor.
    auto* item = o.AddComponent<ItemRank>();
    item->Name = o.CreateChild("Name")->AddComponent<Text>();
    item->EXP = o.CreateChild("EXP")->AddComponent<Text>();
    item->Rank = o.CreateChild("Rank")->AddComponent<Text>();
    item->Level = o.CreateChild("Level")->AddComponent<Text>();
    item->Credit = o.CreateChild("Credit")->AddComponent<Text>();
    item->Avatar = o.CreateChild("Avatar")->AddComponent<Image>();
    item->frameFire = o.CreateChild("Fire");
}

// The pixels are left blank because tests compare the sprite pointers, not what the pictures show.
SpritePtr Solid(const std::string& name) {
    return Sprite::FromPicture(name, std::make_shared<const Picture>(4, 4));
}

// Open has to run before Own or ListedRanks, since both go through controller_, which is null
// until a scene has been built.
class RankingTest : public OnlineTest {
protected:
    // The leaderboard scene: the list with its placed row, the own row with its editor, and
    // the avatar picker with its placed cell.
    RankingController* Open(const std::string& serverUrl) {
        // The builder runs inside LoadSceneNow, so the address is captured by value and
        // controller_ is already set when Open returns it. A test may call Open again: the scene
        // is then built anew and controller_ points to the new controller, so pointers from the
        // earlier scene should not be kept.
        engine_.RegisterScene("Board", [this, serverUrl](Scene& scene) {
            SceneObject* top = scene.CreateObject("Ranking");
            auto* c = top->AddComponent<RankingController>();
            // These fields are filled after AddComponent but before the first request goes out;
            // the form checked in the first test already carries game=reels.
            c->ServerBaseUrl = serverUrl;
            c->gameID = "reels";
            // The position in this list is the avatar identifier that is stored and sent: "2" in
            // playerAvatar means avatar[2].
            for (int i = 0; i < 5; ++i) {
                c->avatar.push_back(Solid("avatar" + std::to_string(i)));
            }
            SceneObject* list = top->CreateChild("List");
            // The recipe and the row placed from it are both handed over: the controller makes
            // further rows from the recipe and finds the list through the placed one.
            c->itemRankRecipe = Template("itemRank", BuildRow);
            c->itemRank = c->itemRankRecipe.Instantiate(list);

            SceneObject* own = top->CreateChild("UserRank");
            BuildRow(*own);
            ItemRank* ownItem = own->GetComponent<ItemRank>();
            // Only the own row can be edited. The field is a child of updateObj, so switching that
            // object off hides the whole editor.
            ownItem->updateObj = own->CreateChild("Edit");
            ownItem->textUpdate = ownItem->updateObj->CreateChild("Field")->AddComponent<InputField>();
            c->userRank = own;

            SceneObject* picker = top->CreateChild("Picker");
            c->itemAvatarRecipe = Template("itemAvatar", [](SceneObject& o) {
                o.AddComponent<Image>();
                o.AddComponent<Button>();
            });
            c->itemAvatar = c->itemAvatarRecipe.Instantiate(picker);
            controller_ = c;
        });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(engine_.LoadSceneNow("Board"));
        return controller_;
    }

    ItemRank* Own() const { return controller_->userRank->GetComponent<ItemRank>(); }
    // The row must have a child of that name with a Text on it; there is no check for a missing
    // one.
    static std::string TextOf(SceneObject* row, const char* child) {
        return row->Find(child)->GetComponent<Text>()->text;
    }
    // Ranks are kept as the shown text, so a rank that is no number can be compared too.
    std::vector<std::string> ListedRanks() const {
        std::vector<std::string> ranks;
        for (SceneObject* row : controller_->Rows()) {
            ranks.push_back(TextOf(row, "Rank"));
        }
        return ranks;
    }

    RankingController* controller_ = nullptr;
};

// A server whose "getrank" replies the test sets, recording every form it receives.
class CannedServer {
public:
    CannedServer() {
        // The handler runs on a server thread while the test thread calls Reply and Forms, so one
        // mutex guards both reply_ and forms_. The form is recorded before the reply is sent: once
        // a test sees a reply handled, its form is in the list. Every POST gets the same reply,
        // whatever its "type" says.
        http_.server().Post("/PHP/Control.php", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            forms_.push_back(req.body);
            res.set_content(reply_, "application/json");
        });
        started_ = http_.Start();
    }
    bool Ok() const { return started_; }
    std::string Url() const { return http_.Url(); }
    // Counts for requests that arrive from now on, and stays in force until the next call.
    void Reply(std::string text) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(text);
    }
    // Returns a copy, so the caller can look through it without the lock while more requests come
    // in.
    std::vector<std::string> Forms() {
        std::lock_guard lock(mutex_);
        return forms_;
    }

private:
    test::TestHttpServer http_;
    std::mutex mutex_;
    // An empty board leaves the rows alone, so tests that only look at what was sent need not set
    // a reply.
    std::string reply_ = "{\"Items\":[]}";
    std::vector<std::string> forms_;
    bool started_ = false;
};

std::string Row(const std::string& user, const std::string& rank, const std::string& avatar = "-1",
                double credit = 100, const std::string& name = "P", bool own = false) {
    return "{\"User\":\"" + user + "\",\"Name\":\"" + name + rank +
           "\",\"EXP\":1234567.8,\"Level\":7,\"Rank\":\"" + rank + "\",\"Credit\":" + std::to_string(credit) +
           ",\"Avatar\":\"" + avatar + "\",\"Own\":" + (own ? "true" : "false") + "}";
}

TEST_F(RankingTest, FreshInstallPicksARandomBuiltInAvatarAndAsksForTheBoard) {
    CannedServer server;
    ASSERT_TRUE(server.Ok());
    ScriptedRandom random;
    // Makes the random choice among the five built-in pictures come out as index 2.
    random.PushInt(2);
    Random::SetSource(&random);
    Open(server.Url());
    // The source points to a local object, so it is taken out again as soon as the scene has been
    // created, which is when the avatar is picked.
    Random::SetSource(nullptr);

    EXPECT_EQ(Prefs::GetString("playerAvatar"), "2");
    EXPECT_EQ(Own()->Avatar->sprite, controller_->avatar[2]);
    Settle();
    auto forms = server.Forms();
    ASSERT_EQ(forms.size(), 1u);
    // With empty preferences the form falls back to the name PLAYER, level 1 and zero experience
    // and credit. Only the avatar differs from a fixed default, as it was picked and stored before
    // the request was built.
    EXPECT_EQ(forms[0], "type=getrank&game=reels&name=PLAYER&device=" + Device::DeviceId() +
                            "&exp=0&level=1&credit=0&avatar=2");

    // The picker: one cell per built-in picture after the placed one; the k-th picks picture k.
    SceneObject* picker = controller_->itemAvatar->Parent();
    // Child 0 is the placed cell, hidden and kept as the pattern, and the five pictures follow it.
    // Child 4 therefore shows avatar[3], and clicking it stores "3".
    ASSERT_EQ(picker->ChildCount(), 6u);
    EXPECT_FALSE(controller_->itemAvatar->ActiveSelf());
    EXPECT_EQ(picker->Child(4)->GetComponent<Image>()->sprite, controller_->avatar[3]);
    EXPECT_TRUE(picker->Child(4)->GetComponent<Button>()->Click());
    EXPECT_EQ(Prefs::GetString("playerAvatar"), "3");
    EXPECT_EQ(Own()->Avatar->sprite, controller_->avatar[3]);
}

TEST_F(RankingTest, BoardListsTenRowsAndShowsTheOwnRowAtItsTrueRank) {
    test::GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    Prefs::SetString("playerAvatar", "1");  // chosen before: no request at creation
    Prefs::SetString("playerName", "Me");
    Prefs::SetString("playerEXP", "445");
    std::string error;
    // Experience falls by ten per player: 1000, 990 and so on down to 410. The player's 445 lies
    // between 450 (i = 55) and 440 (i = 56), so 56 players are ahead and the true rank is 57.
    for (int i = 0; i < 60; ++i) {
        PlayerRecord other{"reels", "other" + std::to_string(i), "P" + std::to_string(i), 1000 - 10 * i, 3,
                           500,     i == 0 ? "3" : "-1"};
        ASSERT_TRUE(server.Store().SaveRecord(other, &error)) << error;
    }
    Open(server.Url());
    // The own row stays hidden until a board has arrived to fill it.
    EXPECT_FALSE(controller_->userRank->ActiveSelf());
    controller_->GetData("getrank");
    // Ten top entries plus the player's own, which is outside the top ten. The own entry counts in
    // Board() but gets no row in the list.
    ASSERT_TRUE(RunUntil([&] { return controller_->Board().size() == 11; }));

    EXPECT_EQ(ListedRanks(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    auto rows = controller_->Rows();
    EXPECT_EQ(TextOf(rows[0], "Name"), "P0");
    EXPECT_EQ(TextOf(rows[0], "EXP"), "1,000");
    EXPECT_EQ(TextOf(rows[0], "Credit"), "500");
    EXPECT_EQ(TextOf(rows[0], "Level"), "3");
    EXPECT_TRUE(rows[0]->Find("Fire")->ActiveSelf());
    EXPECT_FALSE(rows[1]->Find("Fire")->ActiveSelf());
    // The stored avatar "3" of the first player is resolved to the local built-in picture, with no
    // download needed.
    EXPECT_EQ(rows[0]->GetComponent<ItemRank>()->Avatar->sprite, controller_->avatar[3]);

    EXPECT_TRUE(controller_->userRank->ActiveSelf());
    EXPECT_EQ(Own()->Rank->text, "57");
    EXPECT_EQ(Own()->Name->text, "Me");
    EXPECT_EQ(Own()->textUpdate->text, "Me");
    EXPECT_FALSE(Own()->updateObj->ActiveSelf());

    // A second board replaces the rows rather than adding to them.
    controller_->GetData("getrank");
    // Waiting for a board of 11 would succeed at once, since the first one still has that size, so
    // this waits until the requests have ended.
    Settle();
    EXPECT_EQ(controller_->Rows().size(), 10u);
}

TEST_F(RankingTest, RepliesWithoutRowsLeaveTheBoardAsItWas) {
    CannedServer server;
    ASSERT_TRUE(server.Ok());
    Prefs::SetString("playerAvatar", "1");
    Open(server.Url());
    const std::string me = Device::DeviceId();
    // Odd rows: a rank that is not a number counts as 0 and is listed; a negative balance shows
    // its size; avatar "0" keeps the picture; an uploaded name that the server lacks changes nothing.
    server.Reply("{\"Items\":[" + Row("a", "1", "4") + "," + Row("b", "x", "0", -2500) + "," +
                 Row("mine", "3", "nosuchupload", 100, "P", true) + "," + Row("c", "9") + "]}");
    controller_->GetData("getrank");
    ASSERT_TRUE(RunUntil([&] { return controller_->Board().size() == 4; }));
    Settle();
    EXPECT_EQ(ListedRanks(), (std::vector<std::string>{"1", "x", "3"}));
    auto rows = controller_->Rows();
    EXPECT_EQ(rows[0]->GetComponent<ItemRank>()->Avatar->sprite, controller_->avatar[4]);
    EXPECT_EQ(rows[1]->GetComponent<ItemRank>()->Avatar->sprite, nullptr);
    EXPECT_EQ(TextOf(rows[1], "Credit"), "2,500");
    EXPECT_EQ(TextOf(rows[1], "EXP"), "1,234,568");
    EXPECT_EQ(Own()->Rank->text, "3");
    EXPECT_EQ(rows[2]->GetComponent<ItemRank>()->Avatar->sprite, nullptr);

    for (const std::string& reply : {"[" + Row("z", "1") + "]", std::string("not json"),
                                     std::string("{\"Items\":[]}"), std::string("")}) {
        server.Reply(reply);
        controller_->GetData("getrank");
        Settle();
        EXPECT_EQ(ListedRanks(), (std::vector<std::string>{"1", "x", "3"})) << reply;
        EXPECT_EQ(controller_->Rows()[0], rows[0]) << reply;
    }
}

TEST_F(RankingTest, SavedNameIsStoredAndSent) {
    CannedServer server;
    ASSERT_TRUE(server.Ok());
    Prefs::SetString("playerAvatar", "1");
    Open(server.Url());
    Own()->updateObj->SetActive(true);
    Own()->textUpdate->SetText("Ann");
    Own()->SaveUpdate();
    EXPECT_EQ(Own()->Name->text, "Ann");
    EXPECT_EQ(Prefs::GetString("playerName"), "Ann");
    EXPECT_FALSE(Own()->updateObj->ActiveSelf());
    Settle();
    auto forms = server.Forms();
    // The avatar was set beforehand, so opening the scene sent nothing and the single form comes
    // from SaveUpdate.
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_NE(forms[0].find("type=getrank&game=reels&name=Ann&"), std::string::npos) << forms[0];
}

// A board reply that comes in while the player edits their profile leaves the editor open and
// what they typed; a closed editor takes the board's name, and picking a picture closes it.
TEST_F(RankingTest, ABoardRefreshKeepsAnOpenProfileEditorAndItsText) {
    CannedServer server;
    ASSERT_TRUE(server.Ok());
    Prefs::SetString("playerAvatar", "1");
    Open(server.Url());
    const std::string me = Device::DeviceId();
    server.Reply("{\"Items\":[" + Row("a", "1") + "," + Row("mine", "2", "1", 100, "Board", true) + "]}");

    Own()->updateObj->SetActive(true);
    Own()->textUpdate->SetText("Half typed");
    controller_->GetData("getrank");
    ASSERT_TRUE(RunUntil([&] { return controller_->Board().size() == 2; }));
    Settle();
    EXPECT_EQ(Own()->Name->text, "Board2");  // the row itself is refreshed
    EXPECT_TRUE(Own()->updateObj->ActiveSelf());
    EXPECT_EQ(Own()->textUpdate->text, "Half typed");

    Own()->updateObj->SetActive(false);
    controller_->GetData("getrank");
    Settle();
    EXPECT_EQ(Own()->textUpdate->text, "Board2");

    Own()->updateObj->SetActive(true);
    ASSERT_TRUE(controller_->itemAvatar->Parent()->Child(2)->GetComponent<Button>()->Click());
    EXPECT_EQ(Prefs::GetString("playerAvatar"), "1");
    EXPECT_FALSE(Own()->updateObj->ActiveSelf());
}

// A typed name is outside input: it reaches the server as the server takes it, or not at all.
TEST_F(RankingTest, ATypedNameIsCleanedToWhatTheServerTakes) {
    struct Case {
        std::string typed;
        std::string kept;
    };
    const std::string thirtyThree(33, 'x');
    const std::string accents = "\u00e9\u00e8\u00ea";  // three code points, six bytes
    // Outer spaces are trimmed, and control characters, including 0x7F, are dropped without
    // leaving a gap. The limit is 32 code points, not bytes: 10 y, 3 accented letters and 19 z
    // make 32 but take 35 bytes. A limit in bytes would keep only 16 z and could cut an accented
    // letter in half.
    const Case cases[] = {
        {"  Ann  ", "Ann"},
        {"A\tn\nn\x7f", "Ann"},
        {thirtyThree, std::string(32, 'x')},
        {std::string(10, 'y') + accents + std::string(30, 'z'),
         std::string(10, 'y') + accents + std::string(19, 'z')},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemRank::DisplayName(c.typed), c.kept) << c.typed;
    }

    CannedServer server;
    ASSERT_TRUE(server.Ok());
    Prefs::SetString("playerAvatar", "1");
    Prefs::SetString("playerName", "Ann");
    Open(server.Url());
    Own()->updateObj->SetActive(true);
    Own()->textUpdate->SetText(" \t ");
    Own()->SaveUpdate();  // nothing left to call the player by: the old name stays, nothing is sent
    EXPECT_EQ(Prefs::GetString("playerName"), "Ann");
    Settle();
    // No form at all may arrive: the stored avatar keeps the scene's creation silent, and the
    // refused name must not start a request either.
    EXPECT_TRUE(server.Forms().empty());
}

TEST_F(RankingTest, UploadedPictureIsStoredUnderTheRowsPublicIdAndShownFromTheServer) {
    test::GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    Prefs::SetString("playerAvatar", "1");
    Open(server.Url());
    // A chosen file whose name would read as a fragment if it were not encoded.
    Picture chosen(300, 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            chosen.SetPixel(x, y, x < 150 ? 0xFF0000FF : 0x0000FFFF);
        }
    }
    const std::string path = dir_.File("my #1 photo.png");
    {
        auto png = chosen.EncodePng();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    controller_->LoadImage(path);
    const std::string me = Device::DeviceId();
    ASSERT_TRUE(RunUntil([&] { return Prefs::GetString("playerAvatar") == me; }));

    // The answer "Done" is followed by "getrank", whose own row names the upload, which is then
    // downloaded into the own row's picture.
    ASSERT_TRUE(RunUntil([&] {
        SpritePtr s = Own()->Avatar->sprite;
        return s != nullptr && s->picture != nullptr && s->picture->width == 192;
    }));
    SpritePtr shown = Own()->Avatar->sprite;
    EXPECT_EQ(shown->picture->height, 128);
    EXPECT_EQ(shown->pivot.x, 0.5f);
    EXPECT_EQ(shown->pixelsPerUnit, 100.0f);
    std::string error;
    const std::string publicId = DeviceSecret::PublicId(server.Store().BoardKey(&error).value_or(""), me);
    EXPECT_TRUE(server.Avatars().Load("reels", publicId).has_value());
    EXPECT_FALSE(server.Avatars().Load("reels", me).has_value());
}

// The game asks for its secret before its first record, keeps it, and sends it with every
// record and upload; the board it gets back names no device, and its own row comes marked.
TEST_F(RankingTest, TheGameKeepsItsSecretAndFindsItsRowByTheMark) {
    test::GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    std::string error;
    ASSERT_TRUE(server.Store().SaveRecord({"reels", "someone-else", "Zed", 5000, 9, 1, "-1"}, &error))
        << error;
    Prefs::SetString("playerAvatar", "1");
    Prefs::SetString("playerName", "Me");
    Open(server.Url());
    controller_->GetData("update");
    controller_->GetData("getrank");  // both wait on the one registration
    ASSERT_TRUE(RunUntil([&] { return controller_->Board().size() == 2; }));
    const std::string secret = Prefs::GetString(GameServerClient::kSecretKey, "");
    ASSERT_EQ(secret.size(), 64u);
    const std::string me = Device::DeviceId();
    std::optional<DeviceCredential> credential = server.Store().FindCredential(me, &error);
    ASSERT_TRUE(credential) << error;
    EXPECT_TRUE(DeviceSecret::Matches(*credential, secret));
    EXPECT_EQ(credential->hash.find(secret), std::string::npos);

    for (const UserRank& row : controller_->Board()) {
        EXPECT_NE(row.User, me);
        EXPECT_NE(row.User, "someone-else");
    }
    EXPECT_EQ(controller_->Board()[1].Name, "Me");
    EXPECT_TRUE(controller_->Board()[1].Own);
    EXPECT_FALSE(controller_->Board()[0].Own);
    EXPECT_EQ(Own()->Name->text, "Me");
    EXPECT_EQ(Own()->Rank->text, "2");

    // A picture upload carries the secret too, and a later screen does not register again.
    controller_->UploadPNG(RankingController::Resize(Picture(300, 200)));
    ASSERT_TRUE(RunUntil([&] { return Prefs::GetString("playerAvatar") == me; }));
    Open(server.Url());
    controller_->GetData("getrank");
    ASSERT_TRUE(RunUntil([&] { return controller_->Board().size() == 2; }));
    EXPECT_EQ(Prefs::GetString(GameServerClient::kSecretKey, ""), secret);
    EXPECT_EQ(controller_->Board()[1].Avatar, controller_->Board()[1].User);
}

TEST_F(RankingTest, FailedUploadChangesNothing) {
    test::GameServerFixture server;
    ASSERT_TRUE(server.Ok());
    test::RefusingPort refusing;
    Prefs::SetString("playerAvatar", "2");
    // A game identifier the server refuses as a folder name, and a server that is not there.
    for (const auto& [url, game] : std::vector<std::pair<std::string, std::string>>{
             {server.Url(), "my/game"}, {refusing.Url(), "reels"}}) {
        Open(url);
        // Set after Open, because Open always writes "reels" into gameID.
        controller_->gameID = game;
        controller_->UploadPNG(RankingController::Resize(Picture(300, 200)));
        Settle();
        EXPECT_EQ(Prefs::GetString("playerAvatar"), "2") << url;
        EXPECT_TRUE(controller_->Board().empty()) << url;  // no "getrank" followed
    }
    // A file that is no picture uploads nothing.
    std::ofstream(dir_.File("notes.png")) << "not a picture";
    // The first file exists but cannot be decoded, the second cannot even be opened; both must end
    // before a request is made.
    controller_->LoadImage(dir_.File("notes.png"));
    controller_->LoadImage(dir_.File("missing.png"));
    Settle();
    EXPECT_EQ(Prefs::GetString("playerAvatar"), "2");
    EXPECT_FALSE(std::filesystem::exists(server.Avatars().Folder() + "/reels"));
}

TEST(RankingResize, ShorterSideBecomes128) {
    struct Case {
        int w, h, newW, newH;
    };
    // The longer side is scaled in proportion and cut to a whole number: 7 * 128 / 3 = 298.67
    // gives 298, and 1000 * 128 / 3 = 42666.67 gives 42666. Pictures smaller than 128 are
    // enlarged, so 64 by 64 becomes 128 by 128.
    for (const Case& c : std::vector<Case>{{300, 200, 192, 128},
                                           {200, 300, 128, 192},
                                           {128, 128, 128, 128},
                                           {64, 64, 128, 128},
                                           {1000, 3, 42666, 128},
                                           {3, 7, 128, 298}}) {
        Picture out = RankingController::Resize(Picture(c.w, c.h));
        // The table holds the plain arithmetic result; if either side exceeds kMaxSide, Resize has
        // to return an empty picture instead.
        if (c.newW > Picture::kMaxSide || c.newH > Picture::kMaxSide) {
            EXPECT_TRUE(out.Empty()) << c.w << "x" << c.h;  // past the size caps: nothing to upload
            continue;
        }
        EXPECT_EQ(out.width, c.newW) << c.w << "x" << c.h;
        EXPECT_EQ(out.height, c.newH) << c.w << "x" << c.h;
    }
    // An empty picture has no shorter side to divide by and comes back empty.
    EXPECT_TRUE(RankingController::Resize(Picture()).Empty());
}

}  // namespace
}  // namespace nl
