// The rules of game bundles on real archives: every way a data file can leave a game without a
// pay table blocks it, with the reason the player is shown; what only looks or sounds wrong is
// a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/BadBundles.h"
#include "content/BundleFixture.h"
#include "content/GameBundleCheck.h"

namespace nl {
namespace {

using Check = GameBundleCheck;
using test::GameBundleBuilder;

// Opens archive bytes and reports the loader's own message when that fails. The expectation does
// not stop the test, so a failed open comes back as null.
ContentBundlePtr Open(const std::vector<uint8_t>& bytes) {
    std::string error;
    ContentBundlePtr bundle = ContentBundle::Open(bytes, &error);
    EXPECT_NE(bundle, nullptr) << error;
    return bundle;
}

// Keeps the report's order, so the texts can be read in the order the check found them.
std::vector<std::string> Texts(const Check::Report& report, Check::Severity severity) {
    std::vector<std::string> texts;
    for (const Check::Problem& p : report.problems) {
        if (p.severity == severity) {
            texts.push_back(p.text);
        }
    }
    return texts;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST(GameBundleCheckTest, EveryBundleWithoutAPlayablePayTableIsBlockedWithItsReason) {
    for (const test::BadBundle& bad : test::BadBundles()) {
        SCOPED_TRACE(bad.what);
        ContentBundlePtr bundle = Open(bad.bytes);
        ASSERT_NE(bundle, nullptr);
        // The cheaper depth has to find the same blocking problem as the full one, so both run
        // against each archive.
        for (Check::Depth depth : {Check::Depth::Playable, Check::Depth::Full}) {
            Check::Report report = Check::Check(*bundle, depth);
            EXPECT_FALSE(report.Usable());
            EXPECT_EQ(report.reason, bad.reason);
            EXPECT_NE(report.BlockingText().find(bad.textPart), std::string::npos) << report.BlockingText();
            // The table uses two reasons, Missing and Damaged, so every row that is not Missing
            // expects the damaged text.
            EXPECT_EQ(report.PlayerText(),
                      bad.reason == Check::Reason::Missing ? "GAME DATA MISSING" : "GAME DATA DAMAGED");
            // This has to be an assertion, since front() on an empty list is undefined.
            ASSERT_FALSE(report.problems.empty());
            EXPECT_EQ(report.problems.front().severity, Check::Severity::Blocking)
                << "blocking problems first";
        }
    }
}

TEST(GameBundleCheckTest, ALinkIsListedButNeverRead) {
    // Index 7 is the row "a data file that is a link". A row added above it in BadBundles() shifts
    // the index, and this test would then open another archive.
    ContentBundlePtr bundle = Open(test::BadBundles()[7].bytes);
    ASSERT_TRUE(bundle->Contains("root/game/DATA.txt"));
    EXPECT_TRUE(bundle->IsLink("root/game/DATA.txt"));
    EXPECT_FALSE(bundle->IsLink("root/game/avatar/a1.png"));
    EXPECT_EQ(bundle->LoadText("root/game/DATA.txt"), std::nullopt);
}

TEST(GameBundleCheckTest, APlayableGameHasNoProblemAndWarningsDoNotBlock) {
    ContentBundlePtr good = Open(GameBundleBuilder::Standard().Build());
    Check::Report clean = Check::Check(*good, Check::Depth::Full);
    EXPECT_TRUE(clean.Usable());
    // The streamed front() is evaluated only when the expectation fails, and then the list has an
    // entry to show.
    EXPECT_TRUE(clean.problems.empty()) << clean.problems.front().text;
    EXPECT_EQ(clean.PlayerText(), "");

    // A sound that is no sound, a picture that is no picture and a pay row given twice: the
    // game still opens, lint names each one.
    GameBundleBuilder odd = GameBundleBuilder::Standard(5);
    // Data() replaces the text Standard(5) set. The new text repeats a3, and the two raw entries
    // add one bad sound and one bad picture.
    odd.Raw("root/game/sounds/a2.wav", test::Bytes("RIFF....WAVEgarbage"))
        .Raw("root/game/avatar/a9.png", test::Bytes("not a png"))
        .Data("a1\na2\na3\na4\na5\na3\nWILD-3\nSCATTER\nBONUS\n");
    ContentBundlePtr bundle = Open(odd.Build());
    // At this depth the three oddities are not reported at all, not even as warnings.
    Check::Report playable = Check::Check(*bundle, Check::Depth::Playable);
    EXPECT_TRUE(playable.Usable()) << playable.BlockingText();
    EXPECT_TRUE(playable.problems.empty());
    Check::Report full = Check::Check(*bundle, Check::Depth::Full);
    EXPECT_TRUE(full.Usable());
    std::vector<std::string> warnings = Texts(full, Check::Severity::Warning);
    EXPECT_TRUE(AnyContains(warnings, "root/game/sounds/a2.wav is not a sound the game can play"));
    EXPECT_TRUE(AnyContains(warnings, "root/game/avatar/a9.png is not a picture the game can show"));
    EXPECT_TRUE(AnyContains(warnings, "symbol 'a3' is listed twice"));
    // The exact count shows that nothing else in the standard game draws a warning.
    EXPECT_EQ(warnings.size(), 3u) << ::testing::PrintToString(warnings);
}

}  // namespace
}  // namespace nl
