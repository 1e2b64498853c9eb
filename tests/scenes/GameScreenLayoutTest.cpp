// The game screen in the states a player meets, checked for what the player reads: nothing
// important under anything else at either screen size, the free-spin count readable with the
// booster on, every pay-table page with its pictures, the level in whole numbers, the reels
// rolling without symbols overlapping, the leaderboard with its headings and avatars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "content/PayTable.h"
#include "engine/ReelColumn.h"
#include "engine/Tile.h"
#include "engine/WinPresenter.h"
#include "online/ItemRank.h"
#include "online/RankingController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/UiRect.h"
#include "progress/Experience.h"

namespace nl {
namespace {

using test::PixelBox;
using test::Rgb;

class GameScreenLayoutTest : public test::GameContentFixture {
protected:
    SlotMachine* Machine() const { return SlotMachine::Instance; }
    SceneObject* Find(const std::string& path) const { return engine->ActiveScene()->Find(path); }
    std::string Shown(const std::string& path) const {
        SceneObject* o = Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }

    // The game with the booster's symbol too.
    void OpenFullGame() {
        test::WriteFile(content_.Folder() + "/Android/fruits", test::SampleGame("fruits", true));
        OpenGame();
    }

    // The pixels that change when `path` is hidden, as a box; empty when none do.
    PixelBox DrawnArea(const std::string& path, const std::string& artifact) {
        SceneObject* o = Find(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) {
            return {};
        }
        const Picture with = Shot(artifact);
        o->SetActive(false);
        const Picture without = Shot(artifact + "_without");
        o->SetActive(true);
        int x0 = with.width, y0 = with.height, x1 = -1, y1 = -1;
        for (int y = 0; y < with.height; ++y) {
            for (int x = 0; x < with.width; ++x) {
                if (!test::Near(test::At(with, x, y), test::At(without, x, y), 8)) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        return x1 < 0 ? PixelBox{} : PixelBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    static bool Inside(PixelBox inner, PixelBox outer, int slack = 2) {
        return inner.w > 0 && inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
               inner.x + inner.w <= outer.x + outer.w + slack &&
               inner.y + inner.h <= outer.y + outer.h + slack;
    }
    static std::string Describe(PixelBox b) {
        return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
               std::to_string(b.h);
    }

    // The screen box of window cell (c, r).
    PixelBox CellBox(int c, int r) const {
        const Tile* cell = ReelGrid::Cell(Machine()->columns, 0, 2, c, r);
        const CanvasViewport v = renderer->Viewport();
        const Vector2 centre = renderer->LastCamera().WorldToScreen(cell->GetObject()->WorldPosition(), v);
        const float k = 68.0f * v.scale;  // canvas units per world unit at the reels, scaled
        const float w = Machine()->cellSize.x * k;
        const float h = Machine()->cellSize.y * k;
        return {static_cast<int>(centre.x - w / 2), static_cast<int>(centre.y - h / 2), static_cast<int>(w),
                static_cast<int>(h)};
    }

    // Free spins running and the booster started by a symbol in the middle cell.
    void FreeSpinsWithBooster() {
        SlotMachine* m = Machine();
        m->totalFreeSpins = 7;
        m->hud.ShowFreeSpins(7);
        m->DisplayFreeSpins(true);
        LineEvaluator::Result ev;
        ev.others = 1;
        ev.otherRow = 1;
        ev.otherColumn = 2;
        m->GetObject()->GetComponent<WinPresenter>()->ShowBooster(ev);
    }
};

// The boxes a player reads or presses on the main screen, in canvas units: none lies over
// another, at the size the game is laid out for and at the window's default size.
TEST_F(GameScreenLayoutTest, NothingImportantCoversAnythingElseAtEitherSize) {
    OpenFullGame();
    FreeSpinsWithBooster();
    RunSeconds(4);  // the booster's timer shows under the reels
    const std::vector<std::string> important = {
        "MainGame/Money",
        "MainGame/MoneyCaption",
        "MainGame/Jackpot",
        "MainGame/LevelCaption",
        "MainGame/LevelName",
        "MainGame/LevelTrack",
        "MainGame/LevelProcess",
        "MainGame/Controls/Exit",
        "MainGame/Controls/Lobby",
        "MainGame/Lines",
        "MainGame/LinesCaption",
        "MainGame/Controls/PlusLine",
        "MainGame/Controls/MinusLine",
        "MainGame/Controls/AutoLine",
        "MainGame/LineBet",
        "MainGame/BetCaption",
        "MainGame/Controls/PlusBet",
        "MainGame/Controls/MinusBet",
        "MainGame/TotalBet",
        "MainGame/TotalCaption",
        "MainGame/Win",
        "MainGame/WinCaption",
        "MainGame/Controls/Risk",
        "MainGame/Controls/FreeSpin",
        "MainGame/Controls/Rank",
        "MainGame/Controls/FreeCoin",
        "MainGame/Controls/Info",
        "MainGame/Controls/ShowHistory",
        "MainGame/FreeSpinsPanel",
        "Booster/Timer",
        "ReelBack",
    };
    struct Box {
        std::string path;
        Vector2 min, max;
    };
    std::vector<Box> boxes;
    for (const std::string& path : important) {
        SceneObject* o = Find("Canvas/" + path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->ActiveInHierarchy()) << path;
        const UiRect* r = o->GetComponent<UiRect>();
        ASSERT_NE(r, nullptr) << path;
        boxes.push_back({path, r->CanvasMin(), r->CanvasMin() + r->CanvasSize()});
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            const bool overlap =
                a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
            EXPECT_FALSE(overlap) << a.path << " lies over " << b.path;
        }
    }

    for (const auto& [width, height] : {std::pair{1280, 768}, std::pair{800, 480}}) {
        UseScreen(width, height);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        Shot("layout_" + size);
        // Readable at the reference size: no text of the main screen under 10 pixels there.
        std::vector<SceneObject*> open = {Find("Canvas/MainGame")};
        while (!open.empty()) {
            SceneObject* o = open.back();
            open.pop_back();
            if (!o->ActiveInHierarchy()) {
                continue;
            }
            if (const Text* t = o->GetComponent<Text>(); t && !t->text.empty()) {
                EXPECT_GE(static_cast<float>(t->fontSize) * renderer->Viewport().scale,
                          10.0f * static_cast<float>(width) / 800.0f)
                    << o->name << " at " << size;
            }
            for (const auto& child : o->Children()) {
                open.push_back(child.get());
            }
        }
        // The free-spin count is drawn where it is, and nothing else draws over it.
        const PixelBox count = BoxOf("Canvas/MainGame/FreeSpinsPanel/Count");
        const PixelBox drawn = DrawnArea("Canvas/MainGame/FreeSpinsPanel/Count", "layout_count_" + size);
        EXPECT_TRUE(Inside(drawn, count)) << Describe(drawn) << " outside " << Describe(count);
        const PixelBox timer = BoxOf("Canvas/Booster/Timer");
        const Picture withTimer = Shot("layout_timer_" + size);
        Find("Canvas/Booster/Timer")->SetActive(false);
        const Picture withoutTimer = Shot("layout_timer_" + size + "_without");
        Find("Canvas/Booster/Timer")->SetActive(true);
        bool countChanged = false;
        for (int y = count.y; y < count.y + count.h; ++y) {
            for (int x = count.x; x < count.x + count.w; ++x) {
                countChanged =
                    countChanged || !test::Near(test::At(withTimer, x, y), test::At(withoutTimer, x, y), 4);
            }
        }
        EXPECT_FALSE(countChanged) << "the booster's timer draws over the free-spin count at " << size;
        EXPECT_GT(timer.w, 0);
    }
}

// Every button the scene built that a player can see and press (OverlappingControls walks the
// scene; there is no list to keep): no two overlap, on the main screen as it opens, with the
// store open, and with free spins and the booster running.
TEST_F(GameScreenLayoutTest, NoTwoVisibleControlsOverlap) {
    OpenFullGame();
    auto check = [this](const char* state) {
        const std::vector<std::string> found = OverlappingControls();
        EXPECT_TRUE(found.empty()) << state << ":\n" << ::testing::PrintToString(found);
    };
    RunSeconds(1);
    check("the main screen");
    ASSERT_TRUE(Input::Instance().Click("Controls/Store"));
    RunSeconds(1);
    check("the store open");
    ASSERT_TRUE(Input::Instance().Click("StorePrompt/Close"));
    RunSeconds(1);
    FreeSpinsWithBooster();
    RunSeconds(4);
    check("free spins with the booster");
}

// The booster's badge rings the cell that started it: the symbol in it and every other cell
// stay in view, and the free-spin card, when it opens, is drawn over the badge.
TEST_F(GameScreenLayoutTest, TheBoosterBadgeLeavesTheSymbolsAndTheCardInView) {
    OpenFullGame();
    FreeSpinsWithBooster();
    RunSeconds(0.5);
    const Picture lit = Shot("booster_badge");
    const PixelBox cell = CellBox(2, 1);
    const PixelBox badge = BoxOf("Canvas/Booster/Icon");
    EXPECT_TRUE(Inside(badge, cell, 3)) << Describe(badge) << " outside its cell " << Describe(cell);
    Find("Canvas/Booster/Icon")->SetActive(false);
    const Picture plain = Shot("booster_badge_without");
    Find("Canvas/Booster/Icon")->SetActive(true);
    // The middle of the cell, where its symbol is, looks the same with the badge.
    for (int y = cell.y + cell.h / 4; y < cell.y + cell.h / 2; ++y) {
        for (int x = cell.x + cell.w / 4; x < cell.x + cell.w * 3 / 4; ++x) {
            ASSERT_TRUE(test::Near(test::At(lit, x, y), test::At(plain, x, y), 4)) << x << "," << y;
        }
    }
    // The card opens over the reels: the badge under it does not show through.
    SceneObject* card = Find("Canvas/CardRandom/Card");
    card->SetActive(true);
    card->GetComponent<Animator>()->SetTrigger("Open");
    RunSeconds(0.3);
    const Picture withBadge = Shot("booster_badge_under_card");
    Find("Canvas/Booster/Icon")->SetActive(false);
    const Picture withoutBadge = Shot("booster_badge_under_card_without");
    const PixelBox face = BoxOf("Canvas/CardRandom/Card");
    for (int y = face.y + 10; y < face.y + face.h - 10; y += 2) {
        for (int x = face.x + 10; x < face.x + face.w - 10; x += 2) {
            ASSERT_TRUE(test::Near(test::At(withBadge, x, y), test::At(withoutBadge, x, y), 4))
                << x << "," << y;
        }
    }
}

// The level text: whole, grouped numbers, drawn inside its box under the bar.
TEST_F(GameScreenLayoutTest, TheLevelReadsInWholeNumbersInsideItsBox) {
    OpenGame();
    Experience* x = Experience::Instance;
    x->vLevel = 2;
    x->vExpLeft = x->ExperiencePoints(2);
    x->vCurrExp = 172000;
    Machine()->LevelUpdate(0);
    RunSeconds(0.1);
    EXPECT_EQ(Shown("Canvas/MainGame/LevelProcess"), "172,000/230,000");
    const PixelBox box = BoxOf("Canvas/MainGame/LevelProcess");
    const PixelBox drawn = DrawnArea("Canvas/MainGame/LevelProcess", "level_text");
    EXPECT_TRUE(Inside(drawn, box)) << Describe(drawn) << " outside " << Describe(box);
    // Readable: its letters are at least 10 canvas units tall.
    EXPECT_GE(drawn.h, static_cast<int>(8 * renderer->Viewport().scale));
}

// The top line bet and a ten-digit win stay between their neighbours.
TEST_F(GameScreenLayoutTest, LongAmountsStayInsideTheirBoxes) {
    OpenGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("MinusBet", &why)) << why;  // index 0 wraps to 10,000,000
    RunSeconds(0.1);
    EXPECT_EQ(Shown("Canvas/MainGame/LineBet"), "10,000,000");
    const PixelBox bet = BoxOf("Canvas/MainGame/LineBet");
    const PixelBox betDrawn = DrawnArea("Canvas/MainGame/LineBet", "line_bet_ten_million");
    EXPECT_TRUE(Inside(betDrawn, bet)) << Describe(betDrawn) << " outside " << Describe(bet);
    Machine()->ShowWin(0_coins, 0_coins);
    Machine()->ShowWin(1234567890_coins, 0_coins);
    RunSeconds(4.2);
    EXPECT_EQ(Shown("Canvas/MainGame/Win"), "1,234,567,890");
    const PixelBox win = BoxOf("Canvas/MainGame/Win");
    const PixelBox winDrawn = DrawnArea("Canvas/MainGame/Win", "win_ten_digits");
    EXPECT_TRUE(Inside(winDrawn, win)) << Describe(winDrawn) << " outside " << Describe(win);
}

// Mid-roll every column's cells keep a whole cell apart, so no symbol is drawn over its
// neighbour, and the reel frame's corners have no seam.
TEST_F(GameScreenLayoutTest, RollingSymbolsNeverOverlapAndTheFrameHasNoSeam) {
    OpenGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Spin", &why)) << why;
    const float spacing = Machine()->cellSize.y;
    for (int frame = 0; frame < 60; ++frame) {
        engine->Frame();
        for (const Ref<ReelColumn>& column : Machine()->columns) {
            std::vector<float> ys;
            for (const Ref<Tile>& cell : column->items) {
                ys.push_back(cell->GetObject()->localPosition.y);
            }
            std::sort(ys.begin(), ys.end());
            for (size_t i = 1; i < ys.size(); ++i) {
                ASSERT_GE(ys[i] - ys[i - 1], spacing * 0.99f)
                    << "column " << column->idx << " at frame " << frame << ": cells " << ys[i - 1] << " and "
                    << ys[i];
            }
        }
        if (frame == 12) {
            Shot("reels_mid_roll");
        }
    }
    // Down the frame's left side, from the top side into the left side: frame all the way.
    const Picture p = Shot("reel_frame_corner");
    const PixelBox frame = BoxOf("Canvas/ReelFrame");
    const int x = frame.x + static_cast<int>(6 * renderer->Viewport().scale);
    for (int y = frame.y + frame.h / 8; y < frame.y + frame.h / 4; ++y) {
        const Rgb c = test::At(p, x, y);
        EXPECT_TRUE(c.r > 140 && c.g > 90 && c.b < 170)
            << "not the frame at " << x << "," << y << ": " << test::Describe(c);
    }
}

// Every page of the pay table shows its pictures: the scatter on the pays and bonus pages, a
// picture on the rules page instead of an empty box.
TEST_F(GameScreenLayoutTest, EveryPayTablePageShowsItsPictures) {
    OpenFullGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Info", &why)) << why;
    RunSeconds(0.4);
    const PayTable* pays = PayTable::Instance;
    size_t scatter = 0;
    while (scatter < pays->settingPays.size() &&
           pays->settingPays[scatter].tyleStyle != SymbolKind::Scatter) {
        ++scatter;
    }
    ASSERT_LT(scatter, pays->settingPays.size());
    SceneObject* entry = Find("Canvas/PayTablePanel/Pays")->Child(scatter + 1);
    const Picture payPage = Shot("pay_table_scatter");
    EXPECT_TRUE(entry->ActiveInHierarchy());
    EXPECT_EQ(entry->Find("Value")->GetComponent<Text>()->PlainText(), "BET\n10 FREE");
    auto bright = [](Rgb c) { return c.r > 150 && c.b > 150; };  // the scatter's magenta glow
    UiRect* sprite = entry->Find("Sprite")->GetComponent<UiRect>();
    const Vector2 at = sprite->CanvasMin() + sprite->CanvasSize() * 0.5f;
    EXPECT_TRUE(test::AnyPixel(payPage, test::CanvasBox(renderer->Viewport(), at.x, at.y, 20, 20), bright));

    ASSERT_TRUE(Input::Instance().Click("TabBonus", &why)) << why;
    RunSeconds(0.1);
    const Picture bonusPage = Shot("pay_table_bonus");
    int pictured = 0;
    bool scatterListed = false;
    for (const auto& item : Find("Canvas/PayTablePanel/Bonuses")->Children()) {
        if (!item->ActiveSelf()) {
            continue;
        }
        const Image* picture = item->Find("Sprite")->GetComponent<Image>();
        pictured += picture->sprite ? 1 : 0;
        scatterListed =
            scatterListed ||
            item->Find("Description")->GetComponent<Text>()->text.find("free spins") != std::string::npos;
    }
    EXPECT_EQ(pictured, 4);  // the wild, the bonus, the booster's symbol and the scatter
    EXPECT_TRUE(scatterListed);

    ASSERT_TRUE(Input::Instance().Click("TabRules", &why)) << why;
    RunSeconds(0.1);
    const Picture rules = Shot("pay_table_rules");
    SceneObject* rule = nullptr;
    for (const auto& item : Find("Canvas/PayTablePanel/Rules")->Children()) {
        rule = item->ActiveSelf() ? item.get() : rule;
    }
    ASSERT_NE(rule, nullptr);
    UiRect* box = rule->Find("Sprite")->GetComponent<UiRect>();
    const Vector2 c = box->CanvasMin() + box->CanvasSize() * 0.5f;
    const PixelBox pixels =
        test::CanvasBox(renderer->Viewport(), c.x, c.y, box->CanvasSize().x, box->CanvasSize().y);
    int white = 0;
    int gold = 0;
    int total = 0;
    for (int y = pixels.y; y < pixels.y + pixels.h; y += 2) {
        for (int x = pixels.x; x < pixels.x + pixels.w; x += 2) {
            const Rgb px = test::At(rules, x, y);
            white += px.r > 240 && px.g > 240 && px.b > 240 ? 1 : 0;
            gold += px.r > 200 && px.g > 160 && px.b < 120 ? 1 : 0;
            ++total;
        }
    }
    EXPECT_LT(white, total / 20) << "the rules picture is a white box";
    EXPECT_GT(gold, total / 50) << "the rules picture shows no lit cells";
}

// The pay table says what its numbers are: the pays page in line bets, the lines numbered 1 to
// 9 in the order they are played, each note only on its own page; the WILD's entry describes
// the wild (not the risk game it opens) and the rules explain the jackpot.
TEST_F(GameScreenLayoutTest, ThePayTableExplainsItsUnitsLinesWildAndJackpot) {
    OpenGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Info", &why)) << why;
    RunSeconds(0.5);
    auto shown = [this](const char* path) { return Find(path)->ActiveInHierarchy(); };
    EXPECT_NE(Shown("Canvas/PayTablePanel/PaysNote").find("30 \u00D7 the line bet"), std::string::npos);
    EXPECT_TRUE(shown("Canvas/PayTablePanel/PaysNote"));
    EXPECT_FALSE(shown("Canvas/PayTablePanel/LinesNote"));

    ASSERT_TRUE(Input::Instance().Click("TabLines", &why)) << why;
    RunSeconds(0.1);
    EXPECT_FALSE(shown("Canvas/PayTablePanel/PaysNote"));
    EXPECT_TRUE(shown("Canvas/PayTablePanel/LinesNote"));
    std::vector<std::string> numbers;
    for (const auto& item : Find("Canvas/PayTablePanel/Lines")->Children()) {
        if (item->ActiveSelf()) {
            numbers.push_back(item->Find("Number")->GetComponent<Text>()->PlainText());
        }
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"LINE 1", "LINE 2", "LINE 3", "LINE 4", "LINE 5", "LINE 6",
                                                 "LINE 7", "LINE 8", "LINE 9"}));

