/*
 * Checks the on-disk cache of downloaded asset archives against a local HTTP server that can
 * answer properly, break off or send rubbish. The cache is one shared instance, so each test
 * points it at a fresh temporary folder and hands it back afterwards. A load advances only while
 * the web client is polled, which Finish does until the load ends. Request counts kept by the
 * server tell a download from a cache hit, and listings of the folder show whether anything was
 * left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/assets/BundleCache.h"
#include "platform/assets/ZipFixture.h"
#include "platform/net/TestHttpServer.h"
#include "platform/net/WebClient.h"
#include "platform/system/DataPaths.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

class BundleCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a modifiable array and
        // not a pointer to a literal.
        char dirTemplate[] = "/tmp/nl_bundles_XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        root_ = dirTemplate;
        // Only the parent exists at this point; the cache has to make this folder itself, which a
        // later test relies on.
        folder_ = root_ / "cache";
        cache().SetFolder(folder_.string());

        // Names are given in mixed case on purpose, as the bundle reports them in lower case. The
        // picture entry is never decoded, so its content does not matter.
        game_ = test::ZipBuilder().Add("DATA.txt", "symbols").Add("Sprites/Cherry.png", "not a png").Build();
        ASSERT_FALSE(game_.empty());
        auto& s = server_.server();
        // The part after /Android/ is the key in hits_, and unknown names are counted before they
        // get their 404. The lock is needed because the handler runs on a server thread; game_ is
        // not changed after SetUp and is read without it.
        s.Get("/Android/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++hits_[req.matches[1]];
            if (req.matches[1] == "game") {
                res.set_content(std::string(game_.begin(), game_.end()), "application/octet-stream");
            } else {
                res.status = 404;
            }
        });
        // Announces the whole archive, sends a tenth of it, then drops the connection.
        s.Get("/truncated", [this](const httplib::Request&, httplib::Response& res) {
            // The full size is announced up front, and returning false ends the transfer early, so
            // the client can tell that bytes are missing.
            res.set_content_provider(
                game_.size(), "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
                    sink.write(reinterpret_cast<const char*>(game_.data()), game_.size() / 10);
                    return false;
                });
        });
        // The archive without its closing record: it starts like a zip but cannot be opened.
        s.Get("/corrupt", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(game_.begin(), game_.end() - 12), "application/octet-stream");
        });
        // Sent with a success status, so only the content shows that this is not an archive.
        s.Get("/html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>gateway error</html>", "text/html");
        });
        ASSERT_TRUE(server_.Start());
    }

    void TearDown() override {
        // Open transfers are finished before the folder is removed, so none can write into it
        // afterwards or run on into the next test.
        WebClient::Instance().PollUntilIdle(5);
        cache().SetFolder("");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static BundleCache& cache() { return BundleCache::Instance(); }

    std::string GameUrl() const { return server_.Url() + "Android/game"; }

    int Hits(const std::string& name) {
        // A name that was never requested reads as 0, since the map creates the entry on lookup.
        std::lock_guard lock(mutex_);
        return hits_[name];
    }

    // Runs a load to its end the way a routine would: polling the client, asking the load.
    static void Finish(const std::shared_ptr<BundleLoad>& load) {
        // The bound turns a load that never ends into a failure instead of a hang. The ASSERT
        // below leaves only this helper, so the calling test still runs on after it fails.
        for (int i = 0; i < 10000 && !load->IsDone(); ++i) {
            WebClient::Instance().PollUntilIdle(0.001);
        }
        ASSERT_TRUE(load->IsDone());
    }

    // Errors end the listing instead of throwing, so a folder that does not exist yet counts as
    // empty.
    std::set<std::string> FilesInFolder() const {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        return names;
    }

    static void Write(const fs::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path root_, folder_;
    std::vector<uint8_t> game_;
    test::TestHttpServer server_;
    std::mutex mutex_;
    std::map<std::string, int> hits_;
};

TEST_F(BundleCacheTest, DownloadsOnceThenReadsFromTheCache) {
    EXPECT_FALSE(cache().Contains(GameUrl(), 0));
    auto first = cache().Load(GameUrl(), 0);
    Finish(first);
    EXPECT_EQ(first->Error(), "");
    EXPECT_FALSE(first->FromCache());
    EXPECT_EQ(first->Progress(), 1.0f);
    ASSERT_NE(first->Bundle(), nullptr);
    EXPECT_EQ(first->Bundle()->AssetNames(), (std::vector<std::string>{"data.txt", "sprites/cherry.png"}));
    EXPECT_EQ(Hits("game"), 1);
    EXPECT_TRUE(cache().Contains(GameUrl(), 0));
    // Exactly one file: the finished entry, with no partial download beside it.
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{BundleCache::FileName(GameUrl(), 0)}));

    auto second = cache().Load(GameUrl(), 0);
    // Checked without polling: a cached bundle is ready when Load returns.
    ASSERT_TRUE(second->IsDone());
    EXPECT_TRUE(second->FromCache());
    EXPECT_EQ(second->Error(), "");
    EXPECT_EQ(second->Progress(), 1.0f);
    ASSERT_NE(second->Bundle(), nullptr);
    EXPECT_EQ(second->Bundle()->LoadText("data.txt"), "symbols");
    // Gives a stray request time to reach the server; otherwise the count below could be read too
    // early.
    WebClient::Instance().PollUntilIdle(1);
    EXPECT_EQ(Hits("game"), 1);
}

TEST_F(BundleCacheTest, EntryNamesComeFromAHashOfAddressAndVersion) {
    // The slashes, dots and question mark of the address must not reach the file name, or an entry
    // could land outside the folder.
    const std::string hostile = server_.Url() + "Android/../../etc/passwd?x=/y";
    const std::string names[] = {BundleCache::FileName(GameUrl(), 0), BundleCache::FileName(GameUrl(), 1),
                                 BundleCache::FileName(hostile, 0), BundleCache::FileName("", 0)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // 16 lower-case hexadecimal digits and the 7 characters of ".bundle" make 23, so the first
        // character that is no such digit stands at index 16.
        EXPECT_EQ(name.size(), 23u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 16u);
        EXPECT_EQ(name.substr(16), ".bundle");
    }
    EXPECT_EQ((std::set<std::string>(std::begin(names), std::end(names)).size()), std::size(names));
    EXPECT_EQ(BundleCache::FileName(GameUrl(), 1), BundleCache::FileName(GameUrl(), 1));
}

TEST_F(BundleCacheTest, VersionsAreSeparateEntries) {
    auto v0 = cache().Load(GameUrl(), 0);
    Finish(v0);
    EXPECT_FALSE(cache().Contains(GameUrl(), 1));
    auto v1 = cache().Load(GameUrl(), 1);
    Finish(v1);
    EXPECT_FALSE(v1->FromCache());
    // The same address with another version is fetched again; an entry of version 0 never answers
    // for version 1.
    EXPECT_EQ(Hits("game"), 2);
    EXPECT_TRUE(cache().Contains(GameUrl(), 0));
    EXPECT_TRUE(cache().Contains(GameUrl(), 1));
    EXPECT_EQ(FilesInFolder().size(), 2u);
}

TEST_F(BundleCacheTest, ClearRemovesOnlyTheFilesOfTheCache) {
    Finish(cache().Load(GameUrl(), 0));
    Finish(cache().Load(GameUrl(), 7));
    // Shaped like an unfinished download: 16 digits, ".part" and 16 more. Clear goes by the form
    // of the name, so it removes this file although no load of this run made it, and keeps the
    // upper-case name below, which does not fit.
    const std::string leftover = "0123456789abcdef.part00000000deadbeef";
    Write(folder_ / leftover, "half a download");
    Write(folder_ / "notes.txt", "keep me");
    Write(folder_ / "0123456789ABCDEF.bundle", "not a name the cache makes");

    EXPECT_TRUE(cache().Clear());
    EXPECT_FALSE(cache().Contains(GameUrl(), 0));
    EXPECT_FALSE(cache().Contains(GameUrl(), 7));
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"notes.txt", "0123456789ABCDEF.bundle"}));

    auto again = cache().Load(GameUrl(), 0);
    Finish(again);
    EXPECT_FALSE(again->FromCache());
    // Three downloads in all: versions 0 and 7 before clearing, and version 0 once more after it.
    EXPECT_EQ(Hits("game"), 3);
}

TEST_F(BundleCacheTest, ClearOfAMissingFolderSucceeds) {
    cache().SetFolder((root_ / "never-made").string());
    // Nothing to remove counts as success, and clearing must not create the folder.
    EXPECT_TRUE(cache().Clear());
    EXPECT_FALSE(fs::exists(root_ / "never-made"));
}

TEST_F(BundleCacheTest, BrokenDownloadsLeaveNothingBehind) {
    test::RefusingPort refusing;
    ASSERT_GT(refusing.Port(), 0);
    // Each address fails at a different stage: a transfer cut short, an archive that cannot be
    // opened, content of another kind, an HTTP error and a refused connection.
    const std::string urls[] = {
        server_.Url() + "truncated",       server_.Url() + "corrupt",       server_.Url() + "html",
        server_.Url() + "Android/missing", refusing.Url() + "Android/game",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        auto load = cache().Load(url, 0);
        Finish(load);
        EXPECT_NE(load->Error(), "");
        EXPECT_EQ(load->Bundle(), nullptr);
        EXPECT_FALSE(load->FromCache());
        EXPECT_FALSE(cache().Contains(url, 0));
        EXPECT_EQ(FilesInFolder(), std::set<std::string>{});
    }
}

TEST_F(BundleCacheTest, ADamagedEntryIsDownloadedAgain) {
    Finish(cache().Load(GameUrl(), 0));
    const fs::path entry = folder_ / BundleCache::FileName(GameUrl(), 0);
    // Shares its first 16 digits with the entry, so it counts as a leftover of the same bundle,
    // and the next load of that bundle has to remove it.
    const std::string stale = BundleCache::FileName(GameUrl(), 0).substr(0, 16) + ".part0000000000000001";
    // One entry is empty; the other begins with a zip signature and is long enough, so it is found
    // out only when it is opened.
    const std::string damaged[] = {"", "PK\x03\x04 garbage that is long enough to pass the size check"};
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content.size());
        Write(entry, content);
        Write(folder_ / stale, "left by a crash");
        // The count grows from round to round, so each round compares with its own starting value.
        int before = Hits("game");
        auto load = cache().Load(GameUrl(), 0);
        Finish(load);
        EXPECT_EQ(load->Error(), "");
        EXPECT_FALSE(load->FromCache());
        ASSERT_NE(load->Bundle(), nullptr);
        EXPECT_EQ(Hits("game"), before + 1);
        EXPECT_EQ(FilesInFolder(), (std::set<std::string>{entry.filename().string()}));
        EXPECT_TRUE(cache().Load(GameUrl(), 0)->FromCache());
    }

    // Dropped even when the download that should replace it fails.
    const std::string missing = server_.Url() + "Android/missing";
    // The damaged file must not survive the failed download, or Contains would go on reporting an
    // entry that cannot be used.
    Write(folder_ / BundleCache::FileName(missing, 0), "junk");
    auto load = cache().Load(missing, 0);
    Finish(load);
    EXPECT_EQ(load->Error(), "HTTP 404");
    EXPECT_FALSE(cache().Contains(missing, 0));
}

TEST_F(BundleCacheTest, AnUnusableFolderFailsWithoutDownloading) {
    // A folder cannot be created below a plain file, whatever rights the test runs with, which
    // makes this failure dependable.
    Write(root_ / "plain-file", "x");
    cache().SetFolder((root_ / "plain-file" / "bundles").string());
    EXPECT_FALSE(cache().IsReady());
    auto load = cache().Load(GameUrl(), 0);
    // The failure is known at once, before any polling, as there would be nowhere to store the
    // download.
    EXPECT_TRUE(load->IsDone());
    EXPECT_NE(load->Error(), "");
    EXPECT_EQ(load->Bundle(), nullptr);
    WebClient::Instance().PollUntilIdle(1);
    EXPECT_EQ(Hits("game"), 0);
}

TEST_F(BundleCacheTest, TheFolderIsMadeOnFirstUseAndDefaultsToTheUserCache) {
    EXPECT_FALSE(fs::exists(folder_));
    // IsReady is more than a query: it creates the folder if it is missing.
    EXPECT_TRUE(cache().IsReady());
    EXPECT_TRUE(fs::is_directory(folder_));

    // The user cache is moved below root_, so the default location is tested without touching the
    // real one and TearDown removes it. The setting is shared by the whole process and is
    // therefore reset at the end.
    DataPaths::SetCacheDir((root_ / "user-cache").string());
    cache().SetFolder("");
    EXPECT_EQ(cache().Folder(), DataPaths::CacheDir());
    Finish(cache().Load(GameUrl(), 0));
    EXPECT_TRUE(fs::exists(root_ / "user-cache" / BundleCache::FileName(GameUrl(), 0)));
    DataPaths::SetCacheDir("");
}

}  // namespace
}  // namespace nl
