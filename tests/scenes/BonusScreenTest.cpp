// The bonus games as a player sees them in the laid-out game screen: the chests, the picks and
// the reward; the card table before and after a card; the fairy beside the reels.
#include <gtest/gtest.h>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "bonus/BonusController.h"
#include "bonus/FairyController.h"
#include "bonus/PokerController.h"
#include "platform/assets/Resources.h"
#include "platform/base/Format.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Text.h"

namespace nl {
namespace {

using test::AnyPixel;
using test::PixelBox;
using test::Rgb;

class BonusScreenTest : public test::GameContentFixture {
protected:
    void SetUp() override {
        Resources::SetFolder(NINELINES_TEST_BINARY_DIR "/resources");  // the cards and the characters
        GameContentFixture::SetUp();
        // The interface bundle the game ships, with the chests' pictures and the sounds.
        std::ifstream ui(NINELINES_TEST_BINARY_DIR "/content-out/Android/ui", std::ios::binary);
        ASSERT_TRUE(ui.good());
        test::WriteFile(
            content_.Folder() + "/Android/ui",
            std::vector<uint8_t>((std::istreambuf_iterator<char>(ui)), std::istreambuf_iterator<char>()));
        OpenGame();
    }
    void TearDown() override {
        Random::SetSource(nullptr);
        GameContentFixture::TearDown();
        Resources::SetFolder("");
    }
    std::string Shown(const char* path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }
    bool Active(const char* path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        return o && o->ActiveInHierarchy();
    }
    void Click(const std::string& name) {
        std::string why;
        ASSERT_TRUE(Input::Instance().Click(name, &why)) << name << ": " << why;
    }

