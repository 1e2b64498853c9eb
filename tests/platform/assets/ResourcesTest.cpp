/*
 * Tests the static Resources loader against a real folder tree made afresh for each fixture test.
 * SetUp writes pictures, non-pictures and symbolic links under a temporary root, then points
 * Resources at it; TearDown goes back to the default folder and deletes the tree. Each picture has
 * its own width, so a test can tell which file was loaded even when names are alike. The last test
 * works without the fixture and checks which folder is used when none is set.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <source_location>
#include <string>
#include <vector>

#include "platform/assets/Resources.h"
#include "platform/base/Picture.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

// A folder under /tmp with built-in resources in "res" and a file outside them.
class ResourcesTest : public testing::Test {
protected:
    // Each file has a role: coin-0 has an upper-case extension, readme.txt and broken.png must not
    // load, and the files outside "res" must stay out of reach. Two links lead out of the root and
    // one, link-in.png, leads to a picture inside it.
    void SetUp() override {
        char pattern[] = "/tmp/ninelines-resources-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and is copied to dir_ afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        root_ = dir_ + "/res";
        Png(root_ + "/ui/coins/coin-2.png", 2);
        Png(root_ + "/ui/coins/coin-1.png", 1);
        Png(root_ + "/ui/coins/big/coin-0.PNG", 3);
        Png(root_ + "/ui/star.png", 4);
        Write(root_ + "/ui/coins/readme.txt", "not a picture");
        Write(root_ + "/ui/coins/broken.png", "\x89PNG but nothing after");
        Png(dir_ + "/outside.png", 5);
        Png(dir_ + "/outdir/secret.png", 6);
        fs::create_symlink(dir_ + "/outside.png", root_ + "/ui/coins/link-out.png");
        fs::create_symlink(dir_ + "/outdir", root_ + "/ui/linked-dir");
        fs::create_symlink(root_ + "/ui/star.png", root_ + "/ui/coins/link-in.png");
        Resources::SetFolder(root_);
    }
    // The folder setting is static and would outlive the test, so it is put back. The error_code
    // overload keeps a failed clean-up from throwing.
    void TearDown() override {
        Resources::SetFolder("");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static void Write(const std::string& path, const std::string& bytes) {
        // Makes missing parent folders first, so SetUp can list files in any order.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A picture whose width tells the files apart.
    static void Png(const std::string& path, int width) {
        std::vector<uint8_t> bytes = Picture(width, 1).EncodePng();
        Write(path, std::string(bytes.begin(), bytes.end()));
    }
    // Gives "name:width", such as "coin-2:2", so one comparison covers the order, the names and
    // the file behind each sprite.
    static std::vector<std::string> Names(const std::vector<SpritePtr>& sprites) {
        std::vector<std::string> names;
        for (const SpritePtr& s : sprites) {
            names.push_back(s->name + ":" + std::to_string(s->picture->width));
        }
        return names;
    }

    std::string dir_;
    std::string root_;
};

TEST_F(ResourcesTest, LoadAllTakesEveryPictureUnderTheFolderSortedByPathAndKeepsThem) {
    // Captured and dropped, as the folder holds a broken picture on purpose.
    testing::internal::CaptureStderr();
    std::vector<SpritePtr> sprites = Resources::LoadAll("ui/coins");
    testing::internal::GetCapturedStderr();
    // big/coin-0 sorts first by its path; the link inside the folder counts, the one out does not.
    EXPECT_EQ(Names(sprites), (std::vector<std::string>{"coin-0:3", "coin-1:1", "coin-2:2", "star:4"}));
    EXPECT_TRUE(Resources::IsCached("ui/coins/coin-1.png"));
    EXPECT_TRUE(Resources::IsCached("ui/star.png")) << "a link is kept under what it leads to";
    // Compares pointers, and asks without the extension, so both spellings must lead to one cached
    // sprite.
    EXPECT_EQ(Resources::LoadSprite("ui/coins/coin-1"), sprites[1]) << "the second load is the cached one";

    // A trailing slash, a leading "./" and a doubled slash must all name the same folder.
    EXPECT_EQ(Names(Resources::LoadAll("ui/coins/big/")), std::vector<std::string>{"coin-0:3"});
    EXPECT_EQ(Names(Resources::LoadAll("./ui//coins/big")), std::vector<std::string>{"coin-0:3"});
    EXPECT_TRUE(Resources::LoadAll("ui/nothing-here").empty());
    EXPECT_TRUE(Resources::LoadAll("ui/star.png").empty()) << "a file is not a folder";
}

TEST_F(ResourcesTest, FramesKeepTheirNumberingPastNine) {
    // Written out of order, so the order of creation cannot pass for sorting. Plain text order
    // would give 1, 10, 11, 2; the numbers have to be compared as numbers.
    for (int i : {10, 2, 1, 11}) {
        Png(root_ + "/frames/x-" + std::to_string(i) + ".png", i);
    }
    EXPECT_EQ(Names(Resources::LoadAll("frames")),
              (std::vector<std::string>{"x-1:1", "x-2:2", "x-10:10", "x-11:11"}));
}

TEST_F(ResourcesTest, LoadSpriteFindsAPictureWithOrWithoutItsExtension) {
    struct Case {
        std::string path;
        int width;  // 0: nothing
    };
    const std::vector<Case> cases = {{"ui/star", 4},
                                     {"ui/star.png", 4},
                                     {"ui/coins/big/coin-0.PNG", 3},
                                     {"ui/coins/readme.txt", 0},
                                     {"ui/coins/readme", 0},
                                     {"ui/missing", 0},
                                     {"ui", 0},
                                     {"", 0}};
    for (const Case& c : cases) {
        SpritePtr sprite = Resources::LoadSprite(c.path);
        if (c.width == 0) {
            EXPECT_EQ(sprite, nullptr) << c.path;
        } else {
            ASSERT_NE(sprite, nullptr) << c.path;
            EXPECT_EQ(sprite->picture->width, c.width) << c.path;
        }
    }
    // Kept out of the table because it also checks the message: the file has a picture's extension
    // but its content cannot be decoded.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Resources::LoadSprite("ui/coins/broken"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a picture"), std::string::npos);
}

TEST_F(ResourcesTest, NoPathReachesOutsideTheFolder) {
    // Tries parent segments, absolute paths, a link to a file and a path through a linked folder,
    // mostly with and without the extension, since the search for an extension must not get past
    // the check either.
    const std::vector<std::string> paths = {
        "../outside.png",           "../outside",
        "ui/../../outside.png",
        "ui/../ui/star.png",  // inside, but ".." is refused outright
        dir_ + "/outside.png",      "/" + dir_ + "/outside.png",
        "ui/coins/link-out.png",    "ui/coins/link-out",
        "ui/linked-dir/secret.png", "ui/linked-dir/secret",
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(Resources::LoadSprite(path), nullptr) << path;
        // A refused path must not leave a cache entry behind that a later load could return.
        EXPECT_FALSE(Resources::IsCached(path)) << path;
    }
    for (const std::string& folder : {std::string(".."), std::string("../outdir"), dir_ + "/outdir",
                                      std::string("ui/linked-dir"), std::string("ui/..")}) {
        EXPECT_TRUE(Resources::LoadAll(folder).empty()) << folder;
    }
    testing::internal::CaptureStderr();
    // The five are coin-0, coin-1, coin-2, star.png and link-in.png, which leads to the star
    // again. Entering linked-dir would add secret.png as a sixth.
    EXPECT_EQ(Names(Resources::LoadAll("ui")).size(), 5u) << "the linked folder is not entered";
    testing::internal::GetCapturedStderr();
}

TEST(ResourcesFolderTest, TheDefaultIsTheSourceTreesContentFolderWhenNothingIsBesideTheProgram) {
    Resources::SetFolder("");
    // On Linux /proc/self/exe links to the running program, so this is a "resources" folder beside
    // the test binary. Where one exists it takes precedence, and the rest of the test does not
    // apply.
    const fs::path exeResources = fs::read_symlink("/proc/self/exe").parent_path() / "resources";
    if (fs::exists(exeResources)) {
        EXPECT_EQ(Resources::Folder(), exeResources.string());
        return;
    }
    // tests/platform/assets/ResourcesTest.cpp -> the tree's top -> content/
    const fs::path top = fs::path(std::source_location::current().file_name())
                             .parent_path()
                             .parent_path()
                             .parent_path()
                             .parent_path();
    // Both sides are made canonical because the compiler may record the source path in relative
    // form. The weak variant also accepts a path that does not exist.
    EXPECT_EQ(fs::weakly_canonical(Resources::Folder()), fs::weakly_canonical(top / "content"));
    // A folder that is set comes back as given, even though nothing exists there.
    Resources::SetFolder("/somewhere/else");
    EXPECT_EQ(Resources::Folder(), "/somewhere/else");
    Resources::SetFolder("");
}

}  // namespace
}  // namespace nl
