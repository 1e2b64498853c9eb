// The content manager's start-up against a real content server on 127.0.0.1: version and cache,
// content list, the two downloads with their progress texts, the cache on the next start, and
// downloads that break or carry hostile archives.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetBundleController.h"
#include "content/BadBundles.h"
#include "content/BundleFixture.h"
#include "content/GameBundleCheck.h"
#include "platform/assets/BundleCache.h"
#include "platform/assets/Resources.h"
#include "platform/base/Sha256.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/net/WebClient.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "platform/ui/Text.h"
#include "server/ContentService.h"
#include "server/HttpServer.h"

namespace nl {
namespace {

namespace fs = std::filesystem;
using test::GameBundleBuilder;
using test::TempDir;
using test::ZipBuilder;
namespace raw = test::raw;

// Missing parent folders are made first and an existing file is replaced whole, so a test can
// rebuild a bundle in place. A failed write is a fatal failure, but ASSERT_TRUE returns only from
// this helper: the caller carries on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A game whose pictures live under its own folder name, so a loaded bundle tells which game it is.
std::vector<uint8_t> GameBytes(const std::string& folder) {
    return GameBundleBuilder::Standard(4, folder + "/").Build();
}

// An archive of an even size, so that exactly half of it reads as progress 0.5.
std::vector<uint8_t> EvenSized(GameBundleBuilder game) {
    std::vector<uint8_t> bytes = game.Build();
    if (bytes.size() % 2 != 0) {
        // A zip holds an entry's name twice, in its local header and in the central directory, and
        // the two fixed parts are 30 and 46 bytes. So if the one byte of content is stored as it
        // is, an entry with a name of n characters adds 30 + 46 + 2n + 1 bytes, an odd number, and
        // the archive's parity turns.
        bytes = game.Raw(game.Folder() + "pad.txt", test::Bytes("x")).Build();
    }
    // The tests wait for exact texts, so the half must be exact. Half of 101 bytes is 50, and
    // 50/101 of the interface's 50 percent is 24.75, which shows as 24%; a wait for 25% would then
    // run out.
    EXPECT_EQ(bytes.size() % 2, 0u);
    return bytes;
}

// Records every text the loading label takes, read once per frame after the updates.
class LabelRecorder : public Component {
public:
    Ref<Text> label;
    // Not owned: it points at the fixture's vector, so that vector must outlive the engine. It is
    // read without a null check once label is set, so both have to be set before the first frame.
    std::vector<std::string>* texts = nullptr;
    void OnAfterUpdate() override {
        // The Ref turns false once the label is destroyed, and recording then stops. The empty()
        // test has to come before back(). Equal texts in a row are kept once, and of several texts
        // set within one frame only the last is seen.
        if (label && (texts->empty() || texts->back() != label->text)) {
            texts->push_back(label->text);
        }
    }
};

// A bundle served in two halves over one response: the second half waits for Release(). With
// `breakAfterHalf` the first request instead ends after the first half, as a dropped
// connection does; later requests are served whole.
class HeldDownload {
public:
    explicit HeldDownload(std::vector<uint8_t> bytes, bool breakAfterHalf = false)
        : bytes_(std::move(bytes)), breakAfterHalf_(breakAfterHalf) {}

    // The handler captures this, so the object must stay at its address and live as long as the
    // server can answer requests.
    void Route(HttpServer& server, const std::string& path) {
        server.Get(path, [this](const HttpRequest&, HttpResponse& res) {
            // The increment stands first in the condition so that every request is counted,
            // whether or not this download is one that breaks. Only the request that found the
            // counter at 0 can be cut short.
            const bool breakThis = requests_++ == 0 && breakAfterHalf_;
            const size_t half = bytes_.size() / 2;
            // The full size is given as the length even when the stream will end after half of it,
            // so the client can tell the short answer from a complete one.
            res.SetStream(
                bytes_.size(), "application/octet-stream",
                [this, half, breakThis](uint64_t offset, size_t, std::string* out) {
                    const char* data = reinterpret_cast<const char*>(bytes_.data());
                    const size_t at = static_cast<size_t>(offset);
                    // The offset alone decides what is sent. With 10 bytes, offset 0 gives bytes 0
                    // to 4 and offset 5 gives bytes 5 to 9. An offset inside the first half gets
                    // just the rest of that half, so the stream stops exactly in the middle.
                    if (at < half) {
                        out->append(data + at, half - at);
                        return true;
                    }
                    if (breakThis) {
                        return false;
                    }
                    // This asks the member and not breakThis: in a download made to break, later
                    // requests skip the wait and are served whole, so a retry needs no Release().
                    if (!breakAfterHalf_) {
                        // The predicate covers both a wake-up without a cause and a Release() that
                        // came before the wait: with open_ already true the wait ends at once. The
                        // lock is given up at the end of this block, before the second half is
                        // appended.
                        std::unique_lock<std::mutex> lock(mutex_);
                        // Bounded, so a failing test cannot hang the server's worker for good.
                        if (!released_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; })) {
                            return false;
                        }
                    }
                    out->append(data + at, bytes_.size() - at);
                    return true;
                });
        });
    }

