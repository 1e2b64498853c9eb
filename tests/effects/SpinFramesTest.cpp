// A coin's spin shown with frames made beforehand: the frame picked for a turn, the frames
// themselves, and how the way a coin turns is kept between two moments it faces the viewer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "effects/SpinFrames.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {
namespace {

constexpr size_t kCount = 13;  // a frame every 15 degrees of a half turn
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SpinFramesLookTest, TheFrameIsTheNearestToTheAngleBetweenFaceAndViewer) {
    struct Case {
        Vector3 euler;
        size_t frame;
        std::optional<bool> flat;  // which way, where the face leans at all
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, 0, std::nullopt},
        {{0, 0, 90}, 0, std::nullopt},    // a turn within the screen shows nothing
        {{0, 30, 0}, 2, false},           // about the upright axis: leans sideways
        {{30, 0, 0}, 2, true},            // about the level axis: leans up
        {{0, 30, 77}, 2, false},          // the turn within the screen comes first
        {{0, 7.4f, 0}, 0, std::nullopt},  // nearest: 7.5 degrees is half a step
        {{0, 7.6f, 0}, 1, false},         //
        {{0, 90, 0}, 6, false},           // edge on
        {{90, 0, 0}, 6, true},            //
        {{0, 180, 0}, 12, std::nullopt},  // the back
        {{180, 0, 0}, 12, std::nullopt},  //
        {{0, 200, 0}, 11, false},         // past the back, coming round
        {{0, 360, 0}, 0, std::nullopt},   // a full turn is the face again
        {{0, -350, 0}, 1, false},         // ...either way round
        {{0, 720 + 30, 0}, 2, false},     // ...however many turns
        {{45, 45, 0}, 4, true},           // 60 degrees off, leaning more up than sideways
        {{-45, 45, 0}, 4, true},          //
        {{kNaN, 0, 0}, 0, false},         // not a number: the face
        {{0, std::numeric_limits<float>::infinity(), 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << ", " << c.euler.y << ", " << c.euler.z);
        const SpinFrames::Look look = SpinFrames::LookOf(c.euler, kCount);
        EXPECT_EQ(look.frame, c.frame);
        if (c.flat) {
            EXPECT_EQ(look.flat, *c.flat);
        }
    }
    EXPECT_EQ(SpinFrames::LookOf({0, 90, 0}, 0).frame, 0u) << "no frames";
    EXPECT_EQ(SpinFrames::LookOf({0, 180, 0}, 2).frame, 1u) << "two frames: face and back";
    EXPECT_LT(SpinFrames::LookOf({1e30f, -3e29f, 0}, kCount).frame, kCount) << "huge angles";
}

// A face of four colours (one a quarter), so mirroring either way shows.
constexpr uint32_t kTopLeft = 0xFF0000FF;
constexpr uint32_t kTopRight = 0x0000FFFF;
constexpr uint32_t kBottomLeft = 0x00FF00FF;
constexpr uint32_t kBottomRight = 0xFFFF00FF;
constexpr int kW = 40;
constexpr int kH = 20;

// The face at (5, 3) of a larger picture, the rest of it white.
SpritePtr Face() {
    Picture p(kW + 10, kH + 6);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const int fx = x - 5;
            const int fy = y - 3;
            uint32_t c = 0xFFFFFFFF;
            if (fx >= 0 && fx < kW && fy >= 0 && fy < kH) {
                c = fy < kH / 2 ? (fx < kW / 2 ? kTopLeft : kTopRight)
                                : (fx < kW / 2 ? kBottomLeft : kBottomRight);
            }
            p.SetPixel(x, y, c);
        }
    }
    SpritePtr s =
        Sprite::FromPicture("face", std::make_shared<const Picture>(std::move(p)), {0.4f, 0.6f}, 50);
    s->rectX = 5;
    s->rectY = 3;
    s->rectWidth = kW;
    s->rectHeight = kH;
    return s;
}

uint32_t PixelOf(const Sprite& frame, int x, int y) {
    return frame.picture->PixelAt(frame.rectX + x, frame.rectY + y);
}

