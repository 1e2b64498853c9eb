/*
 * Exercises the bundle cache end to end: a small zip is served by a local HTTP server, loaded
 * through the cache into a temporary folder, and the result is judged by the load object, the
 * files on disk and the server's request count. The fixture points the process-wide cache at a
 * fresh folder for each test and puts it back afterwards. A load that needs the network advances
 * only while the test polls WebClient, so tests run such loads through Finish; a cache hit is done
 * when Load returns. The later tests damage, crowd or misplace the folder and check what the cache
 * keeps, drops or downloads again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/assets/BundleCache.h"
#include "platform/assets/ZipFixture.h"
#include "platform/base/Sha256.h"
#include "platform/net/TestHttpServer.h"
#include "platform/net/WebClient.h"
#include "platform/system/DataPaths.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

// Owns the temporary folder, the served archive and the server. The cache and WebClient are
// singletons that outlive a test, so settings made on them carry over to the next test unless they
// are undone.
class BundleCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char dirTemplate[] = "/tmp/nl_bundles_XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        root_ = dirTemplate;
        folder_ = root_ / "cache";
        cache().SetFolder(folder_.string());

        // The names are in mixed case on purpose: the tests expect the opened bundle to list and
        // find them in lower case.
        game_ = test::ZipBuilder().Add("DATA.txt", "symbols").Add("Sprites/Cherry.png", "not a png").Build();
        ASSERT_FALSE(game_.empty());
        auto& s = server_.server();
        s.Get("/Android/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads while the test reads the counts, so both sides
            // take mutex_.
            std::lock_guard lock(mutex_);
            // Counted before the name is checked, so requests that end in a 404 count too.
            ++hits_[req.matches[1]];
            if (req.matches[1] == "game") {
                res.set_content(std::string(game_.begin(), game_.end()), "application/octet-stream");
            } else {
                res.status = 404;
            }
        });
        // Announces the whole archive, sends a tenth of it, then drops the connection.
        s.Get("/truncated", [this](const httplib::Request&, httplib::Response& res) {
            // The provider declares the full length first; returning false then makes httplib end
            // the transfer with nine tenths of the body unsent.
            res.set_content_provider(
                game_.size(), "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
                    sink.write(reinterpret_cast<const char*>(game_.data()), game_.size() / 10);
                    return false;
                });
        });
        // The archive without its closing record: it starts like a zip but cannot be opened.
        s.Get("/corrupt", [this](const httplib::Request&, httplib::Response& res) {
            // A zip without a comment closes with a 22-byte end record. Cutting 12 bytes leaves
            // its first 10, too few for a reader to locate the directory.
            res.set_content(std::string(game_.begin(), game_.end() - 12), "application/octet-stream");
        });
        s.Get("/html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>gateway error</html>", "text/html");
        });
        ASSERT_TRUE(server_.Start());
    }

    void TearDown() override {
        // Lets transfers a test left running come to an end while the server and the folder still
        // exist.
        WebClient::Instance().PollUntilIdle(5);
        cache().SetFolder("");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    static BundleCache& cache() { return BundleCache::Instance(); }

    // The server's Url() already ends in a slash, so paths are appended without one.
    std::string GameUrl() const { return server_.Url() + "Android/game"; }
    static BundleKey Key(uint32_t version = 0, std::string hash = "") {
        return {"game", version, std::move(hash)};
    }
    // The file name expected on disk for the game. It carries the hash of the real bytes even
    // though the key itself names no hash.
    std::string GameEntry(uint32_t version = 0) const {
        return BundleCache::FileName(Key(version), Sha256::Hex(game_));
    }

    int Hits(const std::string& name) {
        // Asking for a name that was never requested inserts it with a count of 0.
        std::lock_guard lock(mutex_);
        return hits_[name];
    }

    // Runs a load to its end the way a routine would: polling the client, asking the load.
    static void Finish(const std::shared_ptr<BundleLoad>& load) {
        // The round limit turns a load that never ends into a failed assertion instead of a hung
        // run. The assertion leaves only this helper; the calling test goes on.
        for (int i = 0; i < 10000 && !load->IsDone(); ++i) {
            WebClient::Instance().PollUntilIdle(0.001);
        }
        ASSERT_TRUE(load->IsDone());
    }

    // A folder that does not exist yields an empty set, because the error code ends the loop
    // before its first round. Tests rely on this to state that nothing was stored.
    std::set<std::string> FilesInFolder() const {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            names.insert(it->path().filename().string());
        }
        return names;
    }

    // Replaces any existing file. The stream is a temporary, so the content is flushed and the
    // file closed before this returns. The parent folder must already exist.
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
    EXPECT_FALSE(cache().Contains(Key()));
    auto first = cache().Load(Key(), GameUrl());
    Finish(first);
    EXPECT_EQ(first->Error(), "");
    EXPECT_FALSE(first->FromCache());
    EXPECT_EQ(first->Progress(), 1.0f);
    ASSERT_NE(first->Bundle(), nullptr);
    EXPECT_EQ(first->Bundle()->AssetNames(), (std::vector<std::string>{"data.txt", "sprites/cherry.png"}));
    EXPECT_EQ(Hits("game"), 1);
    EXPECT_TRUE(cache().Contains(Key()));
    // A key without a hash and a key with the right hash both find the one stored file.
    EXPECT_TRUE(cache().Contains(Key(0, Sha256::Hex(game_))));
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{GameEntry()}));
    EXPECT_EQ(cache().StoredBytes(), game_.size());

    auto second = cache().Load(Key(), GameUrl());
    // No polling before this line: a hit has to be complete as soon as Load returns.
    ASSERT_TRUE(second->IsDone());
    EXPECT_TRUE(second->FromCache());
    EXPECT_EQ(second->Error(), "");
    EXPECT_EQ(second->Progress(), 1.0f);
    ASSERT_NE(second->Bundle(), nullptr);
    EXPECT_EQ(second->Bundle()->LoadText("data.txt"), "symbols");
    // Gives a request sent by mistake the time to reach the server before the count is read.
    WebClient::Instance().PollUntilIdle(1);
    EXPECT_EQ(Hits("game"), 1);
}

TEST_F(BundleCacheTest, TheServersAddressIsNoPartOfTheKey) {
    Finish(cache().Load(Key(), GameUrl()));
    // The same bundle from a server on another port, as the embedded server is at each start.
    test::TestHttpServer other;
    int otherHits = 0;
    other.server().Get("/Android/game", [&](const httplib::Request&, httplib::Response& res) {
        ++otherHits;
        res.set_content(std::string(game_.begin(), game_.end()), "application/octet-stream");
    });
    ASSERT_TRUE(other.Start());
    // Both forms of the key are tried, since a lookup without a hash has to match an entry by name
    // and version alone.
    for (const BundleKey& key : {Key(), Key(0, Sha256::Hex(game_))}) {
        auto load = cache().Load(key, other.Url() + "Android/game");
        ASSERT_TRUE(load->IsDone());
        EXPECT_TRUE(load->FromCache());
    }
    EXPECT_EQ(otherHits, 0);
    EXPECT_EQ(Hits("game"), 1);
    EXPECT_EQ(FilesInFolder().size(), 1u);
}

TEST_F(BundleCacheTest, AHashFromTheContentListMustMatchTheDownload) {
    // Well formed at 64 hex digits, so the load gets as far as downloading and comparing; the
    // short hash further down fails without a request.
    const std::string other(64, 'a');
    // A list that names other bytes than the server sends: refused and never stored.
    auto wrong = cache().Load(Key(0, other), GameUrl());
    Finish(wrong);
    EXPECT_NE(wrong->Error().find("not the one the content list names"), std::string::npos) << wrong->Error();
    EXPECT_EQ(wrong->Bundle(), nullptr);
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{});
    // The right one, in upper case as some tools print it, is stored and found again.
    std::string upper = Sha256::Hex(game_);
    // The cast to unsigned char matters because toupper is undefined for negative char values.
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    Finish(cache().Load(Key(0, upper), GameUrl()));
    EXPECT_TRUE(cache().Load(Key(0, Sha256::Hex(game_)), GameUrl())->FromCache());
    // A new hash in the list is a new bundle: the stored one is not taken for it.
    EXPECT_FALSE(cache().Contains(Key(0, other)));
    auto notHex = cache().Load(Key(0, "12ab"), GameUrl());
    EXPECT_TRUE(notHex->IsDone());
    EXPECT_NE(notHex->Error(), "");
    // One request for the refused download and one for the upper-case hash. The repeat load was a
    // hit and the malformed hash never reached the server.
    EXPECT_EQ(Hits("game"), 2);
}

// Names with path characters or no characters at all must still give a plain file name of fixed
// shape.
TEST_F(BundleCacheTest, EntryNamesComeFromAHashOfTheNameAndTheVersionAndTheBytes) {
    const std::string sha = Sha256::Hex(game_);
    const std::string names[] = {BundleCache::FileName(Key(0), sha), BundleCache::FileName(Key(1), sha),
                                 BundleCache::FileName({"../../etc/passwd?x=/y", 0, ""}, sha),
                                 BundleCache::FileName({"", 0, ""}, sha),
                                 BundleCache::FileName(Key(0), std::string(64, '0'))};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name.size(), 16u + 1 + 8 + 1 + 64 + 7);
        // 16 + 1 + 8 + 1 + 64 = 90, so the first character that is neither a hex digit nor a dash
        // is the dot of the extension.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef-"), 90u);
        EXPECT_EQ(name.substr(90), ".bundle");
    }
    // The set drops duplicates, so equal sizes mean the five inputs gave five different names.
    EXPECT_EQ((std::set<std::string>(std::begin(names), std::end(names)).size()), std::size(names));
    // Known digests guard the hash itself: if it changed, the entries already on disk would no
    // longer match their names.
    EXPECT_EQ(Sha256::Hex(test::Bytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256::Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 1000 bytes are 15 full blocks of 64 and 40 bytes over, which covers hashing across blocks.
    EXPECT_EQ(Sha256::Hex(std::vector<uint8_t>(1000, 'a')),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// The server sends the same bytes both times, so only the version in the key can cause the second
// download and the second file.
TEST_F(BundleCacheTest, VersionsAreSeparateEntries) {
    auto v0 = cache().Load(Key(0), GameUrl());
    Finish(v0);
    EXPECT_FALSE(cache().Contains(Key(1)));
    auto v1 = cache().Load(Key(1), GameUrl());
    Finish(v1);
    EXPECT_FALSE(v1->FromCache());
    EXPECT_EQ(Hits("game"), 2);
    EXPECT_TRUE(cache().Contains(Key(0)));
    EXPECT_TRUE(cache().Contains(Key(1)));
    EXPECT_EQ(FilesInFolder().size(), 2u);
}

TEST_F(BundleCacheTest, TheCacheKeepsToItsLimitByDroppingWhatWasUsedLongestAgo) {
    const uint64_t size = game_.size();
    cache().SetSizeLimit(3 * size);
    // An entry of the old address-keyed format can never be hit again: it goes at once.
    Write(folder_ / "0123456789abcdef.bundle", std::string(game_.begin(), game_.end()));
    // The times become 10, 9 and 8 hours ago for versions 0, 1 and 2, so version 0 starts out as
    // the oldest.
    for (uint32_t version = 0; version < 3; ++version) {
        Finish(cache().Load(Key(version), GameUrl()));
        // Distinct use times, in the order of the versions, whatever the clock's resolution.
        fs::last_write_time(folder_ / GameEntry(version),
                            fs::file_time_type::clock::now() - std::chrono::hours(10 - version));
    }
    EXPECT_EQ(FilesInFolder().size(), 3u);
    // The hit must refresh the entry's use time; otherwise version 0 would be the one dropped
    // next.
    EXPECT_TRUE(cache().Load(Key(0), GameUrl())->FromCache());  // version 0 is now the newest used
    // A fourth bundle makes four sizes against a limit of three, so one entry has to go: version
    // 1, last used 9 hours ago.
    Finish(cache().Load(Key(3), GameUrl()));
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{GameEntry(0), GameEntry(2), GameEntry(3)}));
    EXPECT_LE(cache().StoredBytes(), cache().SizeLimit());

    // A bundle larger than the whole limit is still kept while it is the one in use.
    cache().SetSizeLimit(size / 2);
    // One bundle is already twice the limit, so the three older entries go and only the new one
    // stays.
    Finish(cache().Load(Key(4), GameUrl()));
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{GameEntry(4)}));
    // TearDown does not reset the limit, and a tiny one would make later tests lose entries.
    cache().SetSizeLimit(BundleCache::kDefaultSizeLimit);
}

TEST_F(BundleCacheTest, ClearRemovesOnlyTheFilesOfTheCache) {
    Finish(cache().Load(Key(0), GameUrl()));
    Finish(cache().Load(Key(7), GameUrl()));
    // The first 90 characters are the entry name without its extension, which gives a partial
    // download in the current naming.
    const std::string leftover = GameEntry().substr(0, 90) + ".part00000000deadbeef";
    Write(folder_ / leftover, "half a download");
    Write(folder_ / "0123456789abcdef.part00000000deadbeef", "half a download of the old format");
    Write(folder_ / "0123456789abcdef.bundle", "an entry of the old format");
    Write(folder_ / "notes.txt", "keep me");
    Write(folder_ / "0123456789ABCDEF.bundle", "not a name the cache makes");

    EXPECT_TRUE(cache().Clear());
    EXPECT_FALSE(cache().Contains(Key(0)));
    EXPECT_FALSE(cache().Contains(Key(7)));
    // The upper-case name survives because the cache's own names use lower-case hex; Clear goes by
    // the name pattern, not by the extension alone.
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"notes.txt", "0123456789ABCDEF.bundle"}));

    auto again = cache().Load(Key(0), GameUrl());
    Finish(again);
    EXPECT_FALSE(again->FromCache());
    EXPECT_EQ(Hits("game"), 3);
}

TEST_F(BundleCacheTest, ClearOfAMissingFolderSucceeds) {
    cache().SetFolder((root_ / "never-made").string());
    EXPECT_TRUE(cache().Clear());
    // Clear must not create the folder just to empty it.
    EXPECT_FALSE(fs::exists(root_ / "never-made"));
}

TEST_F(BundleCacheTest, BrokenDownloadsLeaveNothingBehind) {
    test::RefusingPort refusing;
    ASSERT_GT(refusing.Port(), 0);
    // In order: a transfer cut short, an archive that cannot be opened, a successful reply that is
    // no archive, a 404 and a refused connection.
    const std::string urls[] = {
        server_.Url() + "truncated",       server_.Url() + "corrupt",       server_.Url() + "html",
        server_.Url() + "Android/missing", refusing.Url() + "Android/game",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        auto load = cache().Load(Key(), url);
        Finish(load);
        EXPECT_NE(load->Error(), "");
        EXPECT_EQ(load->Bundle(), nullptr);
        EXPECT_FALSE(load->FromCache());
        EXPECT_FALSE(cache().Contains(Key()));
        // Neither an entry nor a partial file may remain, which also gives the next address an
        // empty folder to start from.
        EXPECT_EQ(FilesInFolder(), std::set<std::string>{});
    }
}

TEST_F(BundleCacheTest, ADamagedEntryIsDownloadedAgain) {
    Finish(cache().Load(Key(), GameUrl()));
    const fs::path entry = folder_ / GameEntry();
    const std::string stale = GameEntry().substr(0, 90) + ".part0000000000000001";
    std::string flipped(game_.begin(), game_.end());
    // One flipped bit keeps the file's size, so this damage shows only when the content is
    // checked.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    const std::string damaged[] = {"", "PK\x03\x04 garbage that is long enough to pass the size check",
                                   flipped};
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content.size());
        Write(entry, content);
        Write(folder_ / stale, "left by a crash");
        // Counts add up over the rounds, so each round compares with its own starting value.
        int before = Hits("game");
        auto load = cache().Load(Key(), GameUrl());
        Finish(load);
        EXPECT_EQ(load->Error(), "");
        EXPECT_FALSE(load->FromCache());
        ASSERT_NE(load->Bundle(), nullptr);
        EXPECT_EQ(Hits("game"), before + 1);
        // The new download takes the same name as the damaged entry, and the leftover partial file
        // is gone as well.
        EXPECT_EQ(FilesInFolder(), (std::set<std::string>{entry.filename().string()}));
        EXPECT_TRUE(cache().Load(Key(), GameUrl())->FromCache());
    }

    // Dropped even when the download that should replace it fails.
    const std::string missing = server_.Url() + "Android/missing";
    const BundleKey missingKey{"missing", 0, ""};
    // The key has no hash, so this file counts as its entry by name and version, while its content
    // does not match the hash in its name.
    Write(folder_ / BundleCache::FileName(missingKey, std::string(64, 'b')), "junk");
    auto load = cache().Load(missingKey, missing);
    Finish(load);
    EXPECT_EQ(load->Error(), "HTTP 404");
    EXPECT_FALSE(cache().Contains(missingKey));
}

TEST_F(BundleCacheTest, AnUnusableFolderFailsWithoutDownloading) {
    Write(root_ / "plain-file", "x");
    // No directory can be made below a regular file, so creating the folder has to fail.
    cache().SetFolder((root_ / "plain-file" / "bundles").string());
    EXPECT_FALSE(cache().IsReady());
    auto load = cache().Load(Key(), GameUrl());
    EXPECT_TRUE(load->IsDone());
    EXPECT_NE(load->Error(), "");
    EXPECT_EQ(load->Bundle(), nullptr);
    WebClient::Instance().PollUntilIdle(1);
    EXPECT_EQ(Hits("game"), 0);
}

TEST_F(BundleCacheTest, TheFolderIsMadeOnFirstUseAndDefaultsToTheUserCache) {
    EXPECT_FALSE(fs::exists(folder_));
    // SetFolder alone made nothing on disk; this call is what creates the folder.
    EXPECT_TRUE(cache().IsReady());
    EXPECT_TRUE(fs::is_directory(folder_));

    // Redirects the default location into the test's own folder first, so the load below does not
    // write to the real user cache.
    DataPaths::SetCacheDir((root_ / "user-cache").string());
    cache().SetFolder("");
    EXPECT_EQ(cache().Folder(), DataPaths::CacheDir());
    Finish(cache().Load(Key(), GameUrl()));
    EXPECT_TRUE(fs::exists(root_ / "user-cache" / GameEntry()));
    // This setting is process-wide too, and the folder it points to is removed in TearDown.
    DataPaths::SetCacheDir("");
}

}  // namespace
}  // namespace nl
