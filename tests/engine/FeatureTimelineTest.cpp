/*
 * Checks the timed parts of a game, the free-spin card, the booster timer, cell highlights and the
 * jackpot exchange, by looking just before and just after the moment each change is due.
 * GameFixture builds the engine and bundle in SetUp; Start() then loads the scene and fills
 * `machine`, so scene settings such as the jackpot service are put in place before it. Run()
 * advances the virtual clock, which suits scripted draws and a scripted service. Tests against the
 * loopback server use Await() instead, because its replies arrive in real time. Fixtures that
 * change the shared scene settings put the defaults back in TearDown.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include "CoinsForTests.h"
#include "GameFixture.h"
#include "ScriptedJackpot.h"
#include "model/JackpotService.h"
#include "online/GameServerClient.h"
#include "platform/net/TestHttpServer.h"

namespace nl::test {
namespace {

// Starts the game in SetUp, so each test begins with `machine` valid and one frame already run.
class FeatureTimelineTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Start();
    }
    // Child 0 is the card's face with the picture for the number of spins; child 1 shows the drawn
    // symbol.
    SceneObject* Card(size_t child) const { return machine->hud.cardRandom->Child(child); }
};

TEST_F(FeatureTimelineTest, FreeSpinCardOfANewSeriesDrawsTheSymbolAndStartsPlay) {
    machine->hud.spritesRandom = {std::make_shared<Sprite>(), std::make_shared<Sprite>(),
                                  std::make_shared<Sprite>()};
    // Ten spins pick the first picture; the next test has 14 and gets the second.
    machine->totalFreeSpins = 10;
    // thirteen draws of the free-spin symbol, one every quarter second; the last one stays
    draws.random.PushInts({0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 3});
    machine->StartRoutine(machine->Presenter().FXRandom());
    engine->Step(1);
    EXPECT_TRUE(Card(0)->ActiveSelf());
    EXPECT_EQ(Card(0)->GetComponent<Image>()->sprite, machine->hud.spritesRandom[0]);
    // With the single frame above this is about 2.87 s, just short of the first draw; the next
    // step passes 3 s. It stops at 3.12 s, before the second draw at 3.25 s, so the symbol must be
    // the first scripted one, A1.
    Run(2.85);
    EXPECT_EQ(machine->indexRandom, -1);
    Run(0.25);
    EXPECT_EQ(machine->indexRandom, A1);
    EXPECT_TRUE(Card(1)->ActiveSelf());
    // Twelve more draws at 0.25 s end at 6.0 s, and the clock now stands at about 6.12 s. The last
    // scripted value, 3, is A4.
    Run(3.0);
    EXPECT_EQ(machine->indexRandom, A4);
    EXPECT_EQ(Card(1)->GetComponent<Image>()->sprite, machine->payTable->GetAvatar(A4));
    Run(1.2);
    EXPECT_FALSE(Card(0)->ActiveSelf());
    EXPECT_FALSE(machine->hud.butFreeSpin->GetObject()->ActiveSelf());
    Run(2.0);  // 9.3 s: the series is shown and handed to AutoSpin
    EXPECT_TRUE(machine->hud.butFreeSpin->GetObject()->ActiveSelf());
    EXPECT_TRUE(Received(machine->hud.freeSpinsObject.Get(), "Open"));
    EXPECT_FALSE(machine->IsSpinning());
    // The hand-over leaves a pause: no spin yet at 9.32 s, but one is running by 10.42 s, and it
    // keeps the drawn symbol.
    Run(1.1);
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_EQ(machine->indexRandom, A4);
}

TEST_F(FeatureTimelineTest, FreeSpinCardOfARunningSeriesKeepsItsSymbol) {
    machine->hud.spritesRandom = {std::make_shared<Sprite>(), std::make_shared<Sprite>(),
                                  std::make_shared<Sprite>()};
    machine->totalFreeSpins = 14;
    // A symbol is already set and no draws are scripted: the card must leave it alone. Without the
    // drawing phase play starts after about 5 s, between the checks at 4.87 s and 5.17 s.
    machine->indexRandom = A3;
    machine->StartRoutine(machine->Presenter().FXRandom());
    engine->Step(1);
    EXPECT_EQ(Card(0)->GetComponent<Image>()->sprite, machine->hud.spritesRandom[1]);
    Run(4.85);
    EXPECT_FALSE(machine->IsSpinning());
    EXPECT_FALSE(Card(0)->ActiveSelf());
    Run(0.3);
    EXPECT_TRUE(machine->IsSpinning());
    EXPECT_EQ(machine->indexRandom, A3);
}

TEST_F(FeatureTimelineTest, ThePresentationEndsWithTheMachinesObject) {
    // Three scatters and a booster: the card, the booster timer and the hand-back all wait.
    auto w = Quiet();
    // The scatters lie in three different columns and rows, over a window that pays nothing by
    // itself.
    w[0][0] = S;
    w[2][1] = S;
    w[4][2] = S;
    w[1][1] = O;
    SetWindow(w);
    machine->FindMatch(0, 2);
    Run(1.5);
    const size_t running = engine->Routines().Count();
    // Proves that routines are waiting, or the count of zero below would show nothing.
    ASSERT_GT(running, 0u);
    SceneObject* object = machine->GetObject();
    // The Ref reads false once its object is gone, so it can be asked after the destruction;
    // `machine` is a plain pointer and must not be used from there on.
    const Ref<SlotMachine> gone(machine);
    Destroy(object);
    engine->Step(1);
    EXPECT_FALSE(gone);
    EXPECT_EQ(SlotMachine::Instance, nullptr);
    EXPECT_EQ(engine->Routines().Count(), 0u);
    Run(200);  // past every wait of the card and the booster: nothing is left to resume
}

TEST_F(FeatureTimelineTest, BoosterCountsDownTwoMinutes) {
    SceneObject* booster = machine->payTable->settingBonus[2].bonusObj.Get();
    ASSERT_NE(booster, nullptr);
    Text* timer = booster->Child(1)->GetComponentInChildren<Text>(true);
    machine->StartRoutine(machine->Presenter().FXBooster(booster));
    engine->Step(1);
    EXPECT_EQ(machine->timeCounter, 120);
    EXPECT_TRUE(booster->Child(0)->ActiveSelf());
    // The opening lasts about 3 s with no text. The first text is 1:58, not 2:00, because the
    // count has already run by then.
    Run(2.9);
    EXPECT_EQ(timer->text, "");
    Run(0.2);
    EXPECT_EQ(timer->text, "BOOSTER TIME REMAINING: 1:58");
    EXPECT_TRUE(Received(booster->Child(1), "Open"));
    EXPECT_TRUE(Received(booster->Child(0), "Close"));
    // From 118 at about 3 s, the count reaches 0 at about 121 s; zero is still shown with the
    // panel open. One second later the counter drops below zero, and only then does the panel
    // close.
    Run(118);
    EXPECT_EQ(timer->text, "BOOSTER TIME REMAINING: 0:00");
    EXPECT_FALSE(Received(booster->Child(1), "Close"));
    Run(1);
    EXPECT_TRUE(Received(booster->Child(1), "Close"));
    EXPECT_LT(machine->timeCounter, 0);
}

TEST(BoosterTextTest, WholeMinutesAndSeconds) {
    EXPECT_EQ(WinPresenter::BoosterText(118), "BOOSTER TIME REMAINING: 1:58");
    // The fraction is cut, not rounded: 61.9 gives 1:01, not 1:02. Seconds are padded to two
    // digits.
    EXPECT_EQ(WinPresenter::BoosterText(61.9f), "BOOSTER TIME REMAINING: 1:01");
    EXPECT_EQ(WinPresenter::BoosterText(0), "BOOSTER TIME REMAINING: 0:00");
}

// Adds nothing to its base; it only gives the cell tests a suite name of their own.
class CellTest : public FeatureTimelineTest {};

TEST_F(CellTest, ANewHighlightRestartsItsTime) {
    Tile* cell = Cell(2, 1);
    cell->ShowChoice(8);
    Run(3);
    cell->ShowChoice(8);
    // This is 10.9 s after the first call but 7.9 s after the second. If the first call's 8 s
    // still counted, the highlight would have ended by now.
    Run(7.9);
    EXPECT_TRUE(cell->IsHighlighted());
    Run(0.2);
    EXPECT_FALSE(cell->IsHighlighted());
}

TEST_F(CellTest, AHighlightedWildDrawsOverItsNeighbours) {
    Tile* cell = Cell(0, 0);
    const SpriteRenderer* choice = cell->choideRenderer->GetComponent<SpriteRenderer>();
    cell->SetTileType(W);
    EXPECT_EQ(choice->sortingOrder, 1);
    cell->SetTileType(A1);
    EXPECT_EQ(choice->sortingOrder, 0);
    EXPECT_EQ(cell->shapeRenderer->sprite, machine->payTable->GetAvatar(A1));
    EXPECT_EQ(cell->choiceGifPath, "root/game/a1");
    // A type of -1 is ignored, so the cell keeps A1.
    cell->SetTileType(-1);
    EXPECT_EQ(cell->GetTileType(), A1);
}

class ShortFramesTest : public GameFixture {
protected:
    // SetUp calls this through the virtual MakeBundle. The symbol list keeps its ten entries in
    // the same order, so the Sym indices still hold; only WILD becomes WILD-3, backed by three
    // pictures.
    GameBundleBuilder MakeBundle() override {
        GameBundleBuilder b = GameFixture::MakeBundle();
        for (int k = 1; k <= 3; ++k) {
            b.Picture("wild-" + std::to_string(k) + ".png", 0x11111100u + static_cast<uint32_t>(k));
        }
        b.Data("a1\na2\na3\na4\na5\na6\nWILD-3\nSCATTER\nBONUS\nOTHER\n");
        return b;
    }
};

TEST_F(ShortFramesTest, SpecialSymbolsShowTheirVariantsInTurn) {
    Start();
    ASSERT_EQ(machine->payTable->shortWild.size(), 3u);
    Tile* cell = Cell(1, 1);
    // The fourth pass wraps round: 3 % 3 is 0, which shows wild-1 again. Indices count from 0,
    // file names from 1.
    for (int counter = 0; counter < 4; ++counter) {
        // Set before SetTileType, which picks the variant from this counter when it is called.
        machine->outcome.sWild = counter;
        cell->SetTileType(W);
        EXPECT_EQ(cell->shapeRenderer->sprite,
                  machine->payTable->shortWild[static_cast<size_t>(counter % 3)]);
        EXPECT_EQ(cell->choiceGifPath, "root/game/wild-" + std::to_string(counter % 3 + 1));
    }
}

// A game server on loopback that answers the jackpot exchange and keeps the forms it got.
class JackpotExchangeTest : public GameFixture {
protected:
    // The handler runs on the server's own thread, so `forms` is reached only under the mutex. The
    // address is known only once the server has started, which is why the settings follow it.
    void SetUp() override {
        GameFixture::SetUp();
        server.server().Post(GameServerClient::kJackpotPath,
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 std::lock_guard<std::mutex> lock(mutex);
                                 forms.push_back(req.body);
                                 res.set_content(reply, "text/plain");
                             });
        ASSERT_TRUE(server.Start());
        GameSceneConfig().serverBaseUrl = server.Url();
        GameSceneConfig().gameIds["Game"] = "fruits";
    }
    // The engine goes first, then the settings, which would otherwise carry this server's address
    // into later tests.
    void TearDown() override {
        GameFixture::TearDown();
        GameSceneConfig() = GameSceneSettings{};
    }

    size_t FormCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return forms.size();
    }
    // Returns a copy made under the lock; at() throws if the form has not arrived, so tests wait
    // for it first.
    std::string Form(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return forms.at(i);
    }

    TestHttpServer server;
    std::mutex mutex;
    std::vector<std::string> forms;
    std::string reply = "123456";
};

TEST_F(JackpotExchangeTest, StartFetchesThePoolAndEverySpinAddsATenth) {
    Start();
    ASSERT_TRUE(Await([&] { return Shown(machine->hud.labelJackpot) == "JACKPOT: 123,456"; }));
    EXPECT_EQ(Form(0), "name=fruits&add=0&isJackpot=False");
    EXPECT_EQ(machine->Jackpot().Pool(), 123456_coins);
    machine->Spin();
    ASSERT_TRUE(Await([&] { return FormCount() == 2; }));
    // 45,000 x the single-precision tenth, with a decimal point whatever the locale
    // ... and an identifier of its own, so a retry counts once
    EXPECT_EQ(Form(1).rfind("name=fruits&add=4500.00006705523&isJackpot=False&addId=", 0), 0u) << Form(1);
    // Longer than the fixed prefix means that the identifier is not empty.
    EXPECT_GT(Form(1).size(), std::string("name=fruits&add=4500.00006705523&isJackpot=False&addId=").size());
}

TEST_F(JackpotExchangeTest, AClaimShowsAndPaysThePoolOnce) {
    Start();
    // A form is recorded before its reply is used, so the pool is awaited too; otherwise changing
    // `reply` below could alter the first answer.
    ASSERT_TRUE(Await([&] { return FormCount() == 1 && machine->Jackpot().Pool() > 0_coins; }));
    reply = "300";
    machine->totalBet = 10_coins;
    machine->lastWin = 5_coins;
    machine->totalFreeSpins = 2;
    machine->totalFreeWin = 5_coins;
    const Coins before = machine->Money();
    machine->StartRoutine(machine->Jackpot().SendJackpot(Coins(), true));
    ASSERT_TRUE(Await([&] { return machine->Money() != before; }));
    EXPECT_EQ(Form(1), "name=fruits&add=0&isJackpot=True");
    EXPECT_EQ(machine->Money(), before + 300_coins);
    EXPECT_EQ(machine->lastWin, 305_coins);
    Run(4.1);  // the label counts up with the balance
    EXPECT_EQ(Shown(machine->hud.winLabel), "305");
    // 5 + 300 = 305: only the jackpot is added. Adding the whole of lastWin would give 310.
    EXPECT_EQ(machine->totalFreeWin, 305_coins);  // the line win was already counted
    EXPECT_EQ(machine->Jackpot().Pool(), 0_coins);
    EXPECT_EQ(Shown(machine->hud.labelJackpot), "JACKPOT: 0");
}

TEST_F(JackpotExchangeTest, AReplyThatIsNotANumberReadsZero) {
    reply = "pool unavailable";
    Start();
    // Waits for the request first, so that a zero on the label is not accepted before the exchange
    // has gone out.
    ASSERT_TRUE(Await([&] { return FormCount() == 1; }));
    ASSERT_TRUE(Await([&] { return Shown(machine->hud.labelJackpot) == "JACKPOT: 0"; }));
    EXPECT_EQ(machine->Jackpot().Pool(), 0_coins);
}

class JackpotServiceTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Takes the place of the HTTP exchange: requests collect in `sent` until the test answers
        // them by index, so a test decides how long a reply takes.
        GameSceneConfig().jackpotService = service;
    }
    void TearDown() override {
        GameFixture::TearDown();
        GameSceneConfig() = GameSceneSettings{};
    }
    std::shared_ptr<ScriptedJackpot> service = std::make_shared<ScriptedJackpot>();
};

TEST_F(JackpotServiceTest, AClaimWaitsForItsAnswerAndPaysThePoolOnce) {
    Start();
    Run(0.05);
    ASSERT_EQ(service->sent.size(), 1u);  // the start asks for the pool
    EXPECT_EQ(service->sent[0].gameID, machine->gameID);
    EXPECT_EQ(service->sent[0].contribution, 0_coins);
    EXPECT_FALSE(service->sent[0].claim);
    service->Answer(0, 700_coins);
    Run(0.15);
    EXPECT_EQ(Shown(machine->hud.labelJackpot), "JACKPOT: 700");

    const Coins before = machine->Money();
    machine->StartRoutine(machine->Jackpot().SendJackpot(Coins(), true));
    // Five seconds without an answer: the claim keeps waiting, and the count of two shows that it
    // is not sent a second time.
    Run(5);
    ASSERT_EQ(service->sent.size(), 2u);
    EXPECT_TRUE(service->sent[1].claim);
    EXPECT_EQ(machine->Money(), before);  // nothing is paid before the answer
    service->Answer(1, 300_coins);
    Run(0.15);
    EXPECT_EQ(machine->Money(), before + 300_coins);
    // Leaves time for a second payment to show up, if there were one.
    Run(5);
    EXPECT_EQ(machine->Money(), before + 300_coins);
    EXPECT_EQ(Shown(machine->hud.labelJackpot), "JACKPOT: 0");
}

TEST_F(JackpotServiceTest, AFailedClaimPaysNothing) {
    Start();
    Run(0.05);
    // Settles the opening request, so that index 1 below is the claim.
    service->Answer(0, 0_coins);
    // A value other than zero shows whether the failed claim overwrites or adds to the last win.
    machine->lastWin = 5_coins;
    const Coins before = machine->Money();
    machine->StartRoutine(machine->Jackpot().SendJackpot(Coins(), true));
    Run(0.05);
    service->Answer(1, 0_coins);  // a failed exchange reads 0
    Run(0.15);
    EXPECT_EQ(machine->Money(), before);
    EXPECT_EQ(machine->lastWin, 5_coins);
    EXPECT_EQ(Shown(machine->hud.labelJackpot), "JACKPOT: 0");
}

}  // namespace
}  // namespace nl::test
