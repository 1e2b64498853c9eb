// The PAR sheet's page as a game maker sees it: opened by a real browser (headless chromium), which
// draws it to a PNG kept in the build folder (artifacts/par-sheet.png); the charts must be on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"
#include "platform/base/Picture.h"

namespace nl {
namespace {

using test::GameBundleBuilder;
using test::ProgramRun;
using test::ReadAll;
using test::RunProgram;
using test::TempDir;
using test::WriteBytes;

const std::string kSim = NINELINES_TEST_BINARY_DIR "/ninelines-sim";
const std::string kBrowser = "/usr/bin/chromium";

// Pixels of exactly this colour.
int64_t CountColour(const Picture& p, uint8_t r, uint8_t g, uint8_t b) {
    int64_t n = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
        n += p.rgba[i] == r && p.rgba[i + 1] == g && p.rgba[i + 2] == b ? 1 : 0;
    }
    return n;
}

TEST(ParPageBrowserTest, ChromiumDrawsTheSheetWithItsCharts) {
    ASSERT_EQ(access(kBrowser.c_str(), X_OK), 0) << "chromium is missing: scripts/setup.sh installs it";
    TempDir dir;
    // A name with mark-up in it: the page shows it as text.
    const std::string bundle = dir / "ten<i>.zip";
    GameBundleBuilder b;
    b.Avatars({"a1", "a2", "a3", "a4", "a5", "a6", "wild", "scatter", "bonus", "other"});
    b.Data("a1\na2\na3\na4\na5\na6\nWILD\nSCATTER\nBONUS\nOTHER\n");
    WriteBytes(bundle, b.Build());
    const ProgramRun sheet = RunProgram(kSim,
                                        {"--par", "--bundle", bundle, "--out", dir / "sheet", "--spins",
                                         "20000", "--chunk-spins", "5000", "--sessions", "20", "--jobs", "4"},
                                        dir.Path());
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    const std::string html = ReadAll(dir / "sheet/par.html");
    EXPECT_NE(html.find("ten&lt;i&gt;.zip"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);

    const std::string shot = dir / "shot.png";
    std::vector<std::string> args = {"60",
                                     kBrowser,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--user-data-dir=" + dir / "profile",
                                     "--window-size=1200,6000",
                                     "--screenshot=" + shot};
    // The browser's sandbox cannot start as root; only then does it go without.
    if (geteuid() == 0) {
        args.push_back("--no-sandbox");
    }
    args.push_back("file://" + dir / "sheet/par.html");
    const ProgramRun browser = RunProgram("/usr/bin/timeout", args, dir.Path());
    ASSERT_EQ(browser.status, 0) << browser.err;
    const std::string png = ReadAll(shot);
    ASSERT_FALSE(png.empty()) << browser.err;

    std::error_code ec;
    const std::filesystem::path artifacts = std::filesystem::path(NINELINES_TEST_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(artifacts, ec);
    std::filesystem::copy_file(shot, artifacts / "par-sheet.png",
                               std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();

    const std::optional<Picture> picture =
        Picture::DecodePng(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 1200);
    EXPECT_EQ(picture->height, 6000);
    // The win distribution's bars (one chart per table) and the session's lines, each in a colour
    // of its own: the median and both quartiles.
    EXPECT_GT(CountColour(*picture, 0x3a, 0x78, 0xc2), 2000) << "no distribution bars drawn";
    EXPECT_GT(CountColour(*picture, 0xc2, 0x55, 0x3a), 100) << "no session curve drawn";
    EXPECT_GT(CountColour(*picture, 0x2e, 0x8b, 0x57), 50) << "no lower quartile drawn";
    EXPECT_GT(CountColour(*picture, 0x7a, 0x4f, 0xb0), 50) << "no upper quartile drawn";
    // Every chart names its axes and marks them with ticks.
    EXPECT_NE(html.find("spins played"), std::string::npos);
    EXPECT_NE(html.find("round win (total bets)"), std::string::npos);
    EXPECT_GE(std::count(html.begin(), html.end(), '%'), 100);
}

}  // namespace
}  // namespace nl
