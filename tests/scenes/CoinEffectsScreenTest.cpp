// The coin effects as a player sees them: coins raining from the win into the balance when it
// rises, the jackpot's burst of coins over the whole screen, and in the lobby coins raining
// from the gift that paid into the lobby's balance.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "effects/BurstEmitter.h"
#include "effects/CoinDrop.h"
#include "effects/CoinFly.h"
#include "engine/ReelColumn.h"
#include "engine/Tile.h"
#include "platform/render/Camera.h"
#include "platform/system/Device.h"
#include "platform/ui/Animator.h"
#include "platform/ui/SpriteRenderer.h"
#include "progress/DailyReward.h"
#include "progress/MenuManager.h"
#include "scenes/MenuScene.h"

namespace nl {
namespace {

using test::PixelBox;
using test::Rgb;

class CoinEffectsScreenTest : public test::GameContentFixture {
protected:
    void TearDown() override {
        GameContentFixture::TearDown();
        Device::SetClockOverride(std::nullopt);
    }

    // The lobby of a first day, its daily reward on offer.
    void OpenLobby() {
        Device::SetClockOverride(1'710'417'600);  // 2024-03-14 12:00 UTC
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

    // The box spanned by two boxes, widened by `margin` for the scatter and the coins' size.
    static PixelBox Spanned(const PixelBox& a, const PixelBox& b, int margin) {
        const int x0 = std::min(a.x, b.x) - margin;
        const int y0 = std::min(a.y, b.y) - margin;
        return {x0, y0, std::max(a.x + a.w, b.x + b.w) + margin - x0,
                std::max(a.y + a.h, b.y + b.h) + margin - y0};
    }
    static bool Inside(Vector2 p, const PixelBox& b) {
        return p.x >= static_cast<float>(b.x) && p.x <= static_cast<float>(b.x + b.w) &&
               p.y >= static_cast<float>(b.y) && p.y <= static_cast<float>(b.y + b.h);
    }

    SlotMachine* Machine() const { return SlotMachine::Instance; }

    // The coin's gold (the drawn coin: light gold to amber, with a dark rim).
    static bool Gold(Rgb c) { return c.r > 180 && c.g > 110 && c.b < 120 && c.r > c.b + 90; }

    // The screen point of every coin drawn under `holder`, and how many of them show gold
    // there on `shot`.
    struct Seen {
        std::vector<Vector2> points;
        int gold = 0;
    };
    Seen CoinsOn(const Picture& shot, SceneObject* holder) const {
        Seen seen;
        for (const auto& child : holder->Children()) {
            const SpriteRenderer* r = child->GetComponent<SpriteRenderer>();
            if (!r || !r->IsDrawn()) {
                continue;
            }
            const Vector2 p =
                renderer->LastCamera().WorldToScreen(child->WorldPosition(), renderer->Viewport());
            if (p.x < 2 || p.y < 2 || p.x >= static_cast<float>(shot.width - 2) ||
                p.y >= static_cast<float>(shot.height - 2)) {
                continue;
            }
            seen.points.push_back(p);
            const PixelBox box{static_cast<int>(p.x) - 2, static_cast<int>(p.y) - 2, 5, 5};
            if (test::AnyPixel(shot, box, Gold)) {
                ++seen.gold;
            }
        }
        return seen;
    }
};

TEST_F(CoinEffectsScreenTest, ARisingBalanceRainsCoinsFromTheWinIntoTheBalance) {
    OpenGame();
    CoinFly* shower = Machine()->hud.fxCoin->GetComponent<CoinFly>();
    ASSERT_NE(shower, nullptr);
    EXPECT_EQ(shower->Obj().ChildCount(), 2u) << "only its two points before any rise";

    Machine()->PlusMoney(5000_coins);
    RunSeconds(1.0);
    const Picture shot = Shot("coin_shower");
    EXPECT_EQ(renderer->Stats().spriteBatches, 0) << "the spinning coins are plain copies of their frames";

    const PixelBox win = BoxOf("Canvas/MainGame/Win");
    const PixelBox money = BoxOf("Canvas/MainGame/Money");
    // The coins' way: the box spanned by the win label and the balance, with some room for
    // the scatter around the start and the coins' size.
    const int margin = 40;
    const int x0 = std::min(win.x, money.x) - margin;
    const int x1 = std::max(win.x + win.w, money.x + money.w) + margin;
    const int y0 = std::min(win.y, money.y) - margin;
    const int y1 = std::max(win.y + win.h, money.y + money.h) + margin;

    std::vector<SceneObject*> coins;
    const Seen seen = CoinsOn(shot, shower->GetObject());
    ASSERT_GE(seen.points.size(), 10u) << "a coin every 0.05 s, each flying 0.5 to 1.5 s";
    for (const Vector2& p : seen.points) {
        EXPECT_TRUE(p.x >= static_cast<float>(x0) && p.x <= static_cast<float>(x1) &&
                    p.y >= static_cast<float>(y0) && p.y <= static_cast<float>(y1))
            << "a coin off its way at " << p.x << ", " << p.y;
    }
    EXPECT_GE(seen.gold * 10, static_cast<int>(seen.points.size()) * 8) << "coins are drawn where they are";
    // Some have nearly reached the balance, some are still near the win.
    const auto near = [](Vector2 p, const PixelBox& b, float reach) {
        return p.x > static_cast<float>(b.x) - reach && p.x < static_cast<float>(b.x + b.w) + reach &&
               p.y > static_cast<float>(b.y) - reach && p.y < static_cast<float>(b.y + b.h) + reach;
    };
    int byWin = 0;
    int byMoney = 0;
    for (const Vector2& p : seen.points) {
        byWin += near(p, win, 60) ? 1 : 0;
        byMoney += near(p, money, 60) ? 1 : 0;
    }
    EXPECT_GT(byWin, 0);
    EXPECT_GT(byMoney, 0);

    // Every coin is gone once the shower is over; the balance has counted up meanwhile.
    RunSeconds(4);
    EXPECT_EQ(shower->Obj().ChildCount(), 2u);
    EXPECT_EQ(Machine()->Purse().Shown(), Machine()->Money().ToDouble());
}

TEST_F(CoinEffectsScreenTest, AJackpotBurstsCoinsOverTheScreenForSixteenSeconds) {
    OpenGame();
    RunUntil([this] { return Machine()->isInput && !Machine()->IsSpinning(); });
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            Machine()->columns[static_cast<size_t>(c)]->items[static_cast<size_t>(2 + r)]->SetTileType(
                Machine()->wildIndex);
        }
    }
    const Picture before = Shot("jackpot_before");
    Machine()->FindMatch(0, 2);
    BurstEmitter* burst = Machine()->hud.effectWin[0]->GetComponent<BurstEmitter>();
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(BurstEmitter::Find("JackpotBurst"), burst);
    EXPECT_TRUE(burst->IsRunning());
    EXPECT_EQ(burst->Count, 400);
    EXPECT_EQ(burst->Duration, 16);