    // The flag is set under the mutex, so a worker cannot miss the signal between testing open_
    // and going to sleep. open_ is never set back, so later requests run straight through and a
    // second call, as in TearDown, changes nothing.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    int Requests() const { return requests_; }

private:
    std::vector<uint8_t> bytes_;
    bool breakAfterHalf_;
    // Atomic because the server's threads count here while the test's thread reads the number
    // between frames.
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    // Guarded by mutex_.
    bool open_ = false;
};

// A classic bomb: one entry of zeros deflated about a thousand to one.
std::vector<uint8_t> ZipBomb() {
    // 16u << 20 is 16,777,216 bytes, which at about a thousand to one leaves some 16 KB of
    // compressed data. The header below gives the real compressed and inflated sizes, so nothing
    // in the archive contradicts itself.
    test::DeflatedData zeros = test::DeflateZeros(16u << 20);
    raw::Entry bomb{{"fruits/DATA.txt", raw::kDeflate, 0, zeros.crc, static_cast<uint32_t>(zeros.data.size()),
                     static_cast<uint32_t>(zeros.size)},
                    zeros.data};
    return raw::Archive({raw::Stored("fruits/avatar/a1.png", "x"), bomb});
}

class StartUpCheckTest : public testing::Test {
protected:
    // The server is created here but not started, so that a test can still add its own routes.
    // Preferences, cache and content all live under this test's own temporary folder, and so every
    // test begins with no stored version and an empty cache.
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir_ / "prefs.sqlite3"));
        BundleCache::Instance().SetFolder(dir_ / "cache");
        // Greater than the 0 that an unset "ver" reads as, so a plain first start stores version
        // 1.
        WriteText(content_ + "/version.txt", "1\n");
        // The order matters: selectedAsset counts from 0 in this list, so 0 is fruits, 1 is gems
        // and 2 is stars. No hashes are given, so bundles are cached under an empty hash in their
        // key, which is what EntryName() builds.
        WriteText(content_ + "/data4.txt",
                  R"({"Items":[{"Name":"fruits","LevelRequire":1,"Extra":true},)"
                  R"({"Name":"gems","LevelRequire":5},{"Name":"stars","LevelRequire":9}]})");
        // Two pictures and one avatar: the avatar is there to show that GetSprites() leaves it
        // out.
        WriteBytes(content_ + "/Android/ui", ZipBuilder()
                                                 .Add("ui/coin-1.png", test::TinyPng())
                                                 .Add("ui/coin-2.png", test::TinyPng())
                                                 .Add("ui/avatar/a0.png", test::TinyPng())
                                                 .Build());
        for (const char* game : {"fruits", "gems", "stars"}) {
            WriteBytes(content_ + "/Android/" + game, GameBytes(game));
        }
        HttpServer::Settings settings;
        settings.quiet = true;
        settings.keepAliveMaxCount = 1;  // an idle connection in the client would hold up Stop()
        server_ = std::make_unique<HttpServer>(settings);
    }

    // The order matters. Held downloads are released first, so that no worker is still waiting
    // when the server stops; the engine goes next, so nothing starts new requests; the client then
    // finishes its transfers while the server still answers. The cache folder is reset last
    // because the cache is one instance shared by all tests.
    void TearDown() override {
        for (auto& held : held_) {
            held->Release();
        }
        engine_.reset();
        WebClient::Instance().PollUntilIdle(10);
        server_->Stop();
        Prefs::Close();
        BundleCache::Instance().SetFolder("");
    }

    // Routes added by a test before this answer their paths instead of the content folder.
    void StartServer() {
        server_->Add(content_service_);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // A held download of `bytes` at `path`; it lives until the server has stopped.
    HeldDownload& Hold(const std::string& path, std::vector<uint8_t> bytes, bool breakAfterHalf = false) {
        // Each download sits behind its own pointer, so the address its route captured and the
        // reference returned here stay valid when the vector grows.
        held_.push_back(std::make_unique<HeldDownload>(std::move(bytes), breakAfterHalf));
        held_.back()->Route(*server_, path);
        return *held_.back();
    }

    // A new run of the game: a fresh engine whose start-up scene holds the loading screen
    // (child 1 carries the label) and the content manager.
    void StartGame(int selected = 0) {
        // The old engine goes before the texts are cleared, since its recorder writes into texts_.
        // The manager of the last run lives in that engine's persistent scene and goes with it, so
        // pointers taken from Content() must not be kept across this call.
        engine_.reset();
        // Without this, a text left from the previous run could satisfy a wait at once.
        texts_.clear();
        engine_ = std::make_unique<Engine>();
        engine_->RegisterScene("Start", [this, selected](Scene& scene) {
            SceneObject* loading = scene.CreateObject("Loading");
            // Created before the label, so that the label becomes child 1.
            loading->CreateChild("Background");
            Text* label = loading->CreateChild("Label")->AddComponent<Text>();
            label->text = "LOADING";
            auto* recorder = loading->AddComponent<LabelRecorder>();
            recorder->label = label;
            recorder->texts = &texts_;
            auto* content = scene.CreateObject("Content")->AddComponent<AssetBundleController>();
            // The server must have been started by now, as its address includes the port. Fields
            // set here, or by a test right after StartGame(), are in place before the first frame
            // runs.
            content->Url = server_->Url();
            content->selectedAsset = selected;
            content->gameObjectLoad = loading;
        });
        engine_->RegisterScene("Game", [](Scene& scene) { scene.CreateObject("Machine"); });
        ASSERT_TRUE(engine_->LoadSceneNow("Start"));
        ASSERT_NE(Content(), nullptr);
    }

    AssetBundleController* Content() const { return AssetBundleController::Instance; }
    bool GameOpen() const { return engine_->ActiveScene()->Name() == "Game"; }
    // The last text recorded, which stays readable after the loading screen has gone with its
    // scene. It is empty until the first frame of a run.
    std::string Label() const { return texts_.empty() ? "" : texts_.back(); }

    // Frames on the virtual clock until `done`, with a pause between them for the server's
    // threads; the wall-clock bound only keeps a broken run from hanging.
    bool RunUntil(const std::function<bool()>& done) {
        // The bound is longer than the 20 seconds a held download waits, so a missing Release()
        // first shows as a broken download and not as a timeout here.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Tested before each frame: a condition that already holds runs no frame at all, and the
        // state that met the condition is not moved on by a further one.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            engine_->Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // A stretch of frames in which nothing is expected to happen.
    void RunSeconds(double seconds) {
        // Counts 60 frames to a second, so RunSeconds(2) runs 120 frames. In real time that can be
        // as little as the pauses, 120 times 200 microseconds or 24 ms.
        const uint64_t frames = static_cast<uint64_t>(seconds * 60);
        for (uint64_t i = 0; i < frames; ++i) {
            engine_->Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::string BundleUrl(const std::string& name) const { return server_->Url() + "Android/" + name; }
    // Counts what the content service itself served. A path taken over by Hold() never gets there;
    // its count is HeldDownload::Requests(). The counts add up over all runs within a test.
    uint64_t Served(const std::string& name) const { return content_service_.ServedCount(name); }
    uint64_t BundlesServed() const {
        return Served("Android/ui") + Served("Android/fruits") + Served("Android/gems") +
               Served("Android/stars");
    }
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a cache folder that does not exist gives an empty list and no
        // exception. Every name in the folder is listed, partial files included, so comparing with
        // Entries() also shows that nothing was left behind.
        for (const auto& entry : fs::directory_iterator(dir_ / "cache", ec)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is not specified; Entries() sorts too, so the two lists can be compared
        // directly.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The cache's file of the bundle the content folder serves now, under the stored version.
    std::string EntryName(const std::string& bundle) const {
        // The file is read at the time of the call, so the name changes as soon as a test rewrites
        // the bundle. For a path served by Hold() the name fits only if the held bytes equal those
        // in the content folder.
        std::ifstream in(content_ + "/Android/" + bundle, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const BundleKey key{bundle, static_cast<uint32_t>(Prefs::GetInt("ver", 0)), ""};
        return BundleCache::FileName(key, Sha256::Hex(bytes));
    }
    std::vector<std::string> Entries(std::initializer_list<std::string> bundles) const {
        std::vector<std::string> names;
        for (const std::string& b : bundles) {
            names.push_back(EntryName(b));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters: content_ is built from dir_ and content_service_ from
    // content_, and destruction runs the other way, so the folder outlives everything that uses
    // it.
    TempDir dir_;
    std::string content_ = dir_ / "content";
    ContentService content_service_{content_};
    // Declared before server_, so it is destroyed after it: the server's routes point into these
    // objects.
    std::vector<std::unique_ptr<HeldDownload>> held_;
    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> texts_;
};

TEST_F(StartUpCheckTest, AFirstStartDownloadsBothBundlesAndOpensTheGameAndTheNextStartUsesTheCache) {
    StartServer();
    // The store says 3, the server will say 4, and a cache entry is planted under version 3. That
    // entry has to be gone after the start.
    Prefs::SetInt("ver", 3);
    WriteText(content_ + "/version.txt", "4\n");
    WriteBytes(dir_ / "cache/" + BundleCache::FileName({"old", 3, ""}, Sha256::Hex(GameBytes("old"))),
               GameBytes("old"));
    // Allowed on purpose, so that the check after the start shows that the start itself turned it
    // off.
    Device::SetScreenSleep(true);

    StartGame();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(Prefs::GetInt("ver"), 4);
    EXPECT_EQ(CacheFiles(), Entries({"ui", "fruits"})) << "the old entry went with the version change";
    EXPECT_EQ(Served("Android/ui"), 1u);
    EXPECT_EQ(Served("Android/fruits"), 1u);
    EXPECT_FALSE(Device::ScreenSleepAllowed());

    AssetBundleController* content = Content();
    ASSERT_NE(content, nullptr) << "the manager survives the change to \"Game\"";
    EXPECT_EQ(content->GetObject()->GetScene(), engine_->PersistentScene());
    ASSERT_EQ(content->bundleDatas.size(), 3u);
    EXPECT_EQ(content->bundleDatas[1].Name, "gems");
    EXPECT_EQ(content->bundleDatas[1].LevelRequire, 5);
    // The mark stays set after a successful load; it does not mean that a download is still
    // running.
    EXPECT_TRUE(content->bundleDatas[0].isLoading);
    ASSERT_NE(content->bundle, nullptr);
    ASSERT_NE(content->bundleUI, nullptr);
    EXPECT_TRUE(content->bundle->Contains("fruits/DATA.txt"));
    EXPECT_TRUE(content->bundleUI->Contains("ui/coin-1.png"));
    EXPECT_EQ(content->lastError, "");
    // rfind with position 0 tests for a prefix. Any other text on the label, such as an error,
    // fails here.
    for (const std::string& text : texts_) {
        EXPECT_TRUE(text == "LOADING" || text.rfind("DATA LOADING ", 0) == 0) << text;
    }

    // The next run: same cache, same store, same version. Nothing is emptied or downloaded.
    StartGame();
    // The served counts were 1 after the first run and are never reset, so finding 1 again means
    // this run fetched no bundle.
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(Prefs::GetInt("ver"), 4);
    EXPECT_EQ(Served("Android/ui"), 1u);
    EXPECT_EQ(Served("Android/fruits"), 1u);
    EXPECT_EQ(CacheFiles(), Entries({"ui", "fruits"}));
    ASSERT_NE(Content()->bundle, nullptr);
    EXPECT_TRUE(Content()->bundle->Contains("fruits/DATA.txt"));
}

TEST_F(StartUpCheckTest, AServerOnAnotherPortHitsTheSameEntriesAndTheCacheKeepsToItsLimit) {
    StartServer();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(BundlesServed(), 2u);
    const std::vector<std::string> first = CacheFiles();
    EXPECT_EQ(first, Entries({"ui", "fruits"}));

    // The next start meets the same content on a new port, as with the embedded server.
    engine_.reset();
    // Transfers still open have to end before the server stops, since a connection held by the
    // client would delay Stop().
    WebClient::Instance().PollUntilIdle(10);
    server_->Stop();
    ContentService again{content_};
    HttpServer::Settings settings;
    settings.quiet = true;
    settings.keepAliveMaxCount = 1;
    HttpServer other(settings);
    other.Add(again);
    std::string error;
    ASSERT_TRUE(other.Start(&error)) << error;
    // With equal ports the test would show nothing: the point is that a cache entry depends on
    // name, version and hash and not on the address.
    ASSERT_NE(other.Url(), server_->Url());
    auto startOn = [&](int selected) {
        engine_.reset();
        StartGame(selected);
        // StartGame() has just set the first server's address, and that server is stopped. No
        // frame has run yet, so the manager's first request already goes to the new one.
        Content()->Url = other.Url();
        return RunUntil([this] { return GameOpen(); });
    };
    ASSERT_TRUE(startOn(0)) << Content()->lastError;
    // This service is new, so its counts start at 0 and hold only what was asked of the second
    // server.
    EXPECT_EQ(again.ServedCount("Android/ui") + again.ServedCount("Android/fruits"), 0u)
        << "nothing downloaded";
    EXPECT_EQ(CacheFiles(), first);

    // Room for two bundles only: a third game pushes out the one used longest ago.
    const uint64_t limit = BundleCache::Instance().StoredBytes() + 16;
    BundleCache::Instance().SetSizeLimit(limit);
    // Game 1 is gems. The interface bundle is used again in this start, which leaves fruits as the
    // entry used longest ago.
    ASSERT_TRUE(startOn(1)) << Content()->lastError;
    EXPECT_EQ(again.ServedCount("Android/gems"), 1u);
    EXPECT_LE(BundleCache::Instance().StoredBytes(), limit);
    const std::vector<std::string> last = CacheFiles();
    EXPECT_EQ(last.size(), 2u);
    EXPECT_EQ(std::count(last.begin(), last.end(), EntryName("gems")), 1);
    // The limit belongs to the shared cache, so it has to be put back for the tests that follow.
    BundleCache::Instance().SetSizeLimit(BundleCache::kDefaultSizeLimit);
    // The second server is local to this test and TearDown knows nothing of it, so engine and
    // client must be done with it before it stops and is destroyed.
    engine_.reset();
    WebClient::Instance().PollUntilIdle(10);
    other.Stop();
}

TEST_F(StartUpCheckTest, TheContentListsHashesTellARebuiltBundleFromTheCachedOne) {
    StartServer();
    auto hashOf = [this](const std::string& bundle) {
        std::ifstream in(content_ + "/Android/" + bundle, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Sha256::Hex(bytes);
    };
    // The hashes are taken from the files as they are at the call, so this has to run after the
    // bundles are written. It lists fruits only, which is enough for selected game 0.
    auto writeList = [&] {
        WriteText(content_ + "/data4.txt", R"({"UiHash":")" + hashOf("ui") +
                                               R"(","Items":[{"Name":"fruits","Hash":")" + hashOf("fruits") +
                                               R"("}]})");
    };
    writeList();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(BundlesServed(), 2u);

    // Both bundles rebuilt under the same content version: the list's new hashes fetch them again.
    WriteBytes(content_ + "/Android/ui", ZipBuilder().Add("ui/coin-9.png", test::TinyPng()).Build());
    WriteBytes(content_ + "/Android/fruits", GameBytes("fruits2"));
    writeList();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    // Two from the first start and two more now, although the content version stayed 1: the
    // changed hashes alone made the cached entries miss.
    EXPECT_EQ(BundlesServed(), 4u);
    EXPECT_TRUE(Content()->bundleUI->Contains("ui/coin-9.png"));
    EXPECT_TRUE(Content()->bundle->Contains("fruits2/DATA.txt"));

    // A list whose hash does not match what the server sends: refused, never cached.
    BundleCache::Instance().Clear();
    // 64 characters of 'c' have the form of a SHA-256 in hex, so the refusal comes from the
    // mismatch and not from a malformed hash. The list has no UiHash, so the interface bundle
    // still loads and is the one entry expected in the cache.
    WriteText(content_ + "/data4.txt",
              R"({"Items":[{"Name":"fruits","Hash":")" + std::string(64, 'c') + R"("}]})");
    testing::internal::CaptureStderr();
    StartGame();
    // EXPECT and not ASSERT, so that the captured output is collected even when the wait fails.
    EXPECT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); }));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(Content()->lastError.find("not the one the content list names"), std::string::npos)
        << Content()->lastError;
    EXPECT_FALSE(GameOpen());
    EXPECT_EQ(CacheFiles(), Entries({"ui"}));
}

TEST_F(StartUpCheckTest, OnlyAGreaterVersionEmptiesTheCache) {
    StartServer();
    struct Case {
        int stored;
        const char* served;  // nullptr: no version.txt on the server
        bool emptied;
        int storedAfter;
    };
    // Only 4 over 3 and 12 over -1 empty the cache. Equal or lower versions, a text that is no
    // number and a missing file leave cache and stored number alone, and the game opens all the
    // same. Blanks and line ends around a number are ignored: " 12 \r\n" reads as 12.
    const std::vector<Case> cases = {
        {3, "4", true, 4},     {3, "3", false, 3},     {3, "2", false, 3},
        {0, "four", false, 0}, {3, nullptr, false, 3}, {-1, " 12 \r\n", true, 12},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.stored) + " / " + (c.served ? c.served : "none");
        Prefs::SetInt("ver", c.stored);
        if (c.served != nullptr) {
            WriteText(content_ + "/version.txt", c.served);
        } else {
            fs::remove(content_ + "/version.txt");
        }
        // A cached interface bundle shows whether the cache was emptied: it is downloaded again.
        BundleCache::Instance().Clear();
        // This archive differs from the one the server has. With no hash in the list it still
        // counts as a hit, so zero downloads means the planted entry was used.
        const std::vector<uint8_t> cachedUi = ZipBuilder().Add("ui/coin-1.png", test::TinyPng()).Build();
        // For a stored -1 the entry is filed under version 0; cast directly, -1 would become
        // 4294967295.
        WriteBytes(
            dir_ / "cache/" + BundleCache::FileName({"ui", static_cast<uint32_t>(std::max(c.stored, 0)), ""},
                                                    Sha256::Hex(cachedUi)),
            cachedUi);
        // The count runs on over all cases, so each case looks only at its own increase.
        const uint64_t before = Served("Android/ui");

        StartGame();
        ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << what << ": " << Content()->lastError;
        EXPECT_EQ(Prefs::GetInt("ver"), c.storedAfter) << what;
        EXPECT_EQ(Served("Android/ui") - before, c.emptied ? 1u : 0u) << what;
    }
}

TEST_F(StartUpCheckTest, ProgressTextsFillTheFirstHalfWithTheInterfaceAndTheSecondWithTheGame) {
    HeldDownload& ui = Hold("/Android/ui", EvenSized(GameBundleBuilder("ui/").Picture("coin-1.png")));
    HeldDownload& game = Hold("/Android/fruits", EvenSized(GameBundleBuilder::Standard(4, "fruits/")));
    StartServer();

    StartGame();
    // Half of the interface bundle is 0.5 of the first 50 percent, so 25%. The text cannot move on
    // before Release(), so the checks that follow do not race the download.
    ASSERT_TRUE(RunUntil([this] { return Label() == "DATA LOADING 25%"; })) << Label();
    EXPECT_EQ(Content()->bundleUI, nullptr);
    ui.Release();
    // The interface's 50 plus half of the game's 50 gives 75%.
    ASSERT_TRUE(RunUntil([this] { return Label() == "DATA LOADING 75%"; })) << Label();
    EXPECT_NE(Content()->bundleUI, nullptr);
    EXPECT_EQ(Content()->bundle, nullptr);
    EXPECT_FALSE(GameOpen());
    game.Release();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;

    // Every text the label took, in order: never backwards, and the interface half first.
    std::vector<int> percents;
    for (const std::string& text : texts_) {
        if (text == "LOADING") {
            continue;
        }
        ASSERT_EQ(text.rfind("DATA LOADING ", 0), 0u) << text;
        ASSERT_EQ(text.back(), '%') << text;
        // "DATA LOADING " is 13 characters long, so the rest is the number; stoi stops at the
        // percent sign.
        percents.push_back(std::stoi(text.substr(13)));
    }
    // Equal neighbours pass, which is needed because both 100% of the interface and 0% of the game
    // show as 50%.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << testing::PrintToString(percents);
    EXPECT_GE(percents.front(), 0);
    EXPECT_LE(percents.back(), 100);
}

TEST_F(StartUpCheckTest, ProgressValuesMapToPercentagesAndTheGameReadySignalOpensTheGame) {
    fs::remove(content_ + "/data4.txt");  // the check stops early; the callbacks are driven by hand
    StartServer();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); }));
    struct Case {
        bool game;
        float p;
        const char* text;
    };
    // Fractions are cut off and not rounded: interface 0.999 is 49.95 and shows 49%, game 0.999 is
    // 50 + 49.95 and shows 99%. So 100% appears only for a game progress of 1.0.
    const std::vector<Case> cases = {
        {false, 0.0f, "DATA LOADING 0%"},    {false, 0.5f, "DATA LOADING 25%"},
        {false, 0.999f, "DATA LOADING 49%"}, {false, 1.0f, "DATA LOADING 50%"},
        {true, 0.0f, "DATA LOADING 50%"},    {true, 0.5f, "DATA LOADING 75%"},
        {true, 0.999f, "DATA LOADING 99%"},  {true, 1.0f, "DATA LOADING 100%"},
    };
    for (const Case& c : cases) {
        if (c.game) {
            Content()->ShowGameProgress(c.p);
        } else {
            Content()->ShowInterfaceProgress(c.p);
        }
        // The recorder reads the label once per frame, so a new text reaches Label() only after a
        // frame.
        engine_->Frame();
        EXPECT_EQ(Label(), c.text) << (c.game ? "game " : "interface ") << c.p;
    }
    // The ready signal is a value of its own, apart from the progress 1.0 that merely shows 100%:
    // that one did not open the game.
    Content()->ShowGameProgress(AssetBundleController::kReady);
    engine_->Frame();
    EXPECT_TRUE(GameOpen());
    EXPECT_EQ(Label(), "DATA LOADING 100%") << "the ready signal changes no text";
}

