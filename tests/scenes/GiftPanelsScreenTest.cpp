// The gifts as a player sees them in the lobby and the game: each panel open on the screen,
// what it shows, and the balance it pays into, once.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "bonus/CoinWheel.h"
#include "bonus/GoldenEggs.h"
#include "bonus/WheelController.h"
#include "engine/SpinRecord.h"
#include "model/Catalogue.h"
#include "model/OutcomeJournal.h"
#include "platform/assets/Resources.h"
#include "platform/base/Format.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "progress/DailyReward.h"
#include "progress/Experience.h"
#include "progress/MenuManager.h"
#include "progress/TimedGifts.h"
#include "scenes/LobbyGifts.h"
#include "scenes/MenuScene.h"
#include "scenes/StorePrompt.h"
#include "store/VideoCoins.h"

namespace nl {
namespace {

// The clock the tests pin the device to, so countdowns and day checks come out the same on every
// run.
constexpr double kNow = 1'710'417'600;  // 2024-03-14 12:00 UTC

class GiftPanelsScreenTest : public test::GameContentFixture {
protected:
    void TearDown() override {
        GameContentFixture::TearDown();
        Device::SetClockOverride(std::nullopt);
        Resources::SetFolder("");
    }

    void OpenLobby() {
        Device::SetClockOverride(kNow);
        OpenGame();
        RegisterMenuScene(*engine);
        Input::Instance().KeyDown(Input::Key::Escape);
        Input::Instance().KeyUp(Input::Key::Escape);
        ASSERT_TRUE(RunUntil([this] {
            return engine->ActiveScene()->Name() == "Menu" && MenuManager::Instance &&
                   SceneComponent<DailyReward>();
        }));
        RunSeconds(0.6);
    }
    // Collects the first day's reward, so the lobby is free.
    void CollectDaily() {
        ASSERT_TRUE(Input::Instance().Click("DailyReward/Collect"));
        RunSeconds(0.5);
    }
    std::string Balance() const { return MenuManager::Instance->moneyLabel->PlainText(); }
    std::string TextOf(const std::string& path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }
    static bool Golden(test::Rgb c) { return c.r > 200 && c.g > 150 && c.b < 120; }
};

TEST_F(GiftPanelsScreenTest, TheFirstLobbyOffersDayOneAndCollectingRaisesTheBalanceOnce) {
    OpenLobby();
    const Picture shot = Shot("gifts_daily");
    SceneObject* panel = engine->ActiveScene()->Find("Canvas/DailyReward");
    ASSERT_TRUE(panel && panel->ActiveInHierarchy());
    EXPECT_EQ(TextOf("Canvas/DailyReward/Day1/Label"), "DAY 1");
    EXPECT_EQ(TextOf("Canvas/DailyReward/Day5/Label"), "DAY 5+");
    EXPECT_EQ(TextOf("Canvas/DailyReward/Day1/Name"), "100,000");
    EXPECT_TRUE(engine->ActiveScene()->Find("Canvas/DailyReward/Day1")->GetComponent<Toggle>()->isOn);
    // The marked first cell is drawn in gold around it, the collect button can be reached.
    EXPECT_TRUE(test::AnyPixel(shot, BoxOf("Canvas/DailyReward/Day1/Today"), Golden));
    EXPECT_TRUE(Input::Instance().Reachable(*engine->ActiveScene()->Find("Canvas/DailyReward/Collect")));
    EXPECT_EQ(Balance(), "10,000,000");

    ASSERT_TRUE(Input::Instance().Click("DailyReward/Collect"));
    EXPECT_FALSE(Input::Instance().Click("DailyReward/Collect"));  // a second tap is not taken
    SceneComponent<DailyReward>()->Collect();                      // and the call behind it
    RunSeconds(0.5);
    EXPECT_EQ(Balance(), "10,100,000");
    EXPECT_FALSE(panel->ActiveInHierarchy());
    EXPECT_EQ(TextOf("Canvas/Gifts/CoinsTime"), "GET NOW");
    EXPECT_EQ(TextOf("Canvas/Gifts/ScratchTime"), "SCRATCH CARD");
    Shot("gifts_lobby");
}

TEST_F(GiftPanelsScreenTest, TheFreeCoinsAndTheScratchCardPayOnceAndCountDown) {
    OpenLobby();
    CollectDaily();
    ASSERT_TRUE(Input::Instance().Click("FreeCoins"));
    EXPECT_FALSE(Input::Instance().Click("FreeCoins"));
    EXPECT_EQ(Balance(), "10,350,000");
    RunSeconds(2.05);
    EXPECT_EQ(TextOf("Canvas/Gifts/CoinsTime"), "02:59:58");

    ASSERT_TRUE(Input::Instance().Click("Scratch"));
    RunSeconds(0.4);
    const Picture covered = Shot("gifts_scratch_covered");
    const test::PixelBox prize = BoxOf("Canvas/ScratchCard/Prize");
    auto prizeInk = [](test::Rgb c) { return test::Near(c, {0x6B, 0x2A, 0x00}, 30); };
    EXPECT_FALSE(test::AnyPixel(covered, prize, prizeInk));  // the surface hides the prize
    const int amount = TimedGifts::StoredPrize();
    EXPECT_TRUE(amount >= 100000 && amount <= 499000 && amount % 1000 == 0) << amount;
    EXPECT_EQ(TextOf("Canvas/ScratchCard/Prize"), Format::Grouped(amount));
    EXPECT_FALSE(Input::Instance().Click("CollectScratch"));  // not before the reveal
    ASSERT_TRUE(Input::Instance().Click("Reveal"));
    const Picture revealed = Shot("gifts_scratch_revealed");
    EXPECT_TRUE(test::AnyPixel(revealed, prize, prizeInk));
    ASSERT_TRUE(Input::Instance().Click("CollectScratch"));
    EXPECT_FALSE(Input::Instance().Click("CollectScratch"));
    RunSeconds(1.05);
    EXPECT_EQ(Balance(), Format::Grouped(10'350'000 + amount));
    EXPECT_EQ(TextOf("Canvas/Gifts/ScratchTime"), "04:59:59");
    EXPECT_FALSE(Input::Instance().Click("Scratch"));
    Shot("gifts_timers");
}

// The scratch card scratched with the pointer: a stroke across clears its path and shows the
// prize there, the rest still covered and COLLECT not yet offered; scratched on over most of it,
// the rest goes at once and COLLECT pays the prize once.
TEST_F(GiftPanelsScreenTest, TheScratchCardScratchesUnderADragAndPaysOnce) {
    OpenLobby();
    CollectDaily();
    ASSERT_TRUE(Input::Instance().Click("Scratch"));
    RunSeconds(0.4);
    const int amount = TimedGifts::StoredPrize();
    const Coins before = MenuManager::Instance->Money();
    SceneObject* surface = engine->ActiveScene()->Find("Canvas/ScratchCard/Surface");
    const test::PixelBox box = BoxOf("Canvas/ScratchCard/Surface");
    const auto stroke = [this](Vector2 from, Vector2 to) {
        Input::Instance().PointerDown(from);
        engine->Frame();
        for (int i = 1; i <= 6; ++i) {
            const float t = static_cast<float>(i) / 6;
            Input::Instance().PointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
            engine->Frame();
        }
        Input::Instance().PointerUp(to);
        engine->Frame();
    };
    const float left = static_cast<float>(box.x) + 4;
    const float right = static_cast<float>(box.x + box.w) - 4;
    const float middle = static_cast<float>(box.y) + static_cast<float>(box.h) * 0.5f;
    stroke({left, middle}, {right, middle});
    const Picture once = Shot("gifts_scratch_one_stroke");
    const auto prizeInk = [](test::Rgb c) { return test::Near(c, {0x6B, 0x2A, 0x00}, 30); };
    const auto surfaceGrey = [](test::Rgb c) { return c.r > 110 && std::abs(c.r - c.b) < 30 && c.g > 110; };
    // The prize shows along the stroke; above it the covering stands.
    EXPECT_TRUE(test::AnyPixel(once, {box.x, static_cast<int>(middle) - 6, box.w, 12}, prizeInk));
    EXPECT_TRUE(test::AnyPixel(once, {box.x + 10, box.y + 4, box.w - 20, 8}, surfaceGrey));
    EXPECT_TRUE(surface->ActiveSelf());
    EXPECT_FALSE(Input::Instance().Click("CollectScratch"));

    // Back and forth over the whole card.
    for (int row = 0; row <= 6; ++row) {
        const float y = static_cast<float>(box.y) + static_cast<float>(box.h) * static_cast<float>(row) / 6;
        stroke(row % 2 == 0 ? Vector2{left, y} : Vector2{right, y},
               row % 2 == 0 ? Vector2{right, y} : Vector2{left, y});
        if (!surface->ActiveSelf()) {
            break;
        }
    }
    EXPECT_FALSE(surface->ActiveSelf());
    const Picture revealed = Shot("gifts_scratch_scratched");
    EXPECT_TRUE(test::AnyPixel(revealed, BoxOf("Canvas/ScratchCard/Prize"), prizeInk));
    ASSERT_TRUE(Input::Instance().Click("CollectScratch"));
    EXPECT_FALSE(Input::Instance().Click("CollectScratch"));
    RunSeconds(1.05);
    EXPECT_EQ(MenuManager::Instance->Money(), before + Coins::Whole(amount));
}

// A watched video drawn and not yet paid when the lobby was left (or the program stopped) is paid
// by the next lobby on its first frame, once, though its store panel is closed.
TEST_F(GiftPanelsScreenTest, AVideoLeftUnpaidIsPaidOnceByTheNextLobby) {
    OpenLobby();
    CollectDaily();
    const Coins before = MenuManager::Instance->Money();
    OutcomeJournal(VideoCoins::kKind)
        .Draw({{"coins", Catalogue::kVideoCoins}}, Coins::Whole(Catalogue::kVideoCoins));
    ASSERT_TRUE(engine->LoadSceneNow("Menu"));
    RunSeconds(0.2);
    EXPECT_EQ(MenuManager::Instance->Money(), before + Coins::Whole(Catalogue::kVideoCoins));
    EXPECT_TRUE(OutcomeJournal(VideoCoins::kKind).Pending().empty());
    ASSERT_TRUE(engine->LoadSceneNow("Menu"));
    RunSeconds(0.2);
    EXPECT_EQ(MenuManager::Instance->Money(), before + Coins::Whole(Catalogue::kVideoCoins));
}

// TOP PLAYERS: the game server's board, each player with a name and the built-in picture the
// player chose (the first picture too), drawn from the resources' avatars.
TEST_F(GiftPanelsScreenTest, TopPlayersShowNamesAndTheirChosenPictures) {
    Resources::SetFolder(NINELINES_TEST_BINARY_DIR "/resources");
    Prefs::SetString("playerAvatar", "0");
    Prefs::SetString("playerName", "ADA");
    OpenLobby();
    CollectDaily();
    TimedGifts* gifts = SceneComponent<TimedGifts>();
    ASSERT_GE(gifts->avatars.size(), 8u);
    ASSERT_TRUE(RunUntil([gifts] { return gifts->names[0]->Obj().ActiveSelf(); }));
    EXPECT_EQ(TextOf("Canvas/TopPlayers/Player1/Name"), "ADA");
    EXPECT_EQ(gifts->sprites[0]->sprite, gifts->avatars[0]);
    EXPECT_FALSE(gifts->names[1]->Obj().ActiveSelf());  // one player on this board
    Shot("lobby_top_players");
}

// The store's gifts row offers the 3-hour coins while they are ready. Taken there, they are
// the lobby's own free coins taken once: neither the row nor the side button pays again until
// the wait is over.
TEST_F(GiftPanelsScreenTest, TheStoreOffersTheTimedCoinsWhileReadyAndTheyPayOnceWhereverTaken) {
    OpenLobby();
    CollectDaily();
    SceneObject* gift = engine->ActiveScene()->Find("Canvas/StorePanel/TimedCoinGift");
    ASSERT_NE(gift, nullptr);
    ASSERT_TRUE(Input::Instance().Click("StoreBar/Store"));
    RunSeconds(0.4);
    ASSERT_TRUE(gift->ActiveInHierarchy());
    const Picture offered = Shot("store_timed_coins");
    EXPECT_TRUE(test::AnyPixel(offered, BoxOf("Canvas/StorePanel/TimedCoinGift"),
                               [](test::Rgb c) { return c.g > 150 && c.r < 120; }));
    EXPECT_TRUE(Input::Instance().Reachable(*gift));
    EXPECT_TRUE(engine->ActiveScene()->Find("Canvas/StorePanel/FreeCoinGift")->ActiveInHierarchy());

    ASSERT_TRUE(Input::Instance().Click("TimedCoinGift"));
    EXPECT_FALSE(Input::Instance().Click("TimedCoinGift"));
    EXPECT_FALSE(Input::Instance().Click("FreeCoins"));
    RunSeconds(0.1);
    EXPECT_EQ(Balance(), "10,350,000");
    EXPECT_FALSE(gift->ActiveInHierarchy());
    EXPECT_EQ(TextOf("Canvas/Gifts/CoinsTime"), "03:00:00");
    Shot("store_timed_coins_taken");

    // Three hours on, both offer them again; taken at the side, the row has none to offer.
    Device::SetClockOverride(kNow + TimedGifts::kCoinsPeriod + 1);
    engine->NotifyFocus(true);
    RunSeconds(1.1);
    EXPECT_TRUE(gift->ActiveInHierarchy());
    ASSERT_TRUE(Input::Instance().Click("FreeCoins"));
    RunSeconds(0.1);
    EXPECT_EQ(Balance(), "10,600,000");
    EXPECT_FALSE(gift->ActiveInHierarchy());
}

TEST_F(GiftPanelsScreenTest, TheGoldenEggsShowTheEggAndThePrizeAndPayIt) {
    OpenLobby();
    CollectDaily();
    GoldenEggs::AddEggs(2);
    ASSERT_TRUE(Input::Instance().Click("StartEgg"));
    RunSeconds(0.4);
    const Picture egg = Shot("gifts_eggs");
    EXPECT_TRUE(test::AnyPixel(egg, BoxOf("Canvas/GoldEgg/EggPanel/Egg"), Golden));
    EXPECT_EQ(TextOf("Canvas/GoldEgg/EggPanel/EggsLeft/Count"), "1");
    const Coins before = MenuManager::Instance->Money();
    for (int taps = 0; taps < 3 && GoldenEggs::Instance->Prize() == 0; ++taps) {
        ASSERT_TRUE(Input::Instance().Click("Egg"));
        RunSeconds(1.3);
    }
    ASSERT_GT(GoldenEggs::Instance->Prize(), 0);
    Shot("gifts_egg_broken");
    // The prize reads on the broken shell, though the egg takes no more taps.
    EXPECT_GE(TextContrast("Canvas/GoldEgg/EggPanel/Egg/Prize", "gifts_egg_prize"), 4.5);
    RunSeconds(2.1);
    EXPECT_EQ(MenuManager::Instance->Money(), before + Coins::Whole(GoldenEggs::Instance->Prize()));
}

TEST_F(GiftPanelsScreenTest, TheRewardWheelTurnsOntoItsRewardAndPaysTheLobbyOnce) {
    OpenLobby();
    CollectDaily();
    SceneComponent<WheelController>()->OpenWheel(1);
    RunSeconds(0.4);
    const Picture open = Shot("gifts_wheel");
    EXPECT_TRUE(test::AnyPixel(open, BoxOf("Canvas/RewardWheel/Disc"), Golden));
    EXPECT_EQ(TextOf("Canvas/RewardWheel/Disc/Reward/Text"), "50K");
    const Coins before = MenuManager::Instance->Money();
    ASSERT_TRUE(Input::Instance().Click("SpinWheel"));
    EXPECT_FALSE(Input::Instance().Click("SpinWheel"));
    const size_t drawn = static_cast<size_t>(*SceneComponent<WheelController>()->Drawn());
    RunSeconds(1.0);
    Shot("gifts_wheel_spinning");
    EXPECT_NE(engine->ActiveScene()->Find("Canvas/RewardWheel/Disc")->localEulerAngles.z, 0.0f);
    RunSeconds(7);
    EXPECT_EQ(MenuManager::Instance->Money(),
              before + Coins::Whole(SceneComponent<WheelController>()->wheelRewards[drawn].Reward));
    EXPECT_FALSE(engine->ActiveScene()->Find("Canvas/RewardWheel")->ActiveInHierarchy());
}

TEST_F(GiftPanelsScreenTest, TheCoinWheelSpendsItsOwnCoinsAndShowsTheCounter) {
    OpenLobby();
    CollectDaily();
    ASSERT_TRUE(Input::Instance().Click("OpenCoinWheel"));
    RunSeconds(0.4);
    const Picture open = Shot("gifts_coin_wheel");
    EXPECT_EQ(TextOf("Canvas/CoinWheel/Coins"), "3,000");
    EXPECT_TRUE(test::AnyPixel(open, BoxOf("Canvas/CoinWheel/Coins"), Golden));
    const std::string balance = Balance();
    ASSERT_TRUE(Input::Instance().Click("SpinCoins"));
    EXPECT_EQ(TextOf("Canvas/CoinWheel/Coins"), "2,700");
    RunSeconds(2.5);
    Shot("gifts_coin_wheel_spinning");
    RunSeconds(5);
    EXPECT_EQ(SceneComponent<CoinWheel>()->Coins(), Prefs::GetInt(CoinWheel::COINS_COUNT, -1));
    EXPECT_GE(SceneComponent<CoinWheel>()->Coins(), 2700 + 50);
    EXPECT_EQ(Balance(), balance);  // apart from the player's balance
}

// A coin-wheel spin left unpaid by the last run resumes at the lobby's start in the open panel,
// and pays once.
TEST_F(GiftPanelsScreenTest, ACoinWheelSpinKeptFromTheLastRunTurnsAndPaysInTheOpenPanel) {
    Device::SetClockOverride(kNow);
    Prefs::SetInt(DailyReward::kDayKey, 1);
    Prefs::SetInt(DailyReward::kLastDateKey, static_cast<int>(DailyReward::DayNumber(kNow)));
    Prefs::SetInt(CoinWheel::COINS_COUNT, 3000);
    Prefs::SetString(CoinWheel::kSpinKey, "3 2700");  // segment 3 drawn, its cost paid
    OpenGame();
    RegisterMenuScene(*engine);
    Input::Instance().KeyDown(Input::Key::Escape);
    Input::Instance().KeyUp(Input::Key::Escape);
    ASSERT_TRUE(
        RunUntil([this] { return engine->ActiveScene()->Name() == "Menu" && SceneComponent<CoinWheel>(); }));
    RunSeconds(1.0);
    SceneObject* panel = engine->ActiveScene()->Find("Canvas/CoinWheel");
    ASSERT_TRUE(panel->ActiveInHierarchy());
    EXPECT_TRUE(SceneComponent<CoinWheel>()->Spinning());
    const Picture shot = Shot("gifts_coin_wheel_resumed");
    EXPECT_EQ(TextOf("Canvas/CoinWheel/Coins"), "2,700");
    EXPECT_TRUE(test::AnyPixel(shot, BoxOf("Canvas/CoinWheel/Coins"), Golden));
    EXPECT_TRUE(Input::Instance().Reachable(*engine->ActiveScene()->Find("Canvas/CoinWheel/SpinCoins")));
    RunSeconds(6);
    const int prize = GiftConfig().coinWheel[3];
    EXPECT_EQ(SceneComponent<CoinWheel>()->Coins(), 2700 + prize);
    EXPECT_EQ(Prefs::GetInt(CoinWheel::COINS_COUNT, -1), 2700 + prize);
    EXPECT_EQ(Prefs::GetString(CoinWheel::kSpinKey, ""), "");
    EXPECT_TRUE(panel->ActiveInHierarchy());  // the player closes it
}

TEST_F(GiftPanelsScreenTest, TheFifthLevelOpensTheWheelInTheGameAfterTheSpinAndPaysTheMachine) {
    Device::SetClockOverride(kNow);
    OpenGame();
    Experience* level = Experience::Instance;
    level->vLevel = 4;
    level->vExpLeft = level->ExperiencePoints(4);
    level->vCurrExp = level->vExpLeft - 1;
    ASSERT_TRUE(Input::Instance().Click("Spin"));
    ASSERT_TRUE(RunUntil([] { return SlotMachine::Instance->IsSpinning(); }));
    EXPECT_EQ(SceneComponent<WheelController>()->SpinsGranted(), 1);
    SceneObject* panel = engine->ActiveScene()->Find("Canvas/RewardWheel");
    EXPECT_FALSE(panel->ActiveInHierarchy());  // not over a rolling spin
    // The level-up panel comes first; the wheel follows once its reward is collected.
    SceneObject* levelUp = engine->ActiveScene()->Find("Canvas/LevelUp");
    ASSERT_TRUE(RunUntil([levelUp] { return levelUp->ActiveInHierarchy(); }));
    EXPECT_FALSE(panel->ActiveInHierarchy());
    RunSeconds(0.5);
    // More spins settled while the popup waits: its COLLECT still opens the wheel once, with
    // no listener added per spin.
    Button* collect = Experience::Instance->collect.Get();
    ASSERT_TRUE(RunUntil([] { return !SlotMachine::Instance->IsSpinning(); }));
    SlotMachine::Instance->onEvaluated(SpinRecord{});
    const size_t listeners = collect->ListenerCount();
    for (int spin = 0; spin < 3; ++spin) {
        SlotMachine::Instance->onEvaluated(SpinRecord{});
    }
    EXPECT_EQ(collect->ListenerCount(), listeners);
    int opened = 0;
    WheelController* wheel = SceneComponent<WheelController>();
    wheel->onOpened = [previous = wheel->onOpened, &opened] {
        ++opened;
        previous();
    };
    ASSERT_TRUE(Input::Instance().Click("Collect"));
    ASSERT_TRUE(RunUntil([panel] { return panel->ActiveInHierarchy(); }));
    RunSeconds(0.4);
    EXPECT_EQ(opened, 1);
    Shot("game_level_wheel");
    EXPECT_FALSE(SlotMachine::Instance->hud.butSpin->Accepts() && Input::Instance().Click("Spin"));
    const Coins before = SlotMachine::Instance->Money();
    ASSERT_TRUE(Input::Instance().Click("SpinWheel"));
    const size_t drawn = static_cast<size_t>(*SceneComponent<WheelController>()->Drawn());
    const int reward = SceneComponent<WheelController>()->wheelRewards[drawn].Reward;
    RunSeconds(5.5);
    EXPECT_EQ(SlotMachine::Instance->Money(), before + Coins::Whole(reward));
    RunSeconds(4.5);  // the WIN label counts up to the reward
    EXPECT_EQ(SlotMachine::Instance->hud.winLabel->PlainText(), Format::Grouped(reward));
    EXPECT_FALSE(panel->ActiveInHierarchy());
    EXPECT_TRUE(SlotMachine::Instance->isInput);
}

}  // namespace
}  // namespace nl
