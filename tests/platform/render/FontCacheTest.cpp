// The typeface of the renderer: from a file, from a bundle, and what it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/ContentBundle.h"
#include "platform/assets/ZipFixture.h"
#include "platform/render/FontCache.h"

namespace nl {
namespace {

// Reads the font file whole, in binary. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> DefaultFontBytes() {
    std::ifstream in(FontCache::kDefaultFontFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontCacheTest, ABadFontIsRefusedAndTheFontInUseStays) {
    FontCache fonts;
    std::string error;
    ASSERT_TRUE(fonts.LoadFile(FontCache::kDefaultFontFile, &error)) << error;
    // A refused font must leave this number as it is; a change would tell users of the cache that
    // the font in use is another one.
    const uint64_t generation = fonts.Generation();
    std::vector<uint8_t> truncated = DefaultFontBytes();
    // Keeps the beginning of a real font, so looking at the first bytes alone is not enough to
    // refuse it.
    truncated.resize(64);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a picture", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"the start of a font only", truncated},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an old message cannot pass for the new one.
        error.clear();
        EXPECT_FALSE(fonts.LoadBytes(c.bytes, c.what, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(fonts.Generation(), generation) << c.what;
        EXPECT_NE(fonts.Face(20), nullptr) << c.what;
    }
    EXPECT_FALSE(fonts.LoadFile("/nonexistent/font.ttf", &error));
    EXPECT_NE(fonts.Face(20), nullptr);
}

TEST(FontCacheTest, TheInterfaceBundleBringsItsFontAndSizesAreClamped) {
    FontCache fonts;
    EXPECT_EQ(fonts.Face(20), nullptr);  // no font yet: nothing to draw with
    std::string error;
    // The font is not the first entry, so it has to be found among the others; its path in the
    // bundle then becomes the name.
    ContentBundlePtr bundle = ContentBundle::Open(
        test::ZipBuilder().Add("ui/readme.txt", "x").Add("ui/fonts/face.ttf", DefaultFontBytes()).Build(),
        &error);
    ASSERT_NE(bundle, nullptr) << error;
    ASSERT_TRUE(fonts.LoadFromBundle(*bundle, &error)) << error;
    EXPECT_EQ(fonts.Name(), "ui/fonts/face.ttf");
    int small = 0;
    int huge = 0;
    // Sizes outside the range are not refused. Size 1 is measured like kMinPixelSize and 100000
    // like kMaxPixelSize, so each pair of heights below must be equal.
    ASSERT_TRUE(fonts.Measure("W", 1, false, false, nullptr, &small));
    ASSERT_TRUE(fonts.Measure("W", 100000, false, false, nullptr, &huge));
    int least = 0;
    int most = 0;
    fonts.Measure("W", FontCache::kMinPixelSize, false, false, nullptr, &least);
    fonts.Measure("W", FontCache::kMaxPixelSize, false, false, nullptr, &most);
    EXPECT_EQ(small, least);
    EXPECT_EQ(huge, most);

    ContentBundlePtr none = ContentBundle::Open(test::ZipBuilder().Add("ui/readme.txt", "x").Build(), &error);
    ASSERT_NE(none, nullptr) << error;
    // A bundle without a font is reported as a failure, but the font loaded before stays usable.
    EXPECT_FALSE(fonts.LoadFromBundle(*none, &error));
    EXPECT_NE(fonts.Face(20), nullptr);
}

// Sizes are remembered per face and text: a wider font loaded later, or the same text in
// another style or size, never gets the size measured before.
TEST(FontCacheTest, RememberedSizesFollowTheFontStyleAndSize) {
    const std::string text = "JACKPOT 1,000,000";
    auto width = [&](FontCache& fonts, int size, bool bold) {
        int w = 0;
        EXPECT_TRUE(fonts.Measure(text, size, bold, false, &w, nullptr));
        return w;
    };
    const std::string condensed = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";
    // A cache that has measured nothing else gives the true width of the condensed font, to
    // compare with later.
    FontCache fresh;
    ASSERT_TRUE(fresh.LoadFile(condensed));
    const int condensedWidth = width(fresh, 20, false);

    FontCache fonts;
    ASSERT_TRUE(fonts.LoadFile(FontCache::kDefaultFontFile));
    const int plain = width(fonts, 20, false);
    // The repeated call may be answered from memory and must agree with the first.
    EXPECT_EQ(width(fonts, 20, false), plain);
    EXPECT_GT(width(fonts, 20, true), plain);
    EXPECT_GT(width(fonts, 40, false), plain);
    // Text, size and style are the same as before and only the font differs, so a remembered width
    // that ignored the font would return plain here.
    ASSERT_TRUE(fonts.LoadFile(condensed));
    EXPECT_EQ(width(fonts, 20, false), condensedWidth);
    // Shows that the two fonts differ in width for this text; if they did not, the comparison
    // above would prove nothing.
    EXPECT_LT(condensedWidth, plain);
}

}  // namespace
}  // namespace nl