TEST_F(StartUpCheckTest, AFailedCheckLoadsNothingKeepsTheScreenAndSaysWhy) {
    StartServer();
    struct Case {
        std::string what;
        std::function<void()> prepare;
        int selected;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no content list", [this] { fs::remove(content_ + "/data4.txt"); }, 0,
         "cannot read the content list: HTTP 404"},
        {"a bare array", [this] { WriteText(content_ + "/data4.txt", R"([{"Name":"fruits"}])"); }, 0,
         "cannot read the content list: the content list has no \"Items\" array"},
        {"not JSON", [this] { WriteText(content_ + "/data4.txt", "<html>"); }, 0,
         "cannot read the content list: the content list is not JSON"},
        {"no such game", [this] { WriteText(content_ + "/data4.txt", R"({"Items":[{"Name":"fruits"}]})"); },
         7, "the content list has no game number 7"},
        {"negative game", [] {}, -1, "the content list has no game number -1"},
    };
    for (const Case& c : cases) {
        // The cases share one content folder and run in this order. The last one prepares nothing
        // and relies on the valid list left by the case before it; if it followed a broken list,
        // it would fail with that list's error instead.
        c.prepare();
        testing::internal::CaptureStderr();
        StartGame(c.selected);
        EXPECT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); })) << c.what;
        // One more second after the error, to show that no download or scene change follows late.
        RunSeconds(1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Content()->lastError, c.error) << c.what;
        EXPECT_NE(log.find("content: " + c.error), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(BundlesServed(), 0u) << c.what;
        EXPECT_EQ(Content()->bundle, nullptr) << c.what;
        EXPECT_EQ(Content()->bundleUI, nullptr) << c.what;
        EXPECT_EQ(Label(), "LOADING") << c.what;
        EXPECT_FALSE(GameOpen()) << c.what;
    }
}