// How far a sprite's pivot lies from the centre of its rectangle, in pixels.
Vector2 PivotFromCentre(const Sprite& s) {
    return {(s.pivot.x - 0.5f) * static_cast<float>(s.rectWidth),
            (s.pivot.y - 0.5f) * static_cast<float>(s.rectHeight)};
}

TEST(SpinFramesStripTest, FramesTurnTheFaceToItsEdgeAndItsBackOnOnePicture) {
    const SpritePtr face = Face();
    const auto strip = SpinFrames::MakeStrip(*face, static_cast<int>(kCount));
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->narrowed.size(), kCount);
    ASSERT_EQ(strip->flattened.size(), kCount);
    const Picture& sheet = *strip->narrowed[0]->picture;
    std::vector<uint8_t> inFrame(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
    for (const auto* row : {&strip->narrowed, &strip->flattened}) {
        for (const SpritePtr& frame : *row) {
            const Sprite& f = *frame;
            SCOPED_TRACE(testing::Message() << f.name);
            EXPECT_EQ(f.picture.get(), &sheet) << "one texture for every coin";
            EXPECT_EQ(f.pixelsPerUnit, face->pixelsPerUnit);
            // The pivot as far from the middle of what the frame shows as on the face: the
            // coin stays put while it turns.
            EXPECT_NEAR(PivotFromCentre(f).x, PivotFromCentre(*face).x, 1e-3);
            EXPECT_NEAR(PivotFromCentre(f).y, PivotFromCentre(*face).y, 1e-3);
            for (int y = f.rectY; y < f.rectY + f.rectHeight; ++y) {
                for (int x = f.rectX; x < f.rectX + f.rectWidth; ++x) {
                    inFrame[static_cast<size_t>(y) * static_cast<size_t>(sheet.width) +
                            static_cast<size_t>(x)] = 1;
                }
            }
        }
    }
    // Each frame only as large as what it shows (the face is opaque), and nothing between
    // them: drawn smaller, a frame takes in none of its neighbours.
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const bool opaque = (sheet.PixelAt(x, y) & 0xFF) == 0xFF;
            const bool clear = (sheet.PixelAt(x, y) & 0xFF) == 0;
            ASSERT_TRUE(
                inFrame[static_cast<size_t>(y) * static_cast<size_t>(sheet.width) + static_cast<size_t>(x)]
                    ? opaque
                    : clear)
                << x << ", " << y;
        }
    }

    // Face on, both ways: the face itself.
    for (const SpritePtr& f : {strip->narrowed[0], strip->flattened[0]}) {
        ASSERT_EQ(f->rectWidth, kW);
        ASSERT_EQ(f->rectHeight, kH);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(PixelOf(*f, x, y), face->picture->PixelAt(5 + x, 3 + y)) << x << ", " << y;
            }
        }
    }
    // Narrower (or lower) as it turns, by the cosine of the turn down to its edge, and back
    // (within a pixel and a half: a frame keeps the face's centre on the same pixel).
    struct Case {
        size_t frame;
        double across;  // of 40 columns narrowed
        double down;    // of 20 rows flattened
    };
    for (const Case& c :
         std::vector<Case>{{2, 34.6, 17.3}, {4, 20, 10}, {6, 2.4, 1.2}, {10, 34.6, 17.3}, {12, 40, 20}}) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame);
        EXPECT_NEAR(strip->narrowed[c.frame]->rectWidth, c.across, 1.5);
        EXPECT_EQ(strip->narrowed[c.frame]->rectHeight, kH);
        EXPECT_NEAR(strip->flattened[c.frame]->rectHeight, c.down, 1.5);
        EXPECT_EQ(strip->flattened[c.frame]->rectWidth, kW);
    }
    // The colours where the turn puts them: the back is mirrored left to right when turned
    // about the upright axis, upside down about the level one.
    EXPECT_EQ(PixelOf(*strip->narrowed[4], 2, 2), kTopLeft);
    EXPECT_EQ(PixelOf(*strip->narrowed[4], 17, 17), kBottomRight);
    EXPECT_EQ(PixelOf(*strip->flattened[4], 2, 1), kTopLeft);
    EXPECT_EQ(PixelOf(*strip->flattened[4], kW - 3, 8), kBottomRight);
    EXPECT_EQ(PixelOf(*strip->narrowed[12], 2, 2), kTopRight);
    EXPECT_EQ(PixelOf(*strip->narrowed[12], kW - 3, kH - 3), kBottomLeft);
    EXPECT_EQ(PixelOf(*strip->flattened[12], 2, 2), kBottomLeft);
    EXPECT_EQ(PixelOf(*strip->flattened[12], kW - 3, kH - 3), kTopRight);
}

