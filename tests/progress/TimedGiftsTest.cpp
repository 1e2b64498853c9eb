// The free coins and the scratch card against the real store and a set device clock: their
// countdowns, the clock moved either way, a daylight-saving change, and each gift paid once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "CoinsForTests.h"
#include "content/BundleFixture.h"
#include "platform/base/Format.h"
#include "platform/base/Picture.h"
#include "platform/base/Random.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/net/WebClient.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/MenuManager.h"
#include "progress/TimedGifts.h"

namespace nl {
namespace {

constexpr double kStart = 1'710'417'600;  // 2024-03-14 12:00 UTC

class TimedGiftsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3"));
        Random::SetSource(&random);
    }
    void TearDown() override {
        engine.reset();
        Prefs::Close();
        Device::SetClockOverride(std::nullopt);
        Random::SetSource(nullptr);
    }

    void OpenLobby(double now) {
        Device::SetClockOverride(now);
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->RegisterScene("Menu", [this](Scene& s) {
            menu = s.CreateObject("MenuManager")->AddComponent<MenuManager>();
            gifts = s.CreateObject("TimedGifts")->AddComponent<TimedGifts>();
            auto label = [&s](const char* name) { return s.CreateObject(name)->AddComponent<Text>(); };
            gifts->timeCoins = label("TimeCoins");
            gifts->timeScrath = label("TimeScratch");
            gifts->scratchReward = label("Prize");
            auto button = [&s](const char* name) { return s.CreateObject(name)->AddComponent<Button>(); };
            gifts->butCoins = button("Coins");
            gifts->butScrath = button("Scratch");
            gifts->butCollect = button("Collect");
            gifts->butQuickScratch = button("Quick");
            gifts->cardScratch = s.CreateObject("Surface");
            SceneObject* panel = s.CreateObject("ScratchPanel");
            gifts->animScratch = panel->AddComponent<Animator>();
            for (int i = 0; i < 5; ++i) {
                gifts->sprites.push_back(s.CreateObject("Avatar")->AddComponent<Image>());
            }
            if (board) {
                gifts->boardRequest = [this] { return WebRequest::Get("file://" + (dir / "board.json")); };
                gifts->readBoard = [this](const WebRequest&) { return *board; };
            }
        });
        ASSERT_TRUE(engine->LoadSceneNow("Menu"));
        engine->Step(2);
    }
    void Restart() {
        engine.reset();
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir / "prefs.sqlite3"));
    }
    std::string Coins() const { return gifts->timeCoins->text; }
    std::string ScratchText() const { return gifts->timeScrath->text; }

    test::TempDir dir;
    ScriptedRandom random;
    std::unique_ptr<Engine> engine;
    MenuManager* menu = nullptr;
    TimedGifts* gifts = nullptr;
    std::optional<std::vector<UserRank>> board;
};

TEST_F(TimedGiftsTest, TheCoinsPayOnceThenCountDownThreeHoursAndComeBack) {
    OpenLobby(kStart);
    EXPECT_EQ(Coins(), "GET NOW");
    EXPECT_EQ(ScratchText(), "SCRATCH CARD");
    EXPECT_TRUE(gifts->butCoins->Obj().ActiveSelf());
    const nl::Coins before = menu->Money();
    gifts->GetCoinReward();
    gifts->GetCoinReward();  // a second tap before the next tick
    EXPECT_EQ(menu->Money(), before + 250000_coins);
    EXPECT_FALSE(gifts->butCoins->Obj().ActiveSelf());  // hidden by the first tap
    EXPECT_EQ(Coins(), "03:00:00");
    engine->RunFor(1.05);
    EXPECT_EQ(Coins(), "02:59:59");

    // Leaving and coming back 10,000 s later: a little under 800 s left.
    Restart();
    OpenLobby(kStart + 10000);
    EXPECT_EQ(Coins(), "00:13:19");
    gifts->GetCoinReward();
    EXPECT_EQ(menu->Money(), before + 250000_coins);
    // The third hour over: ready again, and paid again once.
    Device::SetClockOverride(kStart + 10800);
    engine->NotifyFocus(true);
    engine->Step(2);
    EXPECT_EQ(Coins(), "GET NOW");
    EXPECT_TRUE(gifts->butCoins->Obj().ActiveSelf());
    gifts->GetCoinReward();
    EXPECT_EQ(menu->Money(), before + 500000_coins);
}

TEST_F(TimedGiftsTest, TheClockMovedEitherWayNeverShowsMoreThanThePeriodNorPaysTwice) {
    OpenLobby(kStart);
    gifts->GetCoinReward();
    const nl::Coins paid = menu->Money();
    // Back a day: the wait is the period, not a day more (less the first tick's second).
    Restart();
    OpenLobby(kStart - 86400);
    EXPECT_EQ(Coins(), "02:59:59");
    EXPECT_FALSE(gifts->butCoins->Obj().ActiveSelf());
    gifts->GetCoinReward();
    EXPECT_EQ(menu->Money(), paid);
    // Back a decade: still the period.
    Restart();
    OpenLobby(kStart - 86400.0 * 3650);
    EXPECT_EQ(Coins(), "02:59:59");
    // Forward to today again: the wait runs from when the clock went back, once.
    Restart();
    OpenLobby(kStart);
    EXPECT_EQ(Coins(), "GET NOW");
    gifts->GetCoinReward();
    EXPECT_EQ(menu->Money(), paid + 250000_coins);
    // Forward a year: ready, and never a negative wait.
    Restart();
    OpenLobby(kStart + 86400.0 * 365);
    EXPECT_EQ(Coins(), "GET NOW");
    EXPECT_EQ(gifts->CoinsWait(), 0);
}

