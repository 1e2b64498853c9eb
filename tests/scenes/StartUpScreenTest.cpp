// The loading screen as a player sees it: its progress, then the game; a failed start-up says
// so and offers to try again.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameContentFixture.h"
#include "platform/ui/Text.h"

namespace nl {
namespace {

using test::AnyPixel;
using test::Rgb;

class StartUpScreenTest : public test::GameContentFixture {};

// Pixel checks compare against this colour, so it has to follow any change to the gradient.
const Rgb kBackdrop{42, 20, 88};  // the top of the backdrop's gradient

TEST_F(StartUpScreenTest, TheLoadingScreenShowsItsProgressThenOpensTheGame) {
    StartGame();
    // One step is enough to draw the loading screen, and the shot is taken before the wait below
    // lets the game open.
    engine->Step(1);
    const Picture p = Shot("loading_screen");
    Text* progress = engine->ActiveScene()->Find("Canvas/Loading/Progress")->GetComponent<Text>();
    // rfind with position 0 tries the start of the text alone, so this asks for a prefix and
    // leaves the changing percentage open.
    EXPECT_EQ(progress->PlainText().rfind("DATA LOADING ", 0), 0u) << progress->PlainText();
    EXPECT_TRUE(test::Near(test::At(p, 20, 20), kBackdrop)) << test::Describe(test::At(p, 20, 20));
    auto lit = test::DifferentFrom(kBackdrop, 60);
    EXPECT_TRUE(AnyPixel(p, BoxOf("Canvas/Loading/Progress"), lit));
    auto gold = [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 120; };
    EXPECT_TRUE(AnyPixel(p, BoxOf("Canvas/Loading/Title"), gold));
    // The same test as for the progress text, negated: the gradient behind the button must stay
    // within the tolerance of 60 from kBackdrop, or the empty box would count as lit.
    EXPECT_FALSE(AnyPixel(p, BoxOf("Canvas/Loading/Retry"), lit));  // nothing has failed

    ASSERT_TRUE(RunUntil([this] { return InGame(); }));
    EXPECT_EQ(AssetBundleController::Instance->lastError, "");
}

TEST_F(StartUpScreenTest, AFailedStartUpSaysWhyAndRetryLoadsTheGame) {
    // The list has to be gone before StartGame(), so that the start-up check meets the gap on its
    // first try.
    std::filesystem::remove(content_.Folder() + "/data4.txt");
    StartGame();
    ASSERT_TRUE(RunUntil([] { return !AssetBundleController::Instance->lastError.empty(); }));
    // The wait ends on the controller's lastError; this further step gives the scene a frame to
    // show it before the picture is taken.
    engine->Step(1);
    const Picture p = Shot("loading_screen_failed");
    Text* error = engine->ActiveScene()->Find("Canvas/Loading/Error")->GetComponent<Text>();
    EXPECT_NE(error->PlainText().find("could not be loaded"), std::string::npos) << error->PlainText();
    EXPECT_NE(error->PlainText().find("content list"), std::string::npos) << error->PlainText();
    auto lit = test::DifferentFrom(kBackdrop, 60);
    EXPECT_TRUE(AnyPixel(p, BoxOf("Canvas/Loading/Error"), lit));
    auto retryRed = [](Rgb c) { return c.r > 150 && c.g < 100; };
    EXPECT_TRUE(AnyPixel(p, BoxOf("Canvas/Loading/Retry"), retryRed));

    // The list is back: the retry button starts the check again and the game opens.
    test::WriteFile(content_.Folder() + "/data4.txt", R"({"Items":[{"Name":"fruits","LevelRequire":0}]})");
    std::string why;
    ASSERT_TRUE(Input::Instance().Click("Retry", &why)) << why;
    ASSERT_TRUE(RunUntil([this] { return InGame(); })) << AssetBundleController::Instance->lastError;
}

TEST_F(StartUpScreenTest, AnUnreachableServerIsReportedInsteadOfWaitingForEver) {
    // A port that nothing listens on: the server is stopped before the game starts.
    const std::string url = ContentUrl();
    // The URL is read before Stop(), while the server still holds its port.
    server_->Stop();
    StartGame(url);
    ASSERT_TRUE(RunUntil([] { return !AssetBundleController::Instance->lastError.empty(); }));
    engine->Step(1);
    // An active retry button and an unchanged scene name together show that start-up gave up
    // waiting and stayed where the player can try again.
    EXPECT_TRUE(engine->ActiveScene()->Find("Canvas/Loading/Retry")->ActiveSelf());
    EXPECT_EQ(engine->ActiveScene()->Name(), StartUpScene::kSceneName);
}

TEST(StartUpScenePercent, ReadsTheNumberBeforeTheSign) {
    struct Case {
        const char* text;
        int percent;
    };
    // A result of -1 means no usable number: the sign is missing, no digit precedes it, or the
    // number is too long, as 1234% gives neither 1234 nor 234.
    const Case cases[] = {{"DATA LOADING 0%", 0},
                          {"DATA LOADING 75%", 75},
                          {"DATA LOADING 100%", 100},
                          {"DATA LOADING", -1},
                          {"%", -1},
                          {"LOADING 1234%", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(StartUpScene::ParsePercent(c.text), c.percent) << c.text;
    }
}

}  // namespace
}  // namespace nl
