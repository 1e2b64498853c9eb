// The reels' pictures are fitted to their cells when they first show and when the cells change,
// not every frame.
#include <gtest/gtest.h>

#include "GameContentFixture.h"
#include "engine/Tile.h"
#include "platform/ui/SpriteRenderer.h"
#include "scenes/ReelLook.h"

namespace nl {
namespace {

class ReelLookTest : public test::GameContentFixture {
protected:
    ReelLook* Look() const { return SlotMachine::Instance->GetObject()->GetComponent<ReelLook>(); }
    SpritePtr ShapeOf(int c, int r) const {
        Tile* tile = ReelGrid::Cell(SlotMachine::Instance->columns, 0, 2, c, r);
        return tile && tile->shapeRenderer ? tile->shapeRenderer->sprite : nullptr;
    }
    // The pixels per unit the look gives `sprite` now.
    float Fitted(const SpritePtr& sprite) const {
        Sprite copy = *sprite;
        Look()->Fit(copy);
        return copy.pixelsPerUnit;
    }
};

TEST_F(ReelLookTest, PicturesAreFittedWhenTheyShowAndWhenTheCellsChange) {
    OpenGame();
    ASSERT_NE(Look(), nullptr);
    const SpritePtr sprite = ShapeOf(0, 0);
    ASSERT_NE(sprite, nullptr);
    const float fitted = Fitted(sprite);
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, fitted);

    // Fitted once: frames without a change leave the picture alone.
    sprite->pixelsPerUnit = 1;
    RunSeconds(0.2);
    EXPECT_EQ(sprite->pixelsPerUnit, 1);

    // A change of the cells' fill fits every picture again.
    Look()->cellFill = 0.5f;
    RunSeconds(0.1);
    EXPECT_FLOAT_EQ(sprite->pixelsPerUnit, Fitted(sprite));
    EXPECT_NE(sprite->pixelsPerUnit, fitted);

    // After a spin every cell shows a picture fitted for the cells as they are.
    std::string why;
    ASSERT_TRUE(
        RunUntil([] { return SlotMachine::Instance->isInput && !SlotMachine::Instance->IsSpinning(); }));
    ASSERT_TRUE(Input::Instance().Click("Spin", &why)) << why;
    ASSERT_TRUE(
        RunUntil([] { return SlotMachine::Instance->isInput && !SlotMachine::Instance->IsSpinning(); }));
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 3; ++r) {
            const SpritePtr shown = ShapeOf(c, r);
            ASSERT_NE(shown, nullptr);
            EXPECT_FLOAT_EQ(shown->pixelsPerUnit, Fitted(shown)) << c << "," << r;
        }
    }
}

}  // namespace
}  // namespace nl