TEST_F(TimedGiftsTest, AWaitAcrossADaylightSavingChangeIsMeasuredInUtc) {
    const char* zone = std::getenv("TZ");
    const std::string saved = zone ? zone : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // 2024-03-10 06:30 UTC is 01:30 EST; an hour later the local clock reads 03:30 EDT.
    const double before = 1'710'052'200;
    OpenLobby(before);
    gifts->GetCoinReward();
    Restart();
    OpenLobby(before + 3600);
    EXPECT_EQ(Coins(), "01:59:59");
    if (zone) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    // The stored text keeps its form: a negative 64-bit number with the local flag.
    EXPECT_EQ(Prefs::GetString(TimedGifts::kCoinsKey, "").front(), '-');
}

TEST_F(TimedGiftsTest, TheScratchPrizeIsDrawnOnceKeptAcrossVisitsAndPaidOnce) {
    random.PushInts({499});  // the largest prize there is
    OpenLobby(kStart);
    EXPECT_EQ(TimedGifts::StoredPrize(), 499000);  // drawn as the card became available
    gifts->GetScrathReward();
    EXPECT_EQ(gifts->scratchReward->text, "499,000");
    EXPECT_TRUE(gifts->cardScratch->ActiveSelf());
    EXPECT_FALSE(gifts->butCollect->Obj().ActiveSelf());

    // Leaving with the card open and coming back: the same prize.
    Restart();
    random.PushInts({100});
    OpenLobby(kStart + 60);
    gifts->GetScrathReward();
    EXPECT_EQ(gifts->scratchReward->text, "499,000");
    gifts->QuickScratch();
    EXPECT_FALSE(gifts->cardScratch->ActiveSelf());
    ASSERT_TRUE(gifts->butCollect->Obj().ActiveSelf());
    const nl::Coins before = menu->Money();
    gifts->butCollect->Click();
    gifts->butCollect->Click();
    gifts->CollectScratch();
    EXPECT_EQ(menu->Money(), before + 499000_coins);
    EXPECT_EQ(gifts->animScratch->LastTrigger(), "Close");
    EXPECT_EQ(ScratchText(), "05:00:00");
    EXPECT_FALSE(gifts->butScrath->interactable);
    gifts->GetScrathReward();
    EXPECT_EQ(menu->Money(), before + 499000_coins);

    // Five hours on, a new card with a new prize: the smallest.
    Restart();
    OpenLobby(kStart + 60 + 18000);
    EXPECT_EQ(ScratchText(), "SCRATCH CARD");
    EXPECT_TRUE(gifts->butScrath->interactable);
    EXPECT_EQ(TimedGifts::StoredPrize(), 100000);
}

// A card an older version drew (its prize in thousands under its own key) is the card offered.
TEST_F(TimedGiftsTest, AScratchPrizeKeptByAnOlderVersionIsOfferedAndPaidOnce) {
    Prefs::SetInt(TimedGifts::kPrizeKey, 321);
    random.PushInts({100});
    OpenLobby(kStart);
    EXPECT_EQ(TimedGifts::StoredPrize(), 321000);
    EXPECT_FALSE(Prefs::HasKey(TimedGifts::kPrizeKey));
    gifts->GetScrathReward();
    gifts->QuickScratch();
    const nl::Coins before = menu->Money();
    gifts->CollectScratch();
    gifts->CollectScratch();
    EXPECT_EQ(menu->Money(), before + 321'000_coins);
    EXPECT_EQ(TimedGifts::StoredPrize(), 0);
}

// The strip shows each row of the board with its name and its built-in picture (the first one
// too); a number beyond the pictures keeps the stand-in; places the board leaves empty stay hidden.
TEST_F(TimedGiftsTest, TheTopFiveStripShowsNamesAndBuiltInAvatarsFromTheFirst) {
    std::ofstream(dir / "board.json") << "{}";
    board = std::vector<UserRank>(3);
    (*board)[0].Avatar = "2";
    (*board)[1].Avatar = "0";
    (*board)[2].Avatar = "99";  // beyond the built-in pictures
    (*board)[0].Name = "ADA";
    (*board)[1].Name = "BO";
    (*board)[2].Name = "CY";
    OpenLobby(kStart);
    SpritePtr a = Sprite::FromPicture("a", std::make_shared<const Picture>(Picture(1, 1)));
    SpritePtr b = Sprite::FromPicture("b", std::make_shared<const Picture>(Picture(1, 1)));
    SpritePtr c = Sprite::FromPicture("c", std::make_shared<const Picture>(Picture(1, 1)));
    gifts->avatars = {a, b, c};
    for (int i = 0; i < 5; ++i) {
        gifts->names.push_back(engine->ActiveScene()->CreateObject("Name")->AddComponent<Text>());
        gifts->names.back()->Obj().SetActive(false);
        gifts->sprites[static_cast<size_t>(i)]->Obj().SetActive(false);
    }
    gifts->LoadMenuRank();
    for (int i = 0; i < 20 && !gifts->sprites[0]->sprite; ++i) {
        WebClient::Instance().PollUntilIdle(1);
        engine->Step(1);
    }
    EXPECT_EQ(gifts->sprites[0]->sprite, c);
    EXPECT_EQ(gifts->sprites[1]->sprite, a);
    EXPECT_EQ(gifts->sprites[2]->sprite, nullptr);
    const char* names[] = {"ADA", "BO", "CY"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(gifts->sprites[i]->Obj().ActiveSelf(), i < 3) << i;
        EXPECT_EQ(gifts->names[i]->Obj().ActiveSelf(), i < 3) << i;
        if (i < 3) {
            EXPECT_EQ(gifts->names[i]->text, names[i]);
        }
    }
}

}  // namespace
}  // namespace nl