TEST_F(StartUpCheckTest, AnInterruptedDownloadLeavesTheCacheCleanAndRetryLoadsTheGame) {
    // The same bytes as in the content folder, so the entry stored after the retry has the name
    // Entries() works out from the file there.
    HeldDownload& game = Hold("/Android/fruits", GameBytes("fruits"), /*breakAfterHalf=*/true);
    StartServer();

    StartGame();
    ASSERT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); }));
    // Only the start of the message is checked; what follows the colon is the reason reported for
    // the transfer.
    EXPECT_NE(Content()->lastError.find("cannot load the bundle " + BundleUrl("fruits") + ": "),
              std::string::npos)
        << Content()->lastError;
    EXPECT_EQ(CacheFiles(), Entries({"ui"})) << "no partial file and no entry of the broken download";
    EXPECT_EQ(Content()->bundle, nullptr);
    EXPECT_FALSE(GameOpen());

    // The entry stays marked: a later request for the game starts nothing.
    std::vector<float> later;
    // Neither a callback nor a request may follow: the failed load left the entry marked, and
    // Retry() is the way to load it again.
    Content()->LoadBundle(
        "fruits", [&later](float p) { later.push_back(p); }, false);
    RunSeconds(2);
    EXPECT_TRUE(later.empty());
    EXPECT_EQ(game.Requests(), 1);

    EXPECT_TRUE(Content()->Retry());
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(game.Requests(), 2);
    EXPECT_EQ(Content()->lastError, "");
    EXPECT_EQ(Served("Android/ui"), 1u) << "the interface bundle was loaded already";
    EXPECT_EQ(CacheFiles(), Entries({"ui", "fruits"}));
}

