// The HISTORY panel after a few spins: the spins the store settled, newest first, each with its
// window drawn in the game's symbols, as a headless screenshot shows them.
#include <gtest/gtest.h>

#include <set>

#include "CoinsForTests.h"
#include "GameContentFixture.h"
#include "content/PayTable.h"
#include "engine/GameRecall.h"
#include "model/BalanceStore.h"
#include "platform/base/Format.h"
#include "scenes/HistoryPanel.h"

namespace nl {
namespace {

using test::At;
using test::PixelBox;

class HistoryPanelTest : public test::GameContentFixture {
protected:
    SlotMachine* Machine() const { return SlotMachine::Instance; }
    SceneObject* Find(const std::string& path) const { return engine->ActiveScene()->Find(path); }
    std::string Shown(const std::string& path) const {
        SceneObject* o = Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        return t ? t->PlainText() : "(none)";
    }
    // How many different colours the box holds: a drawn window has many, an empty box one.
    size_t Colours(const Picture& p, PixelBox box) const {
        std::set<uint32_t> seen;
        for (int y = box.y; y < box.y + box.h; ++y) {
            for (int x = box.x; x < box.x + box.w; ++x) {
                const test::Rgb c = At(p, x, y);
                seen.insert((static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) |
                            static_cast<uint32_t>(c.b));
            }
        }
        return seen.size();
    }
};

TEST_F(HistoryPanelTest, AfterAFewSpinsItListsThemNewestFirstWithTheirWindows) {
    OpenGame();
    ASSERT_TRUE(Input::Instance().Click("ShowHistory"));
    RunSeconds(0.5);
    EXPECT_TRUE(Find("Canvas/History")->ActiveInHierarchy());
    EXPECT_TRUE(Find("Canvas/History/Empty")->ActiveSelf());
    ASSERT_TRUE(Input::Instance().Click("Canvas/History/Close"));
    RunSeconds(0.5);

    for (int spin = 0; spin < 3; ++spin) {
        ASSERT_TRUE(RunUntil([this] { return Machine()->isInput && !Machine()->IsSpinning(); }));
        std::string why;
        ASSERT_TRUE(Input::Instance().Click("Spin", &why)) << why;
        ASSERT_TRUE(RunUntil([this] { return !Machine()->IsSpinning(); }));
    }
    ASSERT_TRUE(RunUntil([this] { return Machine()->isInput && !Machine()->IsSpinning(); }));
    RunSeconds(10);  // the last presentation is over and the buttons take input again
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("ShowHistory", &why)) << why;
    RunSeconds(0.5);
    ASSERT_TRUE(Find("Canvas/History")->ActiveInHierarchy());
    EXPECT_FALSE(Find("Canvas/History/Empty")->ActiveSelf());

    const std::vector<SpinRecord> recall = GameRecall::Load();
    ASSERT_EQ(recall.size(), 3u);
    const PayTable* pays = PayTable::Instance;
    const Picture shot = Shot("game_history");
    for (size_t i = 0; i < 4; ++i) {
        const std::string row = "Canvas/History/List/Row" + std::to_string(i + 1);
        SCOPED_TRACE(row);
        ASSERT_EQ(Find(row)->ActiveSelf(), i < 3);
        if (i >= 3) {
            continue;
        }
        const SpinRecord& r = recall[i];
        EXPECT_EQ(r.id, static_cast<int64_t>(3 - i));  // newest first
        EXPECT_EQ(Shown(row + "/Summary"), HistoryPanel::SummaryText(r));
        EXPECT_NE(Shown(row + "/Summary").find("BET " + Format::Grouped(r.totalBet)), std::string::npos);
        EXPECT_EQ(Shown(row + "/Wins"), HistoryPanel::WinsText(r));
        for (int c = 0; c < 5; ++c) {
            for (int w = 0; w < 3; ++w) {
                const std::string cell = row + "/Window/Cell" + std::to_string(c) + std::to_string(w);
                Image* image = Find(cell)->GetComponent<Image>();
                EXPECT_EQ(image->sprite,
                          pays->GetAvatar(r.window[static_cast<size_t>(c)][static_cast<size_t>(w)]))
                    << cell;
            }
        }
        EXPECT_GT(Colours(shot, BoxOf(row + "/Window")), 8u);
    }
    // The balance shown in the newest row is the one the store holds.
    EXPECT_EQ(recall[0].balanceAfter, BalanceStore::Stored());
}

}  // namespace
}  // namespace nl