TEST(SpinFramesStripTest, NothingToTurnMakesNoStrip) {
    const SpritePtr face = Face();
    EXPECT_EQ(SpinFrames::MakeStrip(*face, 1), nullptr);
    Sprite outside = *face;
    outside.rectX = 20;  // 20 + 40 > 50
    EXPECT_EQ(SpinFrames::MakeStrip(outside, 5), nullptr);
    Sprite empty = *face;
    empty.rectWidth = 0;
    EXPECT_EQ(SpinFrames::MakeStrip(empty, 5), nullptr);
    Sprite none = *face;
    none.picture = nullptr;
    EXPECT_EQ(SpinFrames::MakeStrip(none, 5), nullptr);
    EXPECT_EQ(SpinFrames::MakeStrip(*face, 100000), nullptr) << "wider than any picture";
}

class SpinFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        coin = engine.ActiveScene()->CreateObject("Coin");
        r = coin->AddComponent<SpriteRenderer>();
        r->sprite = Face();
        strip = SpinFrames::MakeStrip(*r->sprite, static_cast<int>(kCount));
        spin = coin->AddComponent<SpinFrames>();
        spin->SetFrames(strip);
    }
    void TurnTo(Vector3 euler) {
        coin->localEulerAngles = euler;
        engine.Step();
    }
    Engine engine;
    SceneObject* coin = nullptr;
    SpriteRenderer* r = nullptr;
    SpinFrames* spin = nullptr;
    std::shared_ptr<const SpinFrames::Strip> strip;
};

TEST_F(SpinFramesTest, EveryFrameShowsTheTurnDrawnUprightAndKeepsTheWayUntilFaceOn) {
    EXPECT_TRUE(r->upright);
    EXPECT_EQ(r->sprite, strip->narrowed[0]) << "the face from the start";

    TurnTo({30, 0, 0});  // leaving the viewer head over heels
    EXPECT_EQ(r->sprite, strip->flattened[2]);
    TurnTo({0, 60, 0});  // leaning sideways now, still turned away: the same way
    EXPECT_EQ(r->sprite, strip->flattened[4]);
    EXPECT_EQ(spin->Shown(), (SpinFrames::Look{4, true}));
    TurnTo({0, 180, 0});
    EXPECT_EQ(r->sprite, strip->flattened[12]);
    TurnTo({0, 359, 0});  // facing the viewer: free to change
    EXPECT_EQ(r->sprite, strip->narrowed[0]);
    TurnTo({0, 330, 0});
    EXPECT_EQ(r->sprite, strip->narrowed[2]);

    // Switched off, it is drawn turned again with its face; on again, with the frames.
    spin->SetEnabled(false);
    EXPECT_FALSE(r->upright);
    EXPECT_EQ(r->sprite, strip->narrowed[0]);
    spin->SetEnabled(true);
    TurnTo({0, 90, 0});
    EXPECT_TRUE(r->upright);
    EXPECT_EQ(r->sprite, strip->narrowed[6]);
    // Without frames, likewise.
    spin->SetFrames(nullptr);
    EXPECT_FALSE(r->upright);
    EXPECT_EQ(r->sprite, strip->narrowed[0]);
    TurnTo({0, 45, 0});
    EXPECT_EQ(r->sprite, strip->narrowed[0]);
}

}  // namespace
}  // namespace nl
