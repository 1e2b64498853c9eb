/*
 * Plays frame animations on a fast-forwarded clock and compares what the image shows, and when,
 * with the expected sequence. Most tests build an object with Make, let Watch run the engine and
 * record each change of frame or alpha, then check the order and spacing of those records. The
 * later tests replace the hand-made frames with pictures from a resource folder or from content
 * bundles, where the bundle route needs a pay table in the scene. Settings changed after Make are
 * followed by another call to Gif, which starts the animation over with them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/BundleFixture.h"
#include "content/PayTable.h"
#include "effects/GifImage.h"
#include "platform/assets/Resources.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpriteRenderer.h"

namespace nl {
namespace {

// Named frames without pictures: the animation only hands them on.
std::vector<SpritePtr> Frames(int count) {
    std::vector<SpritePtr> frames;
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<Sprite>();
        frame->name = "f" + std::to_string(i);
        frames.push_back(frame);
    }
    return frames;
}

// Gives a missing picture a name of its own, so that an empty image can be compared like any
// frame.
std::string NameOf(const SpritePtr& sprite) {
    return sprite ? sprite->name : "-";
}

// One change of what the image shows.
struct Shown {
    // Engine clock time after the frame in which the change was seen, so only differences between
    // entries are compared.
    double time;
    std::string frame;
    float alpha;
};

class GifImageTest : public ::testing::Test {
protected:
    // The clock jumps from one deadline to the next, so waits of seconds cost only a few frames.
    void SetUp() override { engine.Virtual()->SetFastForward(true); }

    // An object with an image and a frame animation over `frames`; `configure` sets the
    // animation's fields before it is first enabled.
    GifImage* Make(std::vector<SpritePtr> frames, void (*configure)(GifImage&) = nullptr) {
        engine.BeginBuild();
        // Each call overwrites `object` and `image`, so Watch follows the animation made last; an
        // earlier one has to be destroyed by the test or it keeps running beside it.
        object = engine.ActiveScene()->CreateObject("gif");
        image = object->AddComponent<Image>();
        GifImage* gif = object->AddComponent<GifImage>();
        gif->gifPath = "";
        gif->timeWait = 0.1f;
        gif->lstSprite = std::move(frames);
        // A plain function pointer: the lambdas passed in cannot capture anything from the test.
        if (configure) {
            configure(*gif);
        }
        engine.EndBuild();
        return gif;
    }

    // Runs frames until `seconds` of clock time have passed, noting every change of frame
    // or alpha up to that time. (Fast-forward jumps from deadline to deadline, so the frame
    // that crosses the end runs but is not noted.)
    std::vector<Shown> Watch(double seconds) {
        std::vector<Shown> seen;
        const double end = engine.Now() + seconds;
        while (engine.Now() < end) {
            engine.Frame();
            // The small margin keeps a frame that lands on the end itself, where rounding may put
            // the clock slightly past it.
            if (engine.Now() > end + 1e-9) {
                break;
            }
            const std::string frame = NameOf(image->sprite);
            const float alpha = image->color.a;
            // The first frame run is noted in any case, so the list starts with what was on show
            // then; afterwards only a difference from the last entry adds one.
            if (seen.empty() || seen.back().frame != frame || seen.back().alpha != alpha) {
                seen.push_back({engine.Now(), frame, alpha});
            }
        }
        return seen;
    }

    // Drops times and alphas. A change of alpha alone is an entry too, so a name can appear twice
    // in a row.
    static std::vector<std::string> FramesOf(const std::vector<Shown>& seen) {
        std::vector<std::string> names;
        for (const Shown& s : seen) {
            names.push_back(s.frame);
        }
        return names;
    }

    Engine engine;
    SceneObject* object = nullptr;
    Image* image = nullptr;
};

// The start frame matters only from the second round on: with three frames and a start of 1, the
// first round is f0, f1, f2 and the following ones are f1, f2.
TEST_F(GifImageTest, FramesAdvanceEveryTimeWaitAndLoopFromTheirStartFrame) {
    struct Case {
        bool loop;
        int from;
        std::vector<std::string> frames;
    };
    for (const Case& c : std::vector<Case>{
             {true, 0, {"f0", "f1", "f2", "f0", "f1", "f2", "f0"}},
             {true, 1, {"f0", "f1", "f2", "f1", "f2", "f1", "f2"}},
             {false, 0, {"f0", "f1", "f2"}},  // stops on its last frame
         }) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " from " << c.from);
        GifImage* gif = Make(Frames(3));
        gif->loop = c.loop;
        gif->from = c.from;
        gif->Gif();
        // Changes fall at 0, 0.1 and so on up to 0.6 s after the first, which makes seven; ending
        // halfway to the next one keeps rounding from altering the count.
        std::vector<Shown> seen = Watch(0.65);
        EXPECT_EQ(FramesOf(seen), c.frames);
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_NEAR(seen[i].time - seen[i - 1].time, 0.1, 1e-6) << "change " << i;
        }
        EXPECT_EQ(gif->IsPlaying(), c.loop);
        engine.Destroy(object);
        // Lets the destruction take effect before the next case builds its own object.
        engine.Step();
    }
}

TEST_F(GifImageTest, DelayLoopHoldsTheStartFrameOfEveryLaterLoop) {
    Make(Frames(3), [](GifImage& g) {
        g.delayLoop = 2.0f;
        g.from = 1;
    });
    // Two rounds with a hold take a little over 4 s, so the seventh change falls inside the 5 s;
    // anything after it is cut off below.
    std::vector<Shown> seen = Watch(5.0);
    ASSERT_GE(seen.size(), 7u);
    seen.resize(7);
    EXPECT_EQ(FramesOf(seen), (std::vector<std::string>{"f0", "f1", "f2", "f1", "f2", "f1", "f2"}));
    EXPECT_NEAR(seen[2].time - seen[1].time, 0.1, 1e-6);  // no hold in the first loop
    // Changes 3 and 5 are the f1 that opens the second and the third round.
    for (size_t start : {3u, 5u}) {
        const double held = seen[start + 1].time - seen[start].time;
        EXPECT_GT(held, 2.0) << "loop starting at change " << start;
        // The hold may have the usual 0.1 s wait on top of it, hence a range from 2.0 to 2.1 s.
        EXPECT_LE(held, 2.0 + 0.1 + 1e-6) << "loop starting at change " << start;
        EXPECT_NEAR(seen[start].time - seen[start - 1].time, 0.1, 1e-6);
    }
}

TEST_F(GifImageTest, BlurHideFadesTheLastTenFramesThenHidesAndComesBackWhole) {
    GifImage* gif = Make(Frames(30), [](GifImage& g) { g.blurHide = true; });
    // Thirty frames of 0.1 s take 3 s; the extra second shows that no second round follows.
    std::vector<Shown> seen = Watch(4.0);
    ASSERT_EQ(seen.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        // The first of the ten fading frames is still whole: frame 20 gives 10 / 10 = 1, frame 21
        // gives 0.9 and the last, frame 29, gives 0.1.
        const float alpha = i < 20 ? 1.0f : static_cast<float>(30 - i) / 10.0f;
        const Shown& shown = seen[static_cast<size_t>(i)];
        EXPECT_EQ(shown.frame, "f" + std::to_string(i));
        EXPECT_NEAR(shown.alpha, alpha, 1e-6) << "frame " << i;
    }
    EXPECT_FALSE(object->ActiveSelf());
    EXPECT_FALSE(gif->IsPlaying());

    object->SetActive(true);
    // Checked before any frame runs: switching the object on restores the alpha by itself, without
    // waiting for the routine to show a picture.
    EXPECT_EQ(image->color.a, 1.0f);
    seen = Watch(0.25);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().frame, "f0");
    EXPECT_EQ(seen.front().alpha, 1.0f);
}

TEST_F(GifImageTest, CallingGifAgainRestartsTheOneRoutine) {
    GifImage* gif = Make(Frames(4));
    // The frame at 0.2 s crosses the end and still runs, which is how f2 is reached. Going on
    // without a restart would show f3 next.
    Watch(0.15);  // up to f2
    gif->Gif();
    gif->Gif();
    // A routine left over from an earlier call would advance the same image as well, upsetting
    // both the order and the even 0.1 s spacing checked below.
    EXPECT_EQ(engine.Routines().Count(), 1u);
    std::vector<Shown> seen = Watch(0.35);
    EXPECT_EQ(FramesOf(seen), (std::vector<std::string>{"f0", "f1", "f2", "f3"}));
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].time - seen[i - 1].time, 0.1, 1e-6);
    }
}

TEST_F(GifImageTest, NothingToPlayStartsNothingAndMissingFramesNeverStall) {
    // No path and no frames: nothing starts and the picture stays.
    auto still = std::make_shared<Sprite>();
    still->name = "still";
    GifImage* empty = Make({});
    // Set after Make, which creates the image; it stands for a picture that was there before and
    // must survive the call.
    image->sprite = still;
    empty->Gif();
    EXPECT_FALSE(empty->IsPlaying());
    EXPECT_EQ(engine.Routines().Count(), 0u);
    EXPECT_EQ(FramesOf(Watch(0.5)), std::vector<std::string>{"still"});
    engine.Destroy(object);
    engine.Step();

    // A missing frame is skipped without a wait; rounds with nothing to show let the frame
    // loop go on instead of spinning inside one frame.
    struct Case {
        std::vector<SpritePtr> frames;
        int from;
        float delayLoop;
        std::vector<std::string> shown;
    };
    std::vector<SpritePtr> f = Frames(3);
    // In the first case f2 follows f0 after one wait, giving four changes in 0.35 s. With only
    // missing frames the image stays empty, a start of 5 in a list of two leaves f1 standing after
    // the first round, and a hold on a missing frame leaves f0 on show.
    for (const Case& c : std::vector<Case>{
             {{f[0], nullptr, f[2]}, 0, 0, {"f0", "f2", "f0", "f2"}},
             {{nullptr, nullptr}, 0, 0, {"-"}},
             {{f[0], f[1]}, 5, 0, {"f0", "f1"}},  // loop start past the end
             {{f[0], nullptr}, 1, 1.0f, {"f0"}},  // hold on a missing frame
         }) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " delayLoop " << c.delayLoop);
        GifImage* gif = Make(c.frames, nullptr);
        gif->from = c.from;
        gif->delayLoop = c.delayLoop;
        // Clears whatever building the object may have put on show, so the recorded frames come
        // from the call to Gif below.
        image->sprite = nullptr;
        gif->Gif();
        std::vector<Shown> seen = Watch(0.35);
        EXPECT_EQ(FramesOf(seen), c.shown);
        // Reaching this line is part of the check: a round that never waits would keep the engine
        // inside a single frame and Watch would not return.
        EXPECT_GE(engine.Now(), 0.35);
        engine.Destroy(object);
        engine.Step();
    }
}

// The first object has a sprite renderer and no image, so the animation has to find the other kind
// of target. Red, green and blue differ from each other in both halves, so a channel that is
// overwritten or swapped shows up.
TEST_F(GifImageTest, ShowsOnASpriteRendererAndChangesOnlyAlpha) {
    engine.BeginBuild();
    SceneObject* world = engine.ActiveScene()->CreateObject("world");
    auto* renderer = world->AddComponent<SpriteRenderer>();
    renderer->color = Color{0.2f, 0.4f, 0.6f, 1.0f};
    GifImage* gif = world->AddComponent<GifImage>();
    gif->gifPath = "";
    gif->lstSprite = Frames(2);
    engine.EndBuild();
    engine.Step();
    EXPECT_EQ(NameOf(renderer->sprite), "f0");

    gif->ChangeAnpha(0.5f);
    EXPECT_EQ(renderer->color, (Color{0.2f, 0.4f, 0.6f, 0.5f}));

    GifImage* onImage = Make(Frames(1));
    image->color = Color{0.1f, 0.3f, 0.5f, 1.0f};
    onImage->ChangeAnpha(0.25f);
    EXPECT_EQ(image->color, (Color{0.1f, 0.3f, 0.5f, 0.25f}));
}

TEST_F(GifImageTest, ResourceFramesAreThePicturesOfTheFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "GIFs");
    const std::vector<uint8_t> png = test::TinyPng();
    // The third picture lies outside the folder and the text file below is no picture, so neither
    // may turn up among the frames.
    for (const char* name : {"GIFs/spark-1.png", "GIFs/spark-2.png", "other.png"}) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    std::ofstream(dir / "GIFs/readme.txt") << "not a picture";
    Resources::SetFolder(dir.Path());

    engine.BeginBuild();
    object = engine.ActiveScene()->CreateObject("gif");
    image = object->AddComponent<Image>();
    GifImage* gif = object->AddComponent<GifImage>();  // the default folder, "GIFs/"
    engine.EndBuild();
    std::vector<std::string> names;
    // No step has run yet, so the frames are loaded while the object is being enabled. Their names
    // are the file names without the extension, in numbered order.
    for (const SpritePtr& frame : gif->lstSprite) {
        names.push_back(NameOf(frame));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"spark-1", "spark-2"}));
    engine.Step();
    EXPECT_EQ(image->sprite, gif->lstSprite.front());
    // The folder setting outlives this test while the directory belongs to it, so it is put back.
    Resources::SetFolder("");
}

// Frames from a content bundle go through the scene's pay table.
class GifImageBundleTest : public GifImageTest {
protected:
    void SetUp() override {
        // The override hides the base version, which has to be called for the clock to
        // fast-forward.
        GifImageTest::SetUp();
        SceneObject* holder = engine.ActiveScene()->CreateObject("content");
        holder->SetActive(false);
        controller = holder->AddComponent<AssetBundleController>();
        AssetBundleController::Instance = controller;
        // The notes file matches the path "coin-" as well as the pictures do, so it checks that
        // the load picks by kind and not by name alone.
        controller->bundle = test::GameBundleBuilder()
                                 .Avatars({"a1"})
                                 .Picture("coin-1.png")
                                 .Text("coin-notes.txt", "not a picture")
                                 .Picture("coin-2.png")
                                 .Data("a1\n")
                                 .Open();
        // Has a picture with the same file name as one in the game bundle, so a load from the
        // wrong bundle cannot be told by name, only by comparing the sprites.
        controller->bundleUI = test::GameBundleBuilder("ui/").Picture("coin-1.png").Open();
    }
    // Both pointers are class-wide and refer to components of this fixture's engine, which is
    // destroyed right after; a later test would otherwise find them dangling.
    void TearDown() override {
        AssetBundleController::Instance = nullptr;
        PayTable::Instance = nullptr;
    }
    AssetBundleController* controller = nullptr;
};

TEST_F(GifImageBundleTest, BundleFramesAreThePicturesWhoseNamesContainThePath) {
    // Adding the component is enough to fill PayTable::Instance, which the frame source depends
    // on; the assertion below stops the test if it did not.
    engine.ActiveScene()->CreateObject("paytable")->AddComponent<PayTable>();
    ASSERT_NE(PayTable::Instance, nullptr);

    struct Case {
        bool fromUI;
        std::vector<SpritePtr> frames;
    };
    // The expected lists hold the sprites themselves and are compared by pointer, so a bundle has
    // to return the same object each time a path is loaded.
    for (const Case& c : std::vector<Case>{
             {false,
              {controller->bundle->LoadSprite("root/game/coin-1.png"),
               controller->bundle->LoadSprite("root/game/coin-2.png")}},
             {true, {controller->bundleUI->LoadSprite("ui/coin-1.png")}},
         }) {
        SCOPED_TRACE(c.fromUI ? "interface bundle" : "game bundle");
        GifImage* gif = Make({});
        gif->gifPath = "coin-";
        gif->loadResource = false;
        gif->frameSource = &PayTable::CurrentSprites;
        gif->fromUI = c.fromUI;
        gif->lstSprite = Frames(5);  // replaced by the load
        gif->Gif();
        // Checked before the step, so the load happens inside Gif and replaces the whole list:
        // five placeholders become two pictures or one.
        EXPECT_EQ(gif->lstSprite, c.frames);
        engine.Step();
        EXPECT_EQ(image->sprite, c.frames.front());
        engine.Destroy(object);
        engine.Step();
    }
}

// The bundles are open as in the test above and only the pay table is absent. The two frames given
// to Make are dropped, not kept as a fallback, and nothing plays.
TEST_F(GifImageBundleTest, WithoutAPayTableBundleFramesAreNone) {
    GifImage* gif = Make(Frames(2));
    gif->gifPath = "coin-";
    gif->loadResource = false;
    gif->frameSource = &PayTable::CurrentSprites;
    gif->Gif();
    EXPECT_TRUE(gif->lstSprite.empty());
    EXPECT_FALSE(gif->IsPlaying());
}

}  // namespace
}  // namespace nl