    RunSeconds(2.5);
    const Picture shot = Shot("jackpot_burst");
    EXPECT_EQ(renderer->Stats().spriteBatches, 0) << "the spinning coins are plain copies of their frames";
    const Seen seen = CoinsOn(shot, burst->GetObject());
    ASSERT_GE(seen.points.size(), 30u) << "25 coins a second, each flying about three seconds";
    EXPECT_GE(seen.gold * 10, static_cast<int>(seen.points.size()) * 8) << "coins are drawn where they are";
    // Spread over the screen: over the reels and in both halves.
    const PixelBox reels = BoxOf("Canvas/ReelBack");
    int overReels = 0;
    int left = 0;
    int right = 0;
    int upper = 0;
    for (const Vector2& p : seen.points) {
        overReels += p.x >= static_cast<float>(reels.x) && p.x < static_cast<float>(reels.x + reels.w) &&
                             p.y >= static_cast<float>(reels.y) && p.y < static_cast<float>(reels.y + reels.h)
                         ? 1
                         : 0;
        (p.x < static_cast<float>(shot.width) / 2 ? left : right) += 1;
        upper += p.y < static_cast<float>(shot.height) / 2 ? 1 : 0;
    }
    EXPECT_GT(overReels, 10);
    EXPECT_GT(left, 5);
    EXPECT_GT(right, 5);
    EXPECT_GT(upper, 5);
    // Gold where the screen had none before.
    int newGold = 0;
    for (const Vector2& p : seen.points) {
        if (!Gold(test::At(before, static_cast<int>(p.x), static_cast<int>(p.y))) &&
            Gold(test::At(shot, static_cast<int>(p.x), static_cast<int>(p.y)))) {
            ++newGold;
        }
    }
    EXPECT_GT(newGold, 10);