TEST_F(StartUpCheckTest, AStalledDownloadSaysSoAndRetryLoadsTheGame) {
    // Half the bundle, then nothing: the trickle that once held "DATA LOADING 75%" for good.
    HeldDownload& game = Hold("/Android/fruits", EvenSized(GameBundleBuilder::Standard(4, "fruits/")));
    StartServer();
    // The minimum rate is real time in the HTTP client; a short one keeps the test quick.
    WebClient::Settings saved = WebClient::Instance().settings;
    WebClient::Instance().settings.lowSpeedBytesPerSec = 1000;
    WebClient::Instance().settings.lowSpeedSeconds = 1;

    testing::internal::CaptureStderr();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); }));
    testing::internal::GetCapturedStderr();
    WebClient::Instance().settings = saved;
    EXPECT_EQ(
        Content()->lastError.rfind("the download of FRUITS stalled (stalled: less than 1000 bytes a second "
                                   "for 1 seconds",
                                   0),
        0u)
        << Content()->lastError;
    EXPECT_EQ(Label(), "DATA LOADING 75%");
    EXPECT_EQ(CacheFiles(), Entries({"ui"}));
    EXPECT_FALSE(GameOpen());

    // Released before the retry, as open_ then stays true and the second request gets both halves
    // without waiting.
    game.Release();
    EXPECT_TRUE(Content()->Retry());
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(game.Requests(), 2);
    EXPECT_EQ(Content()->lastError, "");
}