    ScriptedRandom script;
};

TEST_F(BonusScreenTest, ThePickBonusShowsItsChestsThePicksAndTheReward) {
    SlotMachine* m = SlotMachine::Instance;
    const Coins before = m->Money();
    // As the machine opens it when three bonus symbols land.
    m->hud.mainGame->GetComponent<Animator>()->SetTrigger("Hide");
    m->openPickBonus();
    RunSeconds(0.5);
    const Picture open = Shot("pick_bonus_open");
    EXPECT_FALSE(Active("Canvas/MainGame"));
    EXPECT_EQ(Shown("Canvas/PickBonus/PicksLeft"), "5");
    auto chestBrown = [](Rgb c) { return c.r > 140 && c.g > 60 && c.g < 140 && c.b < 80; };
    for (const char* chest : {"Canvas/PickBonus/Chest1/Chest", "Canvas/PickBonus/Chest8/Chest"}) {
        EXPECT_TRUE(AnyPixel(open, BoxOf(chest), chestBrown)) << chest;
    }

    // Two minor symbols: they rise out of their chests.
    Random::SetSource(&script);
    script.PushFloats({0.1f, 0.1f, 0.1f});
    Click("Chest1");
    Click("Chest2");
    RunSeconds(0.7);
    const Picture picked = Shot("pick_bonus_after_picks");
    EXPECT_EQ(Shown("Canvas/PickBonus/PicksLeft"), "3");
    // The opened chests changed where their prizes rise; a closed one did not.
    auto changed = [&](const char* path) {
        const PixelBox box = BoxOf(path);
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) {
                if (!test::Near(test::At(open, x, y), test::At(picked, x, y), 40)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(changed("Canvas/PickBonus/Chest1/Prize"));
    EXPECT_TRUE(changed("Canvas/PickBonus/Chest2/Chest"));
    EXPECT_FALSE(changed("Canvas/PickBonus/Chest3/Chest"));

    // The third: the reward panel with ten times the total bet.
    Click("Chest3");
    RunSeconds(0.7);
    const Picture reward = Shot("pick_bonus_reward");
    const Coins prize = m->totalBet * 10;
    EXPECT_EQ(Shown("Canvas/PickBonus/Reward/Amount"), Format::Grouped(prize));
    auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_TRUE(AnyPixel(reward, BoxOf("Canvas/PickBonus/Reward/Amount"), white));
    EXPECT_TRUE(AnyPixel(reward, BoxOf("Canvas/PickBonus/Reward/CollectPrize"),
                         [](Rgb c) { return c.g > 120 && c.r < 120; }));
    EXPECT_EQ(m->Money(), before);
    // COLLECT is written once: without its label the button shows no letters of its own.
    SceneObject* caption = engine->ActiveScene()->Find("Canvas/PickBonus/Reward/CollectPrize/Text");
    ASSERT_NE(caption, nullptr);
    auto letter = [](Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; };
    EXPECT_TRUE(AnyPixel(reward, BoxOf("Canvas/PickBonus/Reward/CollectPrize"), letter));
    caption->SetActive(false);
    const Picture bare = Shot("pick_bonus_collect_without_label");
    caption->SetActive(true);
    EXPECT_FALSE(AnyPixel(bare, BoxOf("Canvas/PickBonus/Reward/CollectPrize"), letter));

    Click("CollectPrize");
    RunSeconds(4.5);  // the balance counts up
    Shot("pick_bonus_collected");
    EXPECT_TRUE(Active("Canvas/MainGame"));
    EXPECT_FALSE(Active("Canvas/PickBonus"));
    EXPECT_EQ(m->Money(), before + prize);
    EXPECT_EQ(Shown("Canvas/MainGame/Money"), Format::Grouped(before + prize));
}

// Five picks without three alike: the reward panel says there is no prize, over the chests, and
// the game closes once the player has seen it.
TEST_F(BonusScreenTest, APickBonusWithoutAPrizeSaysSoBeforeItCloses) {
    SlotMachine* m = SlotMachine::Instance;
    const Coins before = m->Money();
    m->hud.mainGame->GetComponent<Animator>()->SetTrigger("Hide");
    m->openPickBonus();
    RunSeconds(0.5);
    Random::SetSource(&script);
    script.PushFloats({0.1f, 0.3f, 0.9f, 0.9f, 0.9f});  // a minor, a major, three empty chests
    for (const char* chest : {"Chest1", "Chest2", "Chest3", "Chest4", "Chest5"}) {
        Click(chest);
        RunSeconds(0.3);
    }
    RunSeconds(0.5);
    Shot("pick_bonus_no_prize");
    EXPECT_TRUE(Active("Canvas/PickBonus/Reward"));
    EXPECT_EQ(Shown("Canvas/PickBonus/Reward/Title"), "NO PRIZE");
    EXPECT_EQ(Shown("Canvas/PickBonus/Reward/Amount"), "0");
    Click("CollectPrize");
    RunSeconds(1);
    EXPECT_FALSE(Active("Canvas/PickBonus"));
    EXPECT_TRUE(Active("Canvas/MainGame"));
    EXPECT_EQ(m->Money(), before);
}

TEST_F(BonusScreenTest, TheCardTableBeforeAndAfterACard) {
    SlotMachine* m = SlotMachine::Instance;
    m->ShowWin(45000_coins, 45000_coins);
    RunSeconds(0.1);
    Click("Risk");
    RunSeconds(0.5);
    const Picture before = Shot("risk_table_before");
    EXPECT_FALSE(Active("Canvas/MainGame"));
    EXPECT_TRUE(Active("Canvas/RiskBackground/CardTable"));
    auto felt = [](Rgb c) { return c.g > c.r + 20 && c.g > c.b + 10; };
    EXPECT_TRUE(AnyPixel(before, BoxOf("Canvas/RiskBackground/CardTable"), felt));
    // The deck shows the card back, not the felt.
    EXPECT_TRUE(
        AnyPixel(before, BoxOf("Canvas/RiskBackground/CardTable/Deck"), [&](Rgb c) { return !felt(c); }));
    for (const char* bet : {"Red", "Black", "Diamonds", "Hearts", "Spade", "Clubs", "RiskCollect"}) {
        EXPECT_TRUE(Active((std::string("Canvas/RiskBackground/CardTable/") + bet).c_str())) << bet;
    }
    // The win at stake shows, and nothing won on top of it yet.
    EXPECT_EQ(Shown("Canvas/RiskBackground/CardTable/Stake"), "45,000");
    EXPECT_EQ(Shown("Canvas/RiskBackground/CardTable/Pot"), "0");

    // A heart on red: the card lands in the row, the pot doubles.
    const PokerController* game =
        engine->ActiveScene()->Find("Canvas/RiskGame")->GetComponent<PokerController>();
    int heart = 0;
    while (game->pokers[static_cast<size_t>(heart)].pokerType != PokerType::Hearts) {
        ++heart;
    }
    Random::SetSource(&script);
    script.PushInt(heart);
    Click("Red");
    RunSeconds(1.2);
    Shot("risk_card_turning");
    RunSeconds(1.0);
    const Picture after = Shot("risk_table_after");
    EXPECT_EQ(game->lastWin, 90000_coins);
    EXPECT_EQ(Shown("Canvas/RiskBackground/CardTable/Stake"), "45,000");
    EXPECT_EQ(Shown("Canvas/RiskBackground/CardTable/Pot"), "90,000");
    ASSERT_EQ(game->cards.size(), 1u);
    const Vector3 at = game->cards[0]->WorldPosition();
    SceneObject* row = engine->ActiveScene()->Find("Canvas/RiskBackground/CardTable/History/Slot1");
    EXPECT_NEAR(at.x, row->WorldPosition().x, 1);
    // The card face is white where the felt was.
    const CanvasViewport v = renderer->Viewport();
    const PixelBox card = test::CanvasBox(v, at.x, at.y, 30, 40);
    EXPECT_TRUE(AnyPixel(after, card, [](Rgb c) { return c.r > 220 && c.g > 220 && c.b > 220; }));
    EXPECT_FALSE(AnyPixel(before, card, [](Rgb c) { return c.r > 220 && c.g > 220 && c.b > 220; }));

    Click("RiskCollect");
    RunSeconds(0.5);
    EXPECT_TRUE(Active("Canvas/MainGame"));
    RunSeconds(4);  // the WIN label counts up to the pot
    EXPECT_EQ(Shown("Canvas/MainGame/Win"), "90,000");
}

// The free-spin card of a new series: from its first frame the award's own picture ("FREE 10
// SPINS"), never a blank face; then the drawn symbol in its frame, which comes to rest in the
// margin right of the reels, clear of the fairy and the top bar.
TEST_F(BonusScreenTest, TheFreeSpinCardShowsItsArtThenRestsItsSymbolClearOfTheFairy) {
    SlotMachine* m = SlotMachine::Instance;
    ASSERT_EQ(m->hud.spritesRandom.size(), 3u);
    m->totalFreeSpins = 10;
    m->StartRoutine(m->Presenter().FXRandom());
    engine->Step(1);
    SceneObject* card = engine->ActiveScene()->Find("Canvas/CardRandom/Card");
    ASSERT_TRUE(card->ActiveInHierarchy());
    EXPECT_EQ(card->GetComponent<Image>()->sprite, m->hud.spritesRandom[0]);
    RunSeconds(0.6);
    const Picture award = Shot("free_spin_card_award");
    // Gold edge and purple face, not the old red box.
    EXPECT_TRUE(AnyPixel(award, BoxOf("Canvas/CardRandom/Card"),
                         [](Rgb c) { return c.r > 200 && c.g > 160 && c.b < 90; }));
    EXPECT_TRUE(AnyPixel(award, BoxOf("Canvas/CardRandom/Card"),
                         [](Rgb c) { return c.r > 90 && c.b > 150 && c.g < 90; }));

    RunSeconds(3.5);  // drawing the symbol
    SceneObject* symbol = engine->ActiveScene()->Find("Canvas/CardRandom/SymbolCard");
    ASSERT_TRUE(symbol->ActiveInHierarchy());
    EXPECT_NE(symbol->GetComponent<Image>()->sprite, nullptr);
    EXPECT_TRUE(engine->ActiveScene()->Find("Canvas/CardRandom/SymbolCard/Frame")->ActiveInHierarchy());
    Shot("free_spin_card_drawing");

    RunSeconds(5);  // at rest, the series under way
    Shot("free_spin_symbol_at_rest");
    const PixelBox rest = BoxOf("Canvas/CardRandom/SymbolCard/Frame");
    const PixelBox fairy = BoxOf("Canvas/Companion/Fairy");
    const PixelBox reels = BoxOf("Canvas/ReelBack");
    EXPECT_TRUE(rest.y + rest.h <= fairy.y || fairy.y + fairy.h <= rest.y || rest.x + rest.w <= fairy.x ||
                fairy.x + fairy.w <= rest.x)
        << "the symbol rests on the fairy";
    EXPECT_GE(rest.x, reels.x + reels.w - 8);
    EXPECT_GE(rest.y, 0);
    EXPECT_LE(rest.x + rest.w, renderer->Width());
}

TEST_F(BonusScreenTest, TheFairyIsBesideTheReels) {
    const Picture with = Shot("fairy_on_screen");
    SceneObject* fairy = engine->ActiveScene()->Find("Canvas/Companion/Fairy");
    ASSERT_NE(fairy, nullptr);
    fairy->SetActive(false);
    const Picture without = Shot("fairy_hidden");
    fairy->SetActive(true);
    const PixelBox box = BoxOf("Canvas/Companion/Fairy");
    bool differs = false;
    for (int y = box.y; y < box.y + box.h && !differs; ++y) {
        for (int x = box.x; x < box.x + box.w && !differs; ++x) {
            differs = !test::Near(test::At(with, x, y), test::At(without, x, y), 30);
        }
    }
    EXPECT_TRUE(differs);
    // The fairy stands clear of the reel window.
    const PixelBox reels = BoxOf("Canvas/ReelBack");
    EXPECT_GE(box.x, reels.x + reels.w);
    EXPECT_NE(FairyController::Instance, nullptr);
}

}  // namespace
}  // namespace nl
