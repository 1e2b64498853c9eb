// The reel window of each sample game as the software renderer draws it: while the reels roll
// every row of every column shows a symbol in every frame, and every symbol, the tall ones too,
// stays inside its own cell, so none is drawn over another.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SampleContentFixture.h"
#include "engine/ReelColumn.h"
#include "engine/Tile.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {
namespace {

using test::PixelBox;

class ReelWindowScreenTest : public test::SampleContentFixture {
protected:
    SlotMachine* Machine() const { return SlotMachine::Instance; }

    // The reel window on the screen: the backdrop behind the cells without its border.
    PixelBox Window() const {
        PixelBox box = BoxOf("Canvas/ReelBack");
        const int border = static_cast<int>(6 * renderer->Viewport().scale);
        return {box.x + border, box.y + border, box.w - 2 * border, box.h - 2 * border};
    }

    // The frame as drawn, read back.
    Picture Frame() {
        renderer->Draw(*engine);
        std::optional<Picture> p = renderer->ReadPixels();
        EXPECT_TRUE(p.has_value());
        return p ? *p : Picture(1, 1);
    }

    // The window drawn without any cell: what a blank cell looks like.
    Picture EmptyWindow() {
        for (const Ref<ReelColumn>& column : Machine()->columns) {
            column->GetObject()->SetActive(false);
        }
        Frame();
        Picture empty = Frame();
        for (const Ref<ReelColumn>& column : Machine()->columns) {
            column->GetObject()->SetActive(true);
        }
        return empty;
    }

    // Per column, the tallest band of pixel rows of the window (in pixels) in which nothing
    // but the empty backdrop shows.
    std::vector<int> LongestBlankBands(const Picture& shot, const Picture& empty) const {
        const PixelBox w = Window();
        std::vector<int> longest;
        for (int c = 0; c < 5; ++c) {
            // The column's middle, clear of the rules between the columns.
            const int x0 = w.x + w.w * c / 5 + w.w / 25;
            const int x1 = w.x + w.w * (c + 1) / 5 - w.w / 25;
            int run = 0;
            int best = 0;
            for (int y = w.y; y < w.y + w.h; ++y) {
                int drawn = 0;
                for (int x = x0; x < x1; ++x) {
                    drawn += test::Near(test::At(shot, x, y), test::At(empty, x, y), 24) ? 0 : 1;
                }
                run = drawn >= 3 ? 0 : run + 1;
                best = std::max(best, run);
            }
            longest.push_back(best);
        }
        return longest;
    }

    // Every cell's picture fits inside one cell; the names of those that do not.
    std::vector<std::string> PicturesLargerThanACell() const {
        std::vector<std::string> larger;
        const SlotMachine* m = Machine();
        for (const Ref<ReelColumn>& column : m->columns) {
            for (const Ref<Tile>& cell : column->items) {
                const SpriteRenderer* shape = cell->shapeRenderer.Get();
                if (!shape || !shape->sprite) {
                    continue;
                }
                const Sprite& s = *shape->sprite;
                const float w = static_cast<float>(s.rectWidth) / s.pixelsPerUnit;
                const float h = static_cast<float>(s.rectHeight) / s.pixelsPerUnit;
                if (w > m->cellSize.x * 1.001f || h > m->cellSize.y * 1.001f) {
                    larger.push_back(s.name + " in column " + std::to_string(column->idx));
                }
            }
        }
        return larger;
    }
};

// For each game, a whole roll frame by frame: no row of any column goes blank, and no symbol
// reaches beyond its cell (the space game's tall rockets and beams included). The space game's
// window is kept mid-roll and at rest to look at.
TEST_F(ReelWindowScreenTest, EveryFrameOfARollShowsEveryRowAndNoSymbolReachesPastItsCell) {
    const char* names[] = {"fruits", "gems", "space"};
    for (int game = 0; game < 3; ++game) {
        SCOPED_TRACE(names[game]);
        OpenSampleGame(game);
        ASSERT_FALSE(HasFatalFailure());
        const Picture empty = EmptyWindow();
        // A band of a cell's height less a little: the gap between two neighbouring pictures is
        // far smaller, a missing symbol far larger.
        const int allowed = Window().h / 3 * 6 / 10;
        std::string why;
        ASSERT_TRUE(Input::Instance().Click("Spin", &why)) << why;
        int frames = 0;
        do {
            engine->Frame();
            ++frames;
            const Picture shot = Frame();
            const std::vector<int> bands = LongestBlankBands(shot, empty);
            for (int c = 0; c < 5; ++c) {
                EXPECT_LT(bands[static_cast<size_t>(c)], allowed)
                    << "frame " << frames << ": column " << c << " has " << bands[static_cast<size_t>(c)]
                    << " blank pixel rows";
            }
            const std::vector<std::string> larger = PicturesLargerThanACell();
            EXPECT_TRUE(larger.empty()) << "frame " << frames << ": " << larger.front();
            if (game == 2 && frames == 40) {
                test::KeepArtifact(shot, "space_reels_mid_roll");
            }
        } while (Machine()->IsSpinning() && frames < 300);
        EXPECT_GE(frames, 60) << "a roll lasts over a second";
        RunUntil([this] { return Machine()->isInput; });
        EXPECT_TRUE(PicturesLargerThanACell().empty());
        if (game == 2) {
            Shot("space_reels_at_rest");
        }
    }
}

}  // namespace
}  // namespace nl