TEST_F(StartUpCheckTest, HostileArchivesAreRefusedAndNeverCached) {
    StartServer();
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"zip bomb", ZipBomb()},
        {"overlapping entries",
         test::QuotedOverlapBomb(24, test::DeflateZeros(1u << 20), "fruits/f", ".png")},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so nothing cached earlier can stand in for the download under
        // test.
        BundleCache::Instance().Clear();
        WriteBytes(content_ + "/Android/fruits", c.bytes);
        testing::internal::CaptureStderr();
        StartGame();
        EXPECT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); })) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_NE(Content()->lastError.find("the downloaded bundle is unreadable"), std::string::npos)
            << c.what << ": " << Content()->lastError;
        // The interface bundle was loaded before the game, so its entry stays; the refused archive
        // must leave none.
        EXPECT_EQ(CacheFiles(), Entries({"ui"})) << c.what;
        EXPECT_EQ(Content()->bundle, nullptr) << c.what;
        EXPECT_FALSE(GameOpen()) << c.what;
    }
}

TEST_F(StartUpCheckTest, AGameWithoutAPlayablePayTableNeverOpensAndTheScreenSaysWhy) {
    StartServer();
    for (const test::BadBundle& bad : test::BadBundles()) {
        SCOPED_TRACE(bad.what);
        BundleCache::Instance().Clear();
        WriteBytes(content_ + "/Android/fruits", bad.bytes);
        testing::internal::CaptureStderr();
        StartGame();
        EXPECT_TRUE(RunUntil([this] { return !Content()->lastError.empty(); }));
        RunSeconds(1);
        std::string log = testing::internal::GetCapturedStderr();
        // The screen's text is the game's name in capitals and the reason, while the list entry's
        // problem field holds the reason alone. The details, here textPart, are looked for in the
        // log.
        EXPECT_EQ(Content()->lastError, "FRUITS: " + GameBundleCheck::ReasonText(bad.reason));
        EXPECT_EQ(Content()->bundleDatas[0].problem, GameBundleCheck::ReasonText(bad.reason));
        EXPECT_NE(log.find("the game fruits cannot open: "), std::string::npos) << log;
        EXPECT_NE(log.find(bad.textPart), std::string::npos) << log;
        EXPECT_EQ(Content()->bundle, nullptr);
        EXPECT_FALSE(GameOpen());
    }
    // Once the server has a good bundle again, RETRY opens the game.
    BundleCache::Instance().Clear();
    WriteBytes(content_ + "/Android/fruits", GameBytes("fruits"));
    EXPECT_TRUE(Content()->Retry());
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    EXPECT_EQ(Content()->bundleDatas[0].problem, "");
}