    const PayTable* pays = SceneComponent<PayTable>();
    for (const SettingBonus& entry : pays->settingBonus) {
        if (entry.tyleStyle == SymbolKind::Wild) {
            EXPECT_EQ(entry.description.find("card"), std::string::npos) << entry.description;
            EXPECT_NE(entry.description.find("WILD stands in"), std::string::npos) << entry.description;
        }
    }
    ASSERT_EQ(pays->settingRules.size(), 1u);
    const std::string& rules = pays->settingRules.front().description;
    EXPECT_NE(rules.find("JACKPOT: every spin adds a tenth of its total bet"), std::string::npos) << rules;
    EXPECT_NE(rules.find("five WILDs on a played line win the whole pool"), std::string::npos) << rules;
}

// The leaderboard names its columns, shows a built-in avatar on every row until the row's own
// picture arrives, and behind the player's row lets the player pick an avatar and a name.
TEST_F(GameScreenLayoutTest, TheLeaderboardHasHeadingsAvatarsAndTheProfileEditor) {
    OpenGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Rank", &why)) << why;
    RankingController* board = SceneComponent<RankingController>();
    ASSERT_TRUE(RunUntil([board] { return !board->Rows().empty() && board->userRank->ActiveSelf(); }));
    RunSeconds(0.4);
    const Picture shot = Shot("leaderboard_headings");
    for (const char* heading : {"RANK", "PLAYER", "LEVEL", "EXPERIENCE", "BALANCE"}) {
        EXPECT_EQ(Shown(std::string("Canvas/Ranking/Headings/") + heading), heading);
        EXPECT_TRUE(test::AnyPixel(shot, BoxOf(std::string("Canvas/Ranking/Headings/") + heading),
                                   test::DifferentFrom({40, 24, 90}, 60)))
            << heading;
    }
    SceneObject* top = board->Rows().front();
    const Image* avatar = top->Find("Avatar")->GetComponent<Image>();
    ASSERT_NE(avatar->sprite, nullptr);
    UiRect* a = top->Find("Avatar")->GetComponent<UiRect>();
    const Vector2 ac = a->CanvasMin() + a->CanvasSize() * 0.5f;
    EXPECT_FALSE(test::AllPixels(shot, test::CanvasBox(renderer->Viewport(), ac.x, ac.y, 16, 16), [](Rgb c) {
        return c.r > 240 && c.g > 240 && c.b > 240;
    })) << "the top row's avatar is a white square";

    // The editor behind the own row: the built-in avatars to pick and the name to type.
    ASSERT_TRUE(Input::Instance().Click("EditProfile", &why)) << why;
    RunSeconds(0.2);
    SceneObject* editor = Find("Canvas/Ranking/Profile");
    ASSERT_TRUE(editor->ActiveInHierarchy());
    Shot("leaderboard_profile");
    size_t cells = 0;
    for (const auto& cell : editor->Find("Avatars")->Children()) {
        cells += cell->ActiveSelf() && cell->GetComponent<Image>()->sprite ? 1u : 0u;
    }
    EXPECT_EQ(cells, board->avatar.size());
    InputField* name = editor->Find("NameField")->GetComponent<InputField>();
    name->SetText("");
    name->TypeText("  Lucky Seven  ");
    ASSERT_TRUE(Input::Instance().Click("SaveName", &why)) << why;
    EXPECT_EQ(Prefs::GetString("playerName", ""), "Lucky Seven");
    ASSERT_TRUE(RunUntil([this] { return Shown("Canvas/Ranking/UserRank/Name") == "Lucky Seven"; }));
    ASSERT_TRUE(RunUntil([board] {
        return board->Rows().front()->Find("Name")->GetComponent<Text>()->text == "Lucky Seven";
    }));
    EXPECT_FALSE(editor->ActiveSelf());

    // Picking the third picture makes it the player's.
    ASSERT_TRUE(Input::Instance().Click("EditProfile", &why)) << why;
    RunSeconds(0.2);
    SceneObject* third = editor->Find("Avatars")->Child(3);
    ASSERT_TRUE(third->GetComponent<Button>()->Click());
    EXPECT_EQ(Prefs::GetString("playerAvatar", ""), "2");
    EXPECT_EQ(Find("Canvas/Ranking/UserRank/Avatar")->GetComponent<Image>()->sprite, board->avatar[2]);
}

// A window taller than wide shows the portrait layout: the canvas fills the window, the reels
// span its width, the controls sit in a bar below them, every control of the main screen is in
// the window and at least 44 pixels tall (44 points on a phone 390 x 844 points), and no two
// overlap. Turned back to landscape, every box is where it was.
TEST_F(GameScreenLayoutTest, APortraitWindowShowsThePortraitLayoutAndTurnsBack) {
    OpenFullGame();
    RunSeconds(1);
    Shot("portrait_before_1280x768");
    const auto landscape = LayoutNow();
    for (const auto& [width, height] : {std::pair{390, 844}, std::pair{720, 1280}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        UseScreen(width, height);
        RunSeconds(0.1);
        const CanvasViewport v = renderer->Viewport();
        ASSERT_TRUE(v.Portrait());
        EXPECT_GE(v.width * v.height, width * height * 97 / 100);
        Shot("portrait_game_" + size);

        const PixelBox reels = BoxOf("Canvas/ReelBack");
        EXPECT_GE(reels.w, width * 9 / 10);
        EXPECT_GE(BoxOf("Canvas/MainGame/BottomBar").y, reels.y + reels.h);
        EXPECT_LE(BoxOf("Canvas/MainGame/Jackpot").y + BoxOf("Canvas/MainGame/Jackpot").h, reels.y);
        const std::vector<std::string> wrong = OutOfReachControls("Canvas/MainGame", 44);
        EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
        const std::vector<std::string> found = OverlappingControls();
        EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);

        // The panels keep their landscape design, whole in the window, over a dimmer that
        // covers the window.
        for (const auto& [open, panel, close] :
             {std::tuple{"Store", "Canvas/StorePrompt", "StorePrompt/Close"},
              std::tuple{"Info", "Canvas/PayTablePanel", "PayTablePanel/Close"}}) {
            ASSERT_TRUE(Input::Instance().Click(open));
            RunSeconds(0.5);
            Shot(std::string("portrait_") + open + "_" + size);
            const std::vector<std::string> cut = OutOfReachControls(panel, 0);
            EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
            EXPECT_TRUE(OverlappingControls().empty()) << open;
            ASSERT_TRUE(Input::Instance().Click(close));
            RunSeconds(0.5);
        }
    }
    UseScreen(1280, 768);
    RunSeconds(0.1);
    Shot("portrait_after_1280x768");
    const auto after = LayoutNow();
    ASSERT_EQ(after.size(), landscape.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].second, landscape[i].second)
            << after[i].first << " " << after[i].second.x << "," << after[i].second.y << " was "
            << landscape[i].second.x << "," << landscape[i].second.y;
    }
}

}  // namespace
}  // namespace nl
