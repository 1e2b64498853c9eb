// The game screen as a player sees it: the reels in their window, the labels, a winning spin
// with its lines and its win, and the pay table.
#include <gtest/gtest.h>

#include <algorithm>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "engine/HighlightLine.h"
#include "engine/ReelColumn.h"
#include "engine/Tile.h"
#include "engine/WinPresenter.h"
#include "online/ItemRank.h"
#include "online/RankingController.h"
#include "platform/base/Format.h"
#include "platform/ui/Animator.h"
#include "platform/ui/LineRenderer.h"
#include "platform/ui/Text.h"

namespace nl {
namespace {

using test::AnyPixel;
using test::PixelBox;
using test::Rgb;

class GameScreenTest : public test::GameContentFixture {
protected:
    SlotMachine* Machine() const { return SlotMachine::Instance; }
    std::string Shown(const char* path) const {
        SceneObject* o = engine->ActiveScene()->Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }
    // The reel window's pixels, and a band of the screen outside it on every side.
    PixelBox Window() const { return BoxOf("Canvas/ReelBack"); }
    void SetColumnsActive(bool on) {
        for (const Ref<SceneObject>& column : Machine()->columnObjects) {
            if (SceneObject* c = column.Get()) {
                c->Parent()->SetActive(on);
            }
        }
    }
    // Spins until one pays, and waits for its presentation to start.
    bool SpinUntilAWin() {
        for (int spin = 0; spin < 60; ++spin) {
            std::string why;
            if (!RunUntil([this] { return Machine()->isInput && !Machine()->IsSpinning(); })) {
                return false;
            }
            if (!Input::Instance().Click("Spin", &why)) {
                ADD_FAILURE() << why;
                return false;
            }
            if (!RunUntil([this] { return !Machine()->IsSpinning() && Machine()->isInput; })) {
                ADD_FAILURE() << "spin " << spin << " did not end: input " << Machine()->isInput
                              << " spinning " << Machine()->IsSpinning() << " auto " << Machine()->isAuto
                              << " bonus " << Machine()->inBonus << " free " << Machine()->totalFreeSpins;
                return false;
            }
            if (!Machine()->Presenter().WinningLines().empty()) {
                return true;  // a line win (two scatters also pay, without lines)
            }
        }
        return false;
    }
};

TEST_F(GameScreenTest, TheReelsShowInTheirWindowWithTheLabelsAround) {
    OpenGame();
    const Picture shot = Shot("game_screen");
    SetColumnsActive(false);
    const Picture empty = Shot("game_screen_without_reels");
    SetColumnsActive(true);

    // The cells draw inside the window and nowhere else: the spare cells above and below it
    // are clipped, so outside the window the screen is the same with or without the reels.
    const PixelBox w = Window();
    bool differsInside = false;
    bool differsOutside = false;
    for (int y = 0; y < shot.height; y += 2) {
        for (int x = 0; x < shot.width; x += 2) {
            const bool inside = x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h;
            if (!test::Near(test::At(shot, x, y), test::At(empty, x, y), 4)) {
                (inside ? differsInside : differsOutside) = true;
            }
        }
    }
    EXPECT_TRUE(differsInside);
    EXPECT_FALSE(differsOutside);

    // Labels read what the machine set, and their texts are drawn where they are.
    EXPECT_EQ(Shown("Canvas/MainGame/Money"), "10,000,000");
    EXPECT_EQ(Shown("Canvas/MainGame/Lines"), "9");
    EXPECT_EQ(Shown("Canvas/MainGame/Win"), "0");
    auto gold = [](Rgb c) { return c.r > 200 && c.g > 160 && c.b < 130; };
    auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_TRUE(AnyPixel(shot, BoxOf("Canvas/MainGame/Money"), gold));
    EXPECT_TRUE(AnyPixel(shot, BoxOf("Canvas/MainGame/Lines"), white));
    EXPECT_TRUE(AnyPixel(shot, BoxOf("Canvas/MainGame/TotalBet"), white));
    EXPECT_TRUE(AnyPixel(shot, BoxOf("Canvas/MainGame/Controls/Spin/Text"), white));
    // The spin button's green face.
    auto green = [](Rgb c) { return c.g > 120 && c.r < 120 && c.b < 140; };
    EXPECT_TRUE(AnyPixel(shot, BoxOf("Canvas/MainGame/Controls/Spin"), green));
}

TEST_F(GameScreenTest, AWinningSpinDrawsItsLinesAndShowsTheWin) {
    OpenGame();
    Shot("game_before_spin");
    const Coins before = Machine()->Money();
    ASSERT_TRUE(SpinUntilAWin());
    // The presentation: the winning lines are drawn over the reels.
    ASSERT_TRUE(RunUntil([this] {
        return !Machine()->Presenter().HighlightCopies().empty() || Machine()->Presenter().Highlighting();
    }));
    RunSeconds(3.2);  // the win has counted up with the balance; the lines are still drawn
    const Picture p = Shot("game_after_win");

    const std::string win = Format::Grouped(Machine()->lastWin);
    EXPECT_EQ(Shown("Canvas/MainGame/Win"), win);
    auto gold = [](Rgb c) { return c.r > 200 && c.g > 160 && c.b < 130; };
    EXPECT_TRUE(AnyPixel(p, BoxOf("Canvas/MainGame/Win"), gold));
    EXPECT_NE(Machine()->Money(), before);

    // At least one drawn payline segment, and its pixels on the screen.
    const CameraView& camera = renderer->LastCamera();
    const CanvasViewport v = renderer->Viewport();
    bool found = false;
    std::vector<HighlightLine*> drawers;
    for (const Ref<SceneObject>& copy : Machine()->Presenter().HighlightCopies()) {
        if (copy) {
            drawers.push_back(copy->GetComponent<HighlightLine>());
        }
    }
    drawers.push_back(Machine()->hud.highlightLine.Get());
    for (HighlightLine* drawer : drawers) {
        for (const Ref<LineRenderer>& segment :
             drawer ? drawer->lineRenderers : std::vector<Ref<LineRenderer>>{}) {
            LineRenderer* r = segment.Get();
            if (!r || !r->IsActiveAndEnabled() || r->PositionCount() < 2) {
                continue;
            }
            const Vector3 middle = Vector3::Lerp(r->GetPosition(0), r->GetPosition(1), 0.5f);
            const Vector2 at = camera.WorldToScreen(middle, v);
            const Rgb pixel = test::At(p, static_cast<int>(at.x), static_cast<int>(at.y));
            const Rgb line{int(r->color.r * 255), int(r->color.g * 255), int(r->color.b * 255)};
            if (test::Near(pixel, line, 30)) {
                found = true;
            }
        }
    }
    EXPECT_TRUE(found) << "no payline drawn in its colour";

    // The winning cells play their highlight.
    bool lit = false;
    for (const Ref<ReelColumn>& column : Machine()->columns) {
        for (const Ref<Tile>& tile : column->items) {
            lit = lit || (tile && tile->IsHighlighted());
        }
    }
    EXPECT_TRUE(lit);
}

TEST_F(GameScreenTest, ThePayTableOpensOnItsPagesAndTheBackKeyClosesIt) {
    OpenGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Info", &why)) << why;
    RunSeconds(0.4);
    SceneObject* panel = engine->ActiveScene()->Find("Canvas/PayTablePanel");
    ASSERT_TRUE(panel->ActiveInHierarchy());
    const Picture pays = Shot("pay_table");
    // The pays page: the entries with their pictures; the scatter tells what it pays anywhere,
    // the bonus pays nothing and hides.
    SceneObject* list = panel->Find("Pays");
    ASSERT_TRUE(list->ActiveSelf());
    int shownEntries = 0;
    for (const auto& entry : list->Children()) {
        shownEntries += entry->ActiveSelf() ? 1 : 0;
    }
    EXPECT_EQ(shownEntries, 8);  // a1..a6, the wild and the scatter
    auto lit = test::DifferentFrom({22, 12, 51}, 50);
    EXPECT_TRUE(AnyPixel(pays, BoxOf("Canvas/PayTablePanel/TabPays"), lit));
    // Every shown entry's picture is drawn in its own box, not piled on the others.
    for (const auto& entry : list->Children()) {
        if (!entry->ActiveSelf()) {
            continue;
        }
        UiRect* box = entry->Find("Sprite")->GetComponent<UiRect>();
        const Vector2 min = box->CanvasMin();
        const Vector2 size = box->CanvasSize();
        const PixelBox pixels =
            test::CanvasBox(renderer->Viewport(), min.x + size.x / 2, min.y + size.y / 2, 10, 10);
        EXPECT_TRUE(AnyPixel(pays, pixels, [](Rgb c) { return c.r + c.g + c.b > 300; })) << entry->name;
    }

    ASSERT_TRUE(Input::Instance().Click("TabLines", &why)) << why;
    RunSeconds(0.1);
    EXPECT_FALSE(list->ActiveSelf());
    EXPECT_TRUE(panel->Find("Lines")->ActiveSelf());
    const Picture lines = Shot("pay_table_lines");
    auto gold = [](Rgb c) { return c.r > 200 && c.g > 160 && c.b < 100; };
    EXPECT_TRUE(AnyPixel(lines, BoxOf("Canvas/PayTablePanel/Lines"), gold));  // the lit dots

    Input::Instance().KeyDown(Input::Key::Escape);
    Input::Instance().KeyUp(Input::Key::Escape);
    RunSeconds(0.4);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_FALSE(engine->QuitRequested());
    // With nothing left to close, the back key leaves the game.
    Input::Instance().KeyDown(Input::Key::Escape);
    EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(GameScreenTest, SpaceSpinsAndHoldingTheSpinButtonStartsAutoPlay) {
    OpenGame();
    Input& input = Input::Instance();
    input.BindKey(Input::Key::Space, {"Spin", "AutoSpin"});
    const int spins = Machine()->totalSpin;
    input.KeyDown(Input::Key::Space);
    input.KeyUp(Input::Key::Space);
    EXPECT_EQ(Machine()->totalSpin, spins + 1);
    ASSERT_TRUE(RunUntil([this] { return Machine()->isInput && !Machine()->IsSpinning(); }));

    // A pointer held on the spin button for more than two seconds switches auto-play on.
    SceneObject* spin = engine->ActiveScene()->Find("Canvas/MainGame/Controls/Spin");
    UiRect* box = spin->GetComponent<UiRect>();
    const Vector2 centre = box->CanvasMin() + box->CanvasSize() * 0.5f;
    const Vector2 screen = renderer->Viewport().CanvasToScreen(centre);
    input.PointerDown(screen);
    RunSeconds(2.2);
    input.PointerUp(screen);
    EXPECT_TRUE(Machine()->isAuto);
    RunSeconds(6);
    EXPECT_GE(Machine()->totalSpin, spins + 3);
    Shot("game_auto_play");
}

// The RANK button opens the leaderboard, which the game server fills: the player is on the
// board (the only player, so first) and in the own row under it, both drawn.
TEST_F(GameScreenTest, TheLeaderboardListsThePlayerFromTheServer) {
    OpenGame();
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Rank", &why)) << why;
    RankingController* board = SceneComponent<RankingController>();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(RunUntil([board] { return !board->Rows().empty() && board->userRank->ActiveSelf(); }));
    RunSeconds(0.4);
    SceneObject* panel = engine->ActiveScene()->Find("Canvas/Ranking");
    ASSERT_TRUE(panel->ActiveInHierarchy());
    const Picture shot = Shot("leaderboard");

    const std::string name = Prefs::GetString("playerName", "PLAYER");
    SceneObject* first = board->Rows().front();
    EXPECT_EQ(first->Find("Name")->GetComponent<Text>()->PlainText(), name);
    EXPECT_EQ(first->Find("Rank")->GetComponent<Text>()->PlainText(), "1");
    EXPECT_EQ(Shown("Canvas/Ranking/UserRank/Name"), name);
    EXPECT_EQ(Shown("Canvas/Ranking/UserRank/Rank"), "1");
    EXPECT_EQ(Shown("Canvas/Ranking/UserRank/Credit"), Shown("Canvas/MainGame/Money"));

    // The texts are drawn inside the panel, the listed row above the own row.
    auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    UiRect* row = first->Find("Name")->GetComponent<UiRect>();
    const Vector2 min = row->CanvasMin();
    const Vector2 size = row->CanvasSize();
    const PixelBox rowPixels =
        test::CanvasBox(renderer->Viewport(), min.x + size.x / 2, min.y + size.y / 2, size.x, size.y);
    EXPECT_TRUE(AnyPixel(shot, rowPixels, white));
    EXPECT_TRUE(AnyPixel(shot, BoxOf("Canvas/Ranking/UserRank/Name"), white));
    EXPECT_GT(first->GetComponent<UiRect>()->CanvasMin().y,
              panel->Find("UserRank")->GetComponent<UiRect>()->CanvasMin().y);
}

}  // namespace
}  // namespace nl

namespace nl {
namespace {

// Every panel the machine opens and closes by animator trigger shows and hides something.
TEST_F(GameScreenTest, EveryPanelTriggerHasAVisibleEffect) {
    OpenGame();
    struct Case {
        const char* path;
        const char* appear;
        const char* disappear;
    };
    const Case cases[] = {
        {"Canvas/BigWin", "Open", "Close"},
        {"Canvas/StorePrompt", "Open", "Close"},
        {"Canvas/LoadingAds", "Show", "Hide"},
        {"Canvas/Ranking", "Show", "Hide"},
        {"Canvas/CardRandom/Card", "Open", "Close"},
        {"Canvas/CardRandom/SymbolCard", "Open", "Close"},
        {"Canvas/Booster/Icon", "Open", "Close"},
        {"Canvas/Booster/Timer", "Open", "Close"},
        {"Canvas/MainGame/FreeSpinsPanel", "Open", "Close"},
        {"Canvas/PayTablePanel", "Open", "Close"},
    };
    const Picture before = Shot("panels_before");
    for (const Case& c : cases) {
        SceneObject* o = engine->ActiveScene()->Find(c.path);
        ASSERT_NE(o, nullptr) << c.path;
        Animator* animator = o->GetComponent<Animator>();
        ASSERT_NE(animator, nullptr) << c.path;
        animator->SetTrigger(c.appear);
        RunSeconds(0.3);
        std::string name = c.path;
        std::replace(name.begin(), name.end(), '/', '_');
        const Picture shown = Shot("panel" + name.substr(name.find('_')));
        const PixelBox box = BoxOf(c.path);
        bool changed = false;
        for (int y = box.y; y < box.y + box.h && !changed; y += 2) {
            for (int x = box.x; x < box.x + box.w && !changed; x += 2) {
                changed = !test::Near(test::At(shown, x, y), test::At(before, x, y), 30);
            }
        }
        EXPECT_TRUE(changed) << c.path << " shows nothing on " << c.appear;
        animator->SetTrigger(c.disappear);
        RunSeconds(0.3);
        EXPECT_FALSE(o->ActiveSelf()) << c.path << " stays after " << c.disappear;
    }
}

}  // namespace
}  // namespace nl