TEST_F(StartUpCheckTest, LoadBundleAnswersAtOnceOrLoadsTheSelectedGame) {
    StartServer();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    AssetBundleController* content = Content();
    const uint64_t served = BundlesServed();

    // An empty name is answered with 0 and a request made while a game is loaded with the ready
    // signal, both inside the call. The second holds for "stars" too, although the loaded game is
    // fruits.
    std::vector<float> empty;
    content->LoadBundle(
        "", [&empty](float p) { empty.push_back(p); }, false);
    std::vector<float> loaded;
    content->LoadBundle(
        "stars", [&loaded](float p) { loaded.push_back(p); }, false);
    EXPECT_EQ(empty, std::vector<float>{0.0f}) << "at once, before any frame";
    EXPECT_EQ(loaded, std::vector<float>{AssetBundleController::kReady});
    RunSeconds(1);
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_EQ(BundlesServed(), served);

    // The game list for the lobby: the game bundle's pictures, not its avatars; the interface's.
    std::optional<std::vector<SpritePtr>> wild = content->GetSprites("fruits/wild-", false);
    ASSERT_TRUE(wild.has_value());
    EXPECT_EQ(wild->size(), 3u);
    std::optional<std::vector<SpritePtr>> coins = content->GetSprites("ui/", true);
    ASSERT_TRUE(coins.has_value());
    EXPECT_EQ(coins->size(), 2u) << "ui/avatar/a0.png is left out";

    // With the slots emptied, a request names game 2 but the selected game 0 is what loads.
    content->UnloadAsset();
    EXPECT_EQ(content->bundle, nullptr);
    EXPECT_EQ(content->bundleUI, nullptr);
    EXPECT_FALSE(content->GetSprites("fruits/", false).has_value());
    std::vector<float> requested;
    content->LoadBundle(
        content->bundleDatas[2].Name, [&requested](float p) { requested.push_back(p); }, false);
    // Progress ends at 1, so a value above 1 can only be the ready signal.
    ASSERT_TRUE(RunUntil([&requested] { return !requested.empty() && requested.back() > 1; }));
    ASSERT_NE(content->bundle, nullptr);
    EXPECT_TRUE(content->bundle->Contains("fruits/DATA.txt"));
    EXPECT_EQ(Served("Android/stars"), 0u);
    EXPECT_EQ(content->bundleUI, nullptr);
}

