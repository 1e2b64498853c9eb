// Screenshots as files: written whole or not at all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/Picture.h"
#include "platform/render/Screenshot.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

// Each test gets a new folder of its own, so files left by one test cannot satisfy or upset the
// checks of another.
class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ninelines-shot-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
        // array, and dir can only be taken from it after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // With an error code passed in, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(ScreenshotTest, APictureIsWrittenAsAPngInFoldersMadeForIt) {
    Picture picture(3, 2);
    // The last pixel of the 3 x 2 picture gets four different bytes, so flipped rows or columns,
    // swapped channels or a lost alpha would show after the round trip.
    picture.SetPixel(2, 1, 0x11223344);
    const fs::path path = dir / "a/b/shot.png";
    std::string error;
    ASSERT_TRUE(Screenshot::SavePng(picture, path.string(), &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<Picture> back = Picture::DecodePng(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->PixelAt(2, 1), 0x11223344u);
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));
}

TEST_F(ScreenshotTest, AFailedWriteLeavesNoFileAndSaysWhy) {
    Picture picture(2, 2);
    std::string error;
    // The target is a folder: the picture cannot take its place.
    fs::create_directories(dir / "taken");
    EXPECT_FALSE(Screenshot::SavePng(picture, (dir / "taken").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists((dir / "taken").string() + ".partial"));
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    // The message may still be the one from the first failure, so these calls are judged by their
    // result alone.
    EXPECT_FALSE(Screenshot::SavePng(picture, "", &error));
    EXPECT_FALSE(Screenshot::SavePng(Picture(), (dir / "empty.png").string(), &error));
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
}

}  // namespace
}  // namespace nl