    // Still bursting near the end, and all gone a few seconds after.
    RunSeconds(13);
    EXPECT_TRUE(burst->IsRunning());
    EXPECT_GT(burst->Obj().ChildCount(), 0u);
    RunSeconds(4.5);
    EXPECT_FALSE(burst->IsRunning());
    EXPECT_EQ(burst->LaunchedCount(), 400);
    EXPECT_EQ(burst->Obj().ChildCount(), 0u);
}

TEST_F(CoinEffectsScreenTest, TheBigWinPanelDropsCoinsAndLightsItsTitleWhileOpen) {
    OpenGame();
    SceneObject* panel = Machine()->hud.bigWinAnim.Get();
    CoinDrop* drop = engine->ActiveScene()->Find("CoinEffects/CoinDrop")->GetComponent<CoinDrop>();
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(drop->fxTitleObject);
    EXPECT_FALSE(drop->fxTitleObject->ActiveSelf());

    panel->GetComponent<Animator>()->SetTrigger("Open");
    RunSeconds(1.5);
    const Picture shot = Shot("bigwin_coin_drop");
    EXPECT_TRUE(drop->sr->visible);
    EXPECT_TRUE(drop->fxTitleObject->ActiveSelf());
    const Seen seen = CoinsOn(shot, drop->GetObject());
    EXPECT_GE(seen.points.size(), 5u);
    EXPECT_GE(seen.gold, static_cast<int>(seen.points.size()) - 1);
    // The coins lie on the panel.
    const PixelBox box = BoxOf("Canvas/BigWin");
    for (const Vector2& p : seen.points) {
        EXPECT_TRUE(p.x >= static_cast<float>(box.x) && p.x < static_cast<float>(box.x + box.w) &&
                    p.y >= static_cast<float>(box.y) && p.y < static_cast<float>(box.y + box.h))
            << p.x << ", " << p.y;
    }

    panel->GetComponent<Animator>()->SetTrigger("Close");
    RunSeconds(0.5);
    EXPECT_FALSE(drop->sr->visible);
    EXPECT_FALSE(drop->fxTitleObject->ActiveSelf());
}

// A gift collected in the lobby rains coins from the button that took it into the lobby's
// balance, which has risen by the gift alone.
TEST_F(CoinEffectsScreenTest, ALobbyGiftRainsCoinsFromItsButtonIntoTheLobbyBalance) {
    OpenLobby();
    SceneObject* holder = engine->ActiveScene()->Find("CoinEffects/CoinShower");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->ChildCount(), 2u) << "only its two points before any rise";
    const PixelBox collect = BoxOf("Canvas/DailyReward/Collect");
    const PixelBox money = BoxOf("Canvas/TopBar/Money");

    ASSERT_TRUE(Input::Instance().Click("DailyReward/Collect"));
    EXPECT_EQ(MenuManager::Instance->Money(), 10'100'000_coins);
    RunSeconds(1.0);
    const Picture shot = Shot("lobby_coin_shower");
    const Seen seen = CoinsOn(shot, holder);
    ASSERT_GE(seen.points.size(), 10u) << "a coin every 0.05 s, each flying 0.5 to 1.5 s";
    EXPECT_GE(seen.gold * 10, static_cast<int>(seen.points.size()) * 8) << "coins are drawn where they are";
    const PixelBox way = Spanned(collect, money, 40);
    int byMoney = 0;
    for (const Vector2& p : seen.points) {
        EXPECT_TRUE(Inside(p, way)) << "a coin off its way at " << p.x << ", " << p.y;
        byMoney += Inside(p, Spanned(money, money, 60)) ? 1 : 0;
    }
    EXPECT_GT(byMoney, 0);
    RunSeconds(4);
    EXPECT_EQ(holder->ChildCount(), 2u) << "every coin gone once the shower is over";

    // The free coins rain from their own button at the side.
    const PixelBox coins = BoxOf("Canvas/Gifts/FreeCoins");
    ASSERT_TRUE(Input::Instance().Click("FreeCoins"));
    EXPECT_EQ(MenuManager::Instance->Money(), 10'350'000_coins);
    RunSeconds(0.3);
    const Seen early = CoinsOn(Shot("lobby_coin_shower_free_coins"), holder);
    ASSERT_FALSE(early.points.empty());
    int byButton = 0;
    for (const Vector2& p : early.points) {
        EXPECT_TRUE(Inside(p, Spanned(coins, money, 40))) << p.x << ", " << p.y;
        byButton += Inside(p, Spanned(coins, coins, 40)) ? 1 : 0;
    }
    EXPECT_GT(byButton, 0);
}

}  // namespace
}  // namespace nl
