/*
 * Exercises Device's static interface against real files, environment variables and child
 * processes. Each test gets its own temporary folder and starts from a Device reset, because
 * Device keeps its settings between calls and would otherwise pass them on to the next test.
 * Failure paths are checked through captured stderr as well as return values, so parts of the
 * message wording are under test too. Tests that change PATH, NL_OPENED or TZ do it through a
 * scoped object that puts the old value back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/system/Device.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a match with a non-empty text also
// proves that the file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    // Opening truncates an old file, and the stream's destructor flushes and closes it, so the
    // text is complete on return. It is written by length, so an embedded NUL is kept.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool LooksLikeId(const std::string& id) {
    // regex_match has to cover the whole string, so 31 or 33 digits, an upper-case letter or a
    // trailing newline all fail.
    return std::regex_match(id, std::regex("[0-9a-f]{32}"));
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The value is copied at once, since a later setenv may replace the storage getenv points
        // to.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        Set(value);
    }
    // A variable that was unset before is unset again, not left behind as an empty string.
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
        // The C library caches the zone, and localtime_r need not look at TZ again by itself, so a
        // change of TZ takes effect reliably only after this call.
        tzset();
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nl-device-XXXXXX";
        // mkdtemp writes the chosen name into the array itself, which is why the array is writable
        // and dir_ is set afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Device::ResetForTests();
        Device::SetDataFolder((dir_ / "data").string());
    }
    void TearDown() override {
        Device::ResetForTests();
        fs::remove_all(dir_);
    }
    fs::path IdFile() const { return dir_ / "data" / "device-id"; }

    fs::path dir_;
};

TEST_F(DeviceTest, DeviceIdIsMadeOnceAndSurvivesARestart) {
    const std::string id = Device::DeviceId();
    EXPECT_TRUE(LooksLikeId(id)) << id;
    EXPECT_EQ(Device::DeviceId(), id);
    EXPECT_EQ(ReadFile(IdFile()), id);
    struct stat st {};
    ASSERT_EQ(stat(IdFile().c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves the permission bits, which must allow
    // the owner alone to read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the identifier is left behind: no temporary file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "data")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"device-id"});

    // The reset plays the part of a new process: an equal id after it has to come from the file,
    // as a fresh draw of 32 hex digits would not repeat.
    Device::ResetForTests();
    Device::SetDataFolder((dir_ / "data").string());
    EXPECT_EQ(Device::DeviceId(), id);

    // Another installation draws its own.
    Device::SetDataFolder((dir_ / "other").string());
    // There is no reset before this, so changing the folder alone must make Device let go of the
    // first id.
    const std::string other = Device::DeviceId();
    EXPECT_TRUE(LooksLikeId(other));
    EXPECT_NE(other, id);
}

TEST_F(DeviceTest, StoredIdIsReadBackForgivingCaseAndNewline) {
    fs::create_directories(dir_ / "data");
    WriteFile(IdFile(), "0123456789ABCDEF0123456789abcdef\n");
    EXPECT_EQ(Device::DeviceId(), "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(fs::exists(dir_ / "data" / "device-id.bad"));
}

TEST_F(DeviceTest, CorruptIdFileIsKeptAsideAndReplaced) {
    // Each entry breaks the format in its own way: empty, plain text, one digit short, one too
    // many, a letter past f, a space inside, a NUL inside. The last literal is split after \0 so
    // that the following digit is not taken into the octal escape, and its length of 32 is given
    // because a plain conversion would stop at the NUL.
    const std::vector<std::string> contents = {
        "",
        "not an id",
        "0123456789abcdef0123456789abcde",    // 31
        "0123456789abcdef0123456789abcdef0",  // 33
        "0123456789abcdef0123456789abcdeg",
        "0123456789abcdef 0123456789abcdef",
        std::string("0123456789abcdef\0"
                    "123456789abcdef",
                    32),
    };
    for (const std::string& content : contents) {
        Device::ResetForTests();
        Device::SetDataFolder((dir_ / "data").string());
        fs::create_directories(dir_ / "data");
        WriteFile(IdFile(), content);
        testing::internal::CaptureStderr();
        const std::string id = Device::DeviceId();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(LooksLikeId(id)) << "[" << content << "] " << id;
        EXPECT_EQ(ReadFile(IdFile()), id) << content;
        // From the second round on, a device-id.bad from the round before is already there and has
        // to give way to the new content.
        EXPECT_EQ(ReadFile(dir_ / "data" / "device-id.bad"), content);
        EXPECT_NE(err.find("device-id.bad"), std::string::npos) << err;
    }

    // A folder in the way is moved aside just the same.
    Device::ResetForTests();
    Device::SetDataFolder((dir_ / "data").string());
    // Both names are freed first: the folder needs the one, and the check for a folder under
    // device-id.bad must not meet a file from the loop.
    fs::remove(IdFile());
    fs::remove(dir_ / "data" / "device-id.bad");
    fs::create_directory(IdFile());
    testing::internal::CaptureStderr();
    const std::string id = Device::DeviceId();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(IdFile()), id);
    EXPECT_TRUE(fs::is_directory(dir_ / "data" / "device-id.bad"));
}

TEST_F(DeviceTest, UnwritableFolderStillGivesAStableIdForTheRun) {
    // A regular file in place of the folder blocks storing even for root, which missing write
    // permission would not.
    WriteFile(dir_ / "plain-file", "x");
    Device::SetDataFolder((dir_ / "plain-file").string());  // not a folder: nothing can be stored
    testing::internal::CaptureStderr();
    const std::string id = Device::DeviceId();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(LooksLikeId(id));
    EXPECT_EQ(Device::DeviceId(), id);
    EXPECT_NE(err.find("cannot store the device identifier"), std::string::npos) << err;
}

TEST_F(DeviceTest, OpenUrlTakesOnlyWebAddresses) {
    Device::SetHeadless(true);
    // The entries cover other schemes, a missing host, a space, control or non-ASCII bytes, text
    // before the scheme, and sheer length (20 + 9000 characters).
    const std::vector<std::string> refused = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "; rm -rf /",
        "",
        "https://",
        "http:///path",
        "http://?q=1",
        "https://exa mple.com/",
        "https://example.com/\nrm -rf /",
        "https://example.com/\x7f",
        "https://exämple.com/",
        "httpx://example.com/",
        "ftp://example.com/",
        " https://example.com/",
        "-https://example.com/",
        "https://example.com/" + std::string(9000, 'a'),
    };
    for (const std::string& url : refused) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Device::OpenUrl(url)) << url;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("refused"), std::string::npos) << url;
        // The first newline must also be the last character, so a newline inside the address may
        // not reach the log as it is.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line for " << url;
    }
    EXPECT_TRUE(Device::OpenedUrls().empty());

    const std::string store = "https://play.example.com/store/apps/details?id=" + Device::ApplicationId();
    EXPECT_TRUE(Device::OpenUrl(store));
    // The scheme is matched without regard to case, a path is not required, and the address is
    // recorded just as given.
    EXPECT_TRUE(Device::OpenUrl("HTTP://Example.com"));
    EXPECT_EQ(Device::OpenedUrls(), (std::vector<std::string>{store, "HTTP://Example.com"}));
}

TEST_F(DeviceTest, OpenUrlRunsTheOpenerWithoutAShellAndLeavesNoChild) {
    // A stand-in opener first on PATH writes out what it was given.
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const fs::path out = dir_ / "opened.txt";
    // The script writes to a temporary name and then renames it, so the waiting loop below cannot
    // see a half-written file.
    WriteFile(bin / "xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$NL_OPENED.tmp\"\nmv \"$NL_OPENED.tmp\" "
              "\"$NL_OPENED\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The system folders stay on PATH because the script needs mv.
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    ScopedEnv opened("NL_OPENED", out.string());

    const std::string url =
        "https://example.com/a;b$(touch%20" + (dir_ / "pwned").string() + ")&c=`id`|d'e\"";
    ASSERT_TRUE(Device::OpenUrl(url));
    // The opener is detached; wait (boundedly) for it to finish writing.
    for (int i = 0; i < 1000 && !fs::exists(out); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The count of 1 and the unchanged text show that the address arrived as a single argument,
    // with its shell characters untouched.
    EXPECT_EQ(ReadFile(out), "1\n" + url + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    // The intermediate child was reaped and the opener belongs to init: nothing of ours is left.
    errno = 0;
    // With WNOHANG, 0 would mean a child still running and a pid one not yet reaped; -1 with
    // ECHILD means there is no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(DeviceTest, OpenUrlReportsAMissingOpener) {
    fs::create_directories(dir_ / "empty");
    ScopedEnv path("PATH", (dir_ / "empty").string());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Device::OpenUrl("https://example.com/"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot run xdg-open"), std::string::npos) << err;
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(DeviceTest, ClocksFollowTheOverrideAndTheZoneAtThatInstant) {
    struct Case {
        const char* zone;
        double utc;
        double offset;
    };
    // The fractions .25 and .5 are exact in binary, so they survive the additions below unrounded.
    const double winter = 1705320000.25;  // 2024-01-15 12:00:00.25 UTC
    const double summer = 1721044800.5;   // 2024-07-15 12:00:00.5 UTC
    // POSIX zone strings count hours west of UTC, so "-3" lies three hours ahead and "5:30" five
    // and a half behind. The CET rule appears twice to show that the offset belongs to the
    // overridden instant: 3600 in January, 7200 in July.
    const std::vector<Case> cases = {
        {"UTC0", winter, 0},
        {"<+03>-3", winter, 3 * 3600},
        {"<-0530>5:30", summer, -5.5 * 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 7200},
    };
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.zone);
        Device::SetClockOverride(c.utc);
        EXPECT_DOUBLE_EQ(Device::NowUtc(), c.utc) << c.zone;
        EXPECT_DOUBLE_EQ(Device::NowLocal(), c.utc + c.offset) << c.zone;
    }

    Device::SetClockOverride(std::nullopt);
    // time() drops the fraction: if both calls give 100, a reading of 100.9 is still right, hence
    // the whole second allowed above `after`.
    const time_t before = time(nullptr);
    const double now = Device::NowUtc();
    const time_t after = time(nullptr);
    EXPECT_GE(now, static_cast<double>(before));
    // time() reads the coarse clock, which may still show the last second for a few ms.
    EXPECT_LT(now, static_cast<double>(after) + 1.05);
}

TEST_F(DeviceTest, SettingsAndEngineServices) {
    EXPECT_EQ(Device::ApplicationId(), "com.ninelines.slots");
    Device::SetApplicationId("com.example.test");
    EXPECT_EQ(Device::ApplicationId(), "com.example.test");
    EXPECT_FALSE(Device::IsPhone());
    EXPECT_FALSE(Device::IsTablet());
    Device::SetTablet(true);
    EXPECT_TRUE(Device::IsTablet());
    EXPECT_FALSE(Device::IsPhone());

    EXPECT_TRUE(Device::ScreenSleepAllowed());
    Device::SetScreenSleep(false);
    EXPECT_FALSE(Device::ScreenSleepAllowed());

    Device::Quit();  // no engine: nothing to stop, nothing breaks
    {
        Engine engine(std::make_unique<RealClock>(60.0));
        Device::SetTargetFrameRate(30);
        EXPECT_EQ(Device::TargetFrameRate(), 30);
        // Frame lengths are whole nanoseconds: 1e9 / 30 is 33,333,333.3, so a difference of up to
        // 1 is allowed.
        EXPECT_NEAR(static_cast<double>(engine.GetClock().FrameLength()), 1e9 / 30, 1);
        // A target of 0 brings back the default of 60.
        Device::SetTargetFrameRate(0);
        EXPECT_EQ(Device::TargetFrameRate(), 60);
        EXPECT_NEAR(static_cast<double>(engine.GetClock().FrameLength()), 1e9 / 60, 1);
        EXPECT_FALSE(engine.QuitRequested());
        Device::Quit();
        EXPECT_TRUE(engine.QuitRequested());
    }
    {
        Engine engine(std::make_unique<VirtualClock>(100.0));
        Device::SetTargetFrameRate(30);
        EXPECT_EQ(engine.GetClock().FrameLength(), 10000000);  // a virtual clock keeps its step
    }

    Device::ResetForTests();
    EXPECT_EQ(Device::ApplicationId(), "com.ninelines.slots");
    EXPECT_FALSE(Device::IsTablet());
    EXPECT_TRUE(Device::ScreenSleepAllowed());
}

}  // namespace
}  // namespace nl
