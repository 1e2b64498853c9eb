// The game scene's backdrop: its pictures from the game's bundle and their rotation.
#include <gtest/gtest.h>

#include "engine/GameFixture.h"
#include "scenes/GameBackdrop.h"

namespace nl::test {
namespace {

// Checks how GameBackdrop chooses among its pictures: a single one stays with no repeat scheduled,
// two take turns, and a list with none usable leaves the choice unset. Each test calls Start()
// first, then reads the component on the machine's object; the last one replaces the picture list
// by hand and calls UpdateBackground() directly.
class BackgroundTest : public GameFixture {
protected:
    GameBackdrop* Backdrop() const { return machine->GetObject()->GetComponent<GameBackdrop>(); }
};

class TwoBackgroundsTest : public BackgroundTest {
protected:
    GameBundleBuilder MakeBundle() override {
        GameBundleBuilder b = GameFixture::MakeBundle();
        b.Picture("background/background2.png");
        return b;
    }
};

TEST_F(BackgroundTest, OnePictureStaysForGood) {
    Start();
    ASSERT_EQ(Backdrop()->background.size(), 1u);
    EXPECT_EQ(Backdrop()->lastBG, 0);
    EXPECT_EQ(Backdrop()->BG->sprite, Backdrop()->background[0]);
    EXPECT_FALSE(Backdrop()->IsInvoking("UpdateBackground"));
}

TEST_F(TwoBackgroundsTest, TwoPicturesAlternateEveryThreeMinutes) {
    Start();
    ASSERT_EQ(Backdrop()->background.size(), 2u);
    const int first = Backdrop()->lastBG;
    ASSERT_GE(first, 0);
    // Stops just short of the change at 180; the next 2 pass it, and 180 more reach 361, just past
    // the second change at 360.
    Run(179);
    EXPECT_EQ(Backdrop()->lastBG, first);
    Run(2);
    // Either picture may come first, so 1 - first names the other: 0 gives 1, 1 gives 0.
    EXPECT_EQ(Backdrop()->lastBG, 1 - first);
    EXPECT_EQ(Backdrop()->BG->sprite, Backdrop()->background[static_cast<size_t>(1 - first)]);
    Run(180);
    EXPECT_EQ(Backdrop()->lastBG, first);
}

TEST_F(BackgroundTest, NoUsablePictureShowsNothingAndReturns) {
    Start();
    Backdrop()->background = {nullptr, nullptr};
    // Start() has already chosen picture 0, so the index goes back to -1 to show that the call
    // picks nothing.
    Backdrop()->lastBG = -1;
    Backdrop()->UpdateBackground();
    EXPECT_EQ(Backdrop()->lastBG, -1);
    Backdrop()->background.clear();
    Backdrop()->UpdateBackground();
    EXPECT_EQ(Backdrop()->lastBG, -1);
}

}  // namespace
}  // namespace nl::test