TEST_F(StartUpCheckTest, ASecondRequesterDuringADownloadGetsTheProgressAndTheFirstTheReadySignal) {
    HeldDownload& game = Hold("/Android/fruits", EvenSized(GameBundleBuilder::Standard(4, "fruits/")));
    StartServer();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return Label() == "DATA LOADING 75%"; })) << Label();

    std::vector<float> second;
    // The name is not used here: while fruits is downloading, a request for gems joins that
    // download and hears its progress, so its first value is 0.5.
    Content()->LoadBundle(
        "gems", [&second](float p) { second.push_back(p); }, false);
    ASSERT_TRUE(RunUntil([&second] { return !second.empty(); }));
    game.Release();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << "the first requester got the ready signal";
    RunSeconds(1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), 0.5f);
    // The ready signal lies above 1, so this bound shows it never reached the second requester,
    // even in the extra second after the game opened.
    for (float p : second) {
        EXPECT_LE(p, 1.0f) << "the second requester never gets the ready signal";
    }
    EXPECT_EQ(game.Requests(), 1) << "one download for both";
    EXPECT_EQ(Served("Android/gems"), 0u);
}

// A content manager that is not Instance runs its own check on itself: destroyed mid-check,
// the check ends with it and never touches it again, while Instance keeps what it has.
TEST_F(StartUpCheckTest, DestroyingASecondManagerMidCheckEndsItsCheck) {
    // Two bytes, so the '9' goes out and the line end waits for Release(): the check hangs inside
    // its first request. The list is held only to count requests and show that the check never
    // gets that far.
    HeldDownload& version = Hold("/second/version.txt", {'9', '\n'});
    HeldDownload& list = Hold("/second/data4.txt", {'{', '}'});
    StartServer();
    StartGame();
    ASSERT_TRUE(RunUntil([this] { return GameOpen(); })) << Content()->lastError;
    AssetBundleController* first = Content();

    Ref<AssetBundleController> second;
    engine_->RegisterScene("Second", [this, &second](Scene& scene) {
        auto* content = scene.CreateObject("Content")->AddComponent<AssetBundleController>();
        content->Url = server_->Url() + "second/";
        // A Ref and not a plain pointer, since it turns false when the manager is destroyed and
        // the test can then ask for that.
        second = content;
    });
    ASSERT_TRUE(engine_->LoadSceneNow("Second"));
    ASSERT_TRUE(second);
    ASSERT_NE(second.Get(), first);
    // Waits until the server has the version request, so the manager is destroyed in the middle of
    // its check and not before it began.
    ASSERT_TRUE(RunUntil([&version] { return version.Requests() == 1; }));

    engine_->Destroy(second->GetObject());
    engine_->Frame();
    EXPECT_FALSE(second);
    // The answer now completes with nobody left to take it. Had the check lived on, 9 is greater
    // than the stored 1, so "ver" would become 9 and the content list would be requested.
    version.Release();
    RunSeconds(2);
    EXPECT_EQ(Prefs::GetInt("ver"), 1) << "the check of the destroyed manager ended with it";
    EXPECT_EQ(list.Requests(), 0);
    EXPECT_EQ(Content(), first);
    EXPECT_NE(first->bundle, nullptr);
    EXPECT_NE(first->bundleUI, nullptr);
}

}  // namespace
}  // namespace nl
