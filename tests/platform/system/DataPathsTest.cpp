/*
 * Checks which data and cache folders come out of the environment and the overrides, and how
 * missing folders are made. The lookups depend on state shared by the whole process: three
 * environment variables and the two overrides held by DataPaths. The fixture therefore records the
 * variables before each test, and its teardown puts them back and sets both overrides anew. Each
 * test also has a temporary folder of its own for whatever it creates.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/DataPaths.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

class DataPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nl-datapaths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from an empty one, so that the teardown
            // unsets it again. The value is copied because a later setenv may invalidate the
            // pointer from getenv.
            savedEnv_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : savedEnv_) {
            SetEnv(name.c_str(), value);
        }
        DataPaths::SetDataDir("");
        DataPaths::SetCacheDir("");
        fs::remove_all(dir_);
    }
    static void SetEnv(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::string dir_;
    std::map<std::string, std::optional<std::string>> savedEnv_;
};

TEST_F(DataPathsTest, FoldersFollowOverridesThenXdgThenHome) {
    struct Case {
        const char* what;
        std::optional<std::string> xdgData, xdgCache, home;
        std::string dataOverride, cacheOverride;
        std::string data, cache;
    };
    // An override is used as the whole folder, with only a missing slash added: "/o/d" gives
    // "/o/d/", without the "ninelines/" that is appended to an XDG folder.
    const std::vector<Case> cases = {
        {"xdg set", "/x/data", "/x/cache", "/home/p", "", "", "/x/data/ninelines/",
         "/x/cache/ninelines/bundles/"},
        {"xdg with slash", "/x/data/", "/x/cache/", "/home/p", "", "", "/x/data/ninelines/",
         "/x/cache/ninelines/bundles/"},
        {"xdg unset", std::nullopt, std::nullopt, "/home/p", "", "", "/home/p/.local/share/ninelines/",
         "/home/p/.cache/ninelines/bundles/"},
        {"xdg empty", "", "", "/home/p", "", "", "/home/p/.local/share/ninelines/",
         "/home/p/.cache/ninelines/bundles/"},
        {"xdg relative is ignored", "rel/data", "rel/cache", "/home/p", "", "",
         "/home/p/.local/share/ninelines/", "/home/p/.cache/ninelines/bundles/"},
        {"overrides win", "/x/data", "/x/cache", "/home/p", "/o/d", "/o/c/", "/o/d/", "/o/c/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case sets all five inputs, so nothing carries over from the case before it.
        SetEnv("XDG_DATA_HOME", c.xdgData);
        SetEnv("XDG_CACHE_HOME", c.xdgCache);
        SetEnv("HOME", c.home);
        DataPaths::SetDataDir(c.dataOverride);
        DataPaths::SetCacheDir(c.cacheOverride);
        EXPECT_EQ(DataPaths::DataDir(), c.data);
        EXPECT_EQ(DataPaths::CacheDir(), c.cache);
        EXPECT_EQ(DataPaths::PrefsFile(), c.data + "prefs.sqlite3");
    }
}

TEST_F(DataPathsTest, RelativeOverrideIsFixedAtTheWorkingFolderOfTheCall) {
    fs::path before = fs::current_path();
    fs::current_path(dir_);
    DataPaths::SetDataDir("mine");
    // The working folder changes back before the lookup, so a path resolved only in DataDir would
    // land under the old folder and fail the check.
    fs::current_path(before);
    EXPECT_EQ(DataPaths::DataDir(), dir_ + "/mine/");
}

TEST_F(DataPathsTest, EnsureDirMakesMissingFoldersPrivate) {
    // mkdtemp makes the folder with mode 0700. Widening it to 0755 lets the last check tell a
    // folder left alone from one that was made private.
    fs::permissions(dir_, fs::perms(0755));
    std::string nested = dir_ + "/a/b/c";
    ASSERT_TRUE(DataPaths::EnsureDir(nested + "/"));
    for (const std::string& made : {dir_ + "/a", dir_ + "/a/b", nested}) {
        SCOPED_TRACE(made);
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode
        // must be exactly 0700 for the parents as well as the innermost folder.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // An existing folder is accepted as it is.
    EXPECT_TRUE(DataPaths::EnsureDir(dir_));
    EXPECT_EQ(fs::status(dir_).permissions(), fs::perms(0755));
}

TEST_F(DataPathsTest, EnsureDirFailsWhereNoFolderCanBe) {
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // EnsureDir meets it.
    std::ofstream(dir_ + "/file") << "x";
    EXPECT_FALSE(DataPaths::EnsureDir(dir_ + "/file"));
    EXPECT_FALSE(DataPaths::EnsureDir(dir_ + "/file/sub"));
    EXPECT_FALSE(DataPaths::EnsureDir(""));
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/file"));
}

}  // namespace
}  // namespace nl
