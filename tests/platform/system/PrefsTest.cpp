/*
 * Exercises the static Prefs store against real SQLite files, from plain reads and writes to
 * killed processes, damaged files, missing permissions and a full disk. One store is shared by the
 * whole process, so the fixture closes it before and after each test and gives every test its own
 * folder. Most tests follow the same path: open, change values, end the store by a close or a
 * kill, open again and compare through ExpectKeys. Crashes and dropped privileges are played in
 * forked children, which report back by signal or exit code.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/system/Prefs.h"

namespace nl {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    // Stream buffer iterators copy raw bytes, whitespace and zero bytes included. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, so the bytes have been handed
    // to the system before the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No store may be open when a test begins; this also matters for the tests that fork,
        // since an SQLite connection must not be carried into a child process.
        Prefs::Close();
        char pattern[] = "/tmp/nl-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The data folder is not created here, so a plain Open has to make it.
        file_ = dir_ + "/data/prefs.sqlite3";
    }
    void TearDown() override {
        // Closes before the folder goes away, so the store does not lose its files while still
        // open.
        Prefs::Close();
        fs::remove_all(dir_);
    }

    // Files next to the store that were moved aside.
    std::vector<fs::path> MovedAside() const {
        std::vector<fs::path> found;
        // Throws if the data folder does not exist, so it is called after a store has been opened
        // there.
        for (const auto& entry : fs::directory_iterator(fs::path(file_).parent_path())) {
            std::string name = entry.path().filename().string();
            // A store can be moved together with its -wal and -shm side files; skipping those
            // makes one moved store count as one entry.
            if (name.starts_with("prefs.sqlite3.corrupt-") && !name.ends_with("-wal") &&
                !name.ends_with("-shm")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    std::string dir_;
    std::string file_;
};

// What a key should read as: an int, a string, or missing.
using Expected = std::variant<std::monostate, int, std::string>;

// One key and the value it should read as; monostate stands for a key that must be missing.
struct KeyCase {
    std::string key;
    Expected value;
};

// Reads each key as both kinds. The fallbacks -7 and "def" show whether a value was found, so no
// expected value may equal them. For a key holding the string "500", GetString gives "500" but
// GetInt gives -7: strings are not converted to numbers, nor numbers to strings.
void ExpectKeys(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE("key " + c.key);
        if (const int* number = std::get_if<int>(&c.value)) {
            EXPECT_TRUE(Prefs::HasKey(c.key));
            EXPECT_EQ(Prefs::GetInt(c.key, -7), *number);
            EXPECT_EQ(Prefs::GetString(c.key, "def"), "def");
        } else if (const std::string* text = std::get_if<std::string>(&c.value)) {
            EXPECT_TRUE(Prefs::HasKey(c.key));
            EXPECT_EQ(Prefs::GetString(c.key, "def"), *text);
            EXPECT_EQ(Prefs::GetInt(c.key, -7), -7);
        } else {
            EXPECT_FALSE(Prefs::HasKey(c.key));
            EXPECT_EQ(Prefs::GetInt(c.key, -7), -7);
            EXPECT_EQ(Prefs::GetString(c.key, "def"), "def");
        }
    }
}

TEST_F(PrefsTest, ValuesKeepTheirKindAndSurviveReopen) {
    // The length is given because the text holds a zero byte; without it the string would end
    // after "a".
    const std::string binary("a\0b\xff", 4);
    const std::string big(200000, 'x');
    // Contains a quote and an SQL statement, and must be stored as an ordinary key without harming
    // the table.
    const std::string hostileKey = "k'); DROP TABLE prefs; --";
    for (Prefs::Mode mode : {Prefs::Mode::Durable, Prefs::Mode::Fast}) {
        SCOPED_TRACE(mode == Prefs::Mode::Durable ? "durable" : "fast");
        ASSERT_TRUE(Prefs::Open(file_, mode));
        // The second mode opens the file the first one left behind, so both start from an emptied
        // store.
        Prefs::DeleteAll();
        Prefs::SetInt("min", INT_MIN);
        Prefs::SetInt("max", INT_MAX);
        Prefs::SetInt("zero", 0);
        Prefs::SetString("empty", "");
        Prefs::SetString("binary", binary);
        Prefs::SetString("big", big);
        Prefs::SetString(hostileKey, "v");
        Prefs::SetString("", "empty key");
        Prefs::SetString("mm", "10000000");
        Prefs::SetString("mm", "9999750.5");  // overwrite
        Prefs::SetInt("toString", 5);
        Prefs::SetString("toString", "five");  // the other kind replaces it
        Prefs::SetString("toInt", "six");
        Prefs::SetInt("toInt", 6);
        Prefs::SetInt("gone", 1);
        Prefs::DeleteKey("gone");
        Prefs::DeleteKey("neverSet");

        const std::vector<KeyCase> expected = {
            {"min", INT_MIN},
            {"max", INT_MAX},
            {"zero", 0},
            {"empty", std::string()},
            {"binary", binary},
            {"big", big},
            {hostileKey, std::string("v")},
            {"", std::string("empty key")},
            {"mm", std::string("9999750.5")},
            {"toString", std::string("five")},
            {"toInt", 6},
            {"gone", std::monostate()},
            {"neverSet", std::monostate()},
            {"MM", std::monostate()},  // keys are case-sensitive
        };
        // The same list is checked twice, first in the store that took the changes and then after
        // a reopen, so a value that lives just in memory shows up in the second check.
        ExpectKeys(expected);
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(file_, mode));
        ExpectKeys(expected);

        Prefs::DeleteAll();
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(file_, mode));
        // The deletion has to last as well: the keys must still be gone after a close and a
        // reopen.
        ExpectKeys({{"max", std::monostate()}, {"mm", std::monostate()}, {hostileKey, std::monostate()}});
        Prefs::Close();
    }
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(PrefsTest, SetsSurviveAKillWithoutSaveOrClose) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the store itself, so no connection is shared with the parent.
        if (!Prefs::Open(file_)) {
            // _exit ends the child without running exit handlers or flushing buffers copied from
            // the test program.
            _exit(2);
        }
        // Two keys are written twice and one is set and then deleted, so the reopened store must
        // show the last state of each and not just the presence of a write.
        Prefs::SetString("mm", "500");
        Prefs::SetInt("totalSpin", 41);
        Prefs::SetString("playerName", "ANNA");
        Prefs::SetInt("lastDay", 3);
        Prefs::DeleteKey("lastDay");
        Prefs::SetInt("totalSpin", 42);
        Prefs::SetString("mm", "123456");
        // SIGKILL cannot be caught, so no destructor or exit handler gets to write anything. The
        // exit code 3 below would mean that the signal failed.
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Separates the intended kill from a child that ended by itself, such as with code 2 when Open
    // failed.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    // The killed process never closed the store, so its last sets are only in the log.
    ASSERT_TRUE(fs::exists(file_ + "-wal"));

    // Opening has to recover the sets from the log.
    ASSERT_TRUE(Prefs::Open(file_));
    ExpectKeys({{"mm", std::string("123456")},
                {"totalSpin", 42},
                {"playerName", std::string("ANNA")},
                {"lastDay", std::monostate()}});
}

// A batch is one commit: a kill inside it keeps none of its sets, a kill after it all of them,
// and a save or an inner batch inside it commits nothing early.
TEST_F(PrefsTest, ABatchCommitsAllItsSetsOrNone) {
    for (const bool killInside : {true, false}) {
        SCOPED_TRACE(killInside ? "killed inside the batch" : "killed after it");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!Prefs::Open(file_)) {
                _exit(2);
            }
            // The second pass finds the store from the first, so it is cleared to the same
            // starting point.
            Prefs::DeleteAll();
            // Stands outside the batch and is committed at once; this is the value that must come
            // back when the batch is lost.
            Prefs::SetString("mm", "1000");
            {
                // Commits when it goes out of scope. A kill before the closing brace skips the
                // destructor, so "955" and 7 are lost together.
                Prefs::Batch step;
                Prefs::SetString("mm", "955");
                Prefs::SetInt("totalSpin", 7);
                {
                    // Ending the inner batch must leave its set pending until the outer one ends.
                    Prefs::Batch inner;
                    Prefs::SetString("spinPending", "{}");
                }
                Prefs::Save();
                Prefs::DeleteKey("claimPending");
                if (killInside) {
                    raise(SIGKILL);
                }
            }
            // Reached when the outer batch has ended, so its sets must survive without Save or
            // Close.
            raise(SIGKILL);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
        ASSERT_TRUE(Prefs::Open(file_));
        if (killInside) {
            // The whole batch is gone, including the set of the inner batch that had already
            // ended: "mm" is back at "1000".
            ExpectKeys({{"mm", std::string("1000")},
                        {"totalSpin", std::monostate()},
                        {"spinPending", std::monostate()}});
        } else {
            ExpectKeys({{"mm", std::string("955")}, {"totalSpin", 7}, {"spinPending", std::string("{}")}});
        }
        Prefs::Close();
    }
}

// Fast mode writes only when the store closes, so Save is the durable store's business.
TEST_F(PrefsTest, SaveMovesEverythingIntoTheMainFile) {
    for (Prefs::Mode mode : {Prefs::Mode::Durable}) {
        SCOPED_TRACE(mode == Prefs::Mode::Durable ? "durable" : "fast");
        ASSERT_TRUE(Prefs::Open(file_, mode));
        Prefs::SetString("mm", mode == Prefs::Mode::Durable ? "1" : "2");
        Prefs::SetInt("ver", 7);
        Prefs::Save();
        // Only the main file is copied: what the log held but the file did not would be lost.
        std::string copy = dir_ + "/copy/prefs.sqlite3";
        fs::create_directories(dir_ + "/copy");
        fs::copy_file(file_, copy, fs::copy_options::overwrite_existing);
        // Makes sure no side file from elsewhere lies next to the copy and supplies values the
        // main file lacks.
        fs::remove(copy + "-wal");
        fs::remove(copy + "-shm");
        Prefs::Close();

        ASSERT_TRUE(Prefs::Open(copy));
        ExpectKeys({{"mm", std::string(mode == Prefs::Mode::Durable ? "1" : "2")}, {"ver", 7}});
        Prefs::Close();
    }
}

std::string RandomBytes(size_t size) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    return bytes;
}

// A real store with enough values to span many pages, cut to half its length.
std::string TruncatedStore(const std::string& scratch) {
    // Uses the shared Prefs store to build the file, so no other store may be open when this is
    // called.
    Prefs::Open(scratch);
    for (int i = 0; i < 400; ++i) {
        // Gives 400 values of 100 bytes, at least 40000 bytes in all. The letter repeats after 26
        // keys: key27 holds a hundred times "b".
        Prefs::SetString("key" + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26)));
    }
    // Closing before the read gets the values out of the log and into the main file, which is the
    // one that is cut.
    Prefs::Close();
    std::string bytes = ReadBytes(scratch);
    return bytes.substr(0, bytes.size() / 2);
}

// A healthy database of some other program.
std::string ForeignDatabase(const std::string& scratch) {
    sqlite3* db = nullptr;
    sqlite3_open(scratch.c_str(), &db);
    // The table is called prefs and even holds an "mm" entry, so a matching table name is not
    // enough to accept the file; the test expects "mm" to be missing afterwards.
    sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, value TEXT); INSERT INTO prefs VALUES ('mm', '5');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ReadBytes(scratch);
}

TEST_F(PrefsTest, UnreadableStoreIsMovedAsideAndReplaced) {
    struct Case {
        std::string what;
        std::string bytes;
        std::optional<std::string> wal;  // a side file lying next to it
    };
    fs::create_directories(dir_ + "/scratch");
    // Built before the loop opens the store under test, because one of the helpers opens and
    // closes Prefs itself.
    const std::vector<Case> cases = {
        {"random bytes", RandomBytes(8192), RandomBytes(3000)},
        {"truncated store", TruncatedStore(dir_ + "/scratch/a.sqlite3"), std::nullopt},
        {"foreign database", ForeignDatabase(dir_ + "/scratch/b.sqlite3"), std::nullopt},
        {"text file", "mm=10000000\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty folder, so the one moved file counted below belongs to
        // this case.
        fs::remove_all(fs::path(file_).parent_path());
        fs::create_directories(fs::path(file_).parent_path());
        WriteBytes(file_, c.bytes);
        if (c.wal) {
            // A log left beside the new store would not belong to it, so it has to move along with
            // the damaged file.
            WriteBytes(file_ + "-wal", *c.wal);
        }

        testing::internal::CaptureStderr();
        bool opened = Prefs::Open(file_);
        std::string log = testing::internal::GetCapturedStderr();
        // Checked after the capture has ended, so a failure here does not leave stderr redirected.
        ASSERT_TRUE(opened);

        std::vector<fs::path> moved = MovedAside();
        ASSERT_EQ(moved.size(), 1u);
        // Compared with == inside EXPECT_TRUE so that a failure does not print thousands of raw
        // bytes.
        EXPECT_TRUE(ReadBytes(moved[0]) == c.bytes) << "the moved file was changed";
        if (c.wal) {
            EXPECT_TRUE(ReadBytes(moved[0].string() + "-wal") == *c.wal) << "the moved log was changed";
        }
        EXPECT_TRUE(log.starts_with("prefs: ")) << log;
        // The message must name the new place, so that the moved file can be found.
        EXPECT_NE(log.find(moved[0].string()), std::string::npos) << log;

        // Nothing is salvaged, neither "mm" from the foreign database nor "key1" from the part of
        // the truncated store that remains.
        ExpectKeys({{"mm", std::monostate()}, {"key1", std::monostate()}});
        Prefs::SetString("mm", "777");
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(file_));
        ExpectKeys({{"mm", std::string("777")}});
        Prefs::Close();
        // The replacement is a sound store, so reopening it must not move a second file aside.
        EXPECT_EQ(MovedAside().size(), 1u);
    }
}

TEST_F(PrefsTest, EmptyFileIsTakenAsANewStore) {
    fs::create_directories(fs::path(file_).parent_path());
    // SQLite takes a file of zero length as a new database, so there is nothing to keep aside.
    WriteBytes(file_, "");
    ASSERT_TRUE(Prefs::Open(file_));
    Prefs::SetInt("Day", 2);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(file_));
    ExpectKeys({{"Day", 2}});
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(PrefsTest, WithoutAStoreValuesLiveInMemory) {
    testing::internal::CaptureStderr();
    // The first use without a store is what brings the message, so the capture starts before it.
    ExpectKeys({{"mm", std::monostate()}});
    Prefs::SetString("mm", "42");
    Prefs::SetInt("totalSpin", 3);
    Prefs::DeleteKey("totalSpin");
    Prefs::Save();
    ExpectKeys({{"mm", std::string("42")}, {"totalSpin", std::monostate()}});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Prefs::IsOpen());
    EXPECT_TRUE(log.starts_with("prefs: ")) << log;
    // The first prefix sits at position 0; searching from 1 finds a second one if the message was
    // repeated.
    EXPECT_EQ(log.find("prefs: ", 1), std::string::npos) << "said more than once: " << log;
    // Working in memory must not create the data folder, not even through Save.
    EXPECT_FALSE(fs::exists(fs::path(file_).parent_path()));

    // Opening a store starts from the file, and closing it goes back to defaults.
    ASSERT_TRUE(Prefs::Open(file_));
    // The "42" held in memory is not carried over into the opened store.
    ExpectKeys({{"mm", std::monostate()}});
    Prefs::SetString("mm", "9");
    Prefs::Close();
    // The "9" is in the file, but after the close it can no longer be read.
    ExpectKeys({{"mm", std::monostate()}});
}

TEST_F(PrefsTest, OpenFailsWhereNoFolderCanBeMade) {
    // A regular file sits where the folder would have to be, so creating it fails even for the
    // superuser.
    WriteBytes(dir_ + "/blocker", "not a folder");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Prefs::Open(dir_ + "/blocker/prefs.sqlite3"));
    Prefs::SetInt("playerLevel", 4);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Prefs::IsOpen());
    // The value set after the failed Open is still there for the run.
    ExpectKeys({{"playerLevel", 4}});
    EXPECT_EQ(ReadBytes(dir_ + "/blocker"), "not a folder");
    EXPECT_TRUE(log.starts_with("prefs: ")) << log;
}

TEST_F(PrefsTest, ReadOnlyStoreGivesItsValuesAndKeepsChangesForTheRun) {
    struct Case {
        const char* what;
        bool folderReadOnly;
    };
    const fs::path folder = fs::path(file_).parent_path();
    for (const Case& c : {Case{"read-only file", false}, Case{"read-only file and folder", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        ASSERT_TRUE(Prefs::Open(file_));
        Prefs::SetString("mm", "4242");
        Prefs::SetInt("Day", 3);
        Prefs::Close();
        // Taken after the close, so later comparisons see the finished main file.
        const std::string before = ReadBytes(file_);
        // mkdtemp makes the folder accessible to its owner alone; the user the child switches to
        // has to pass through it to reach the store.
        fs::permissions(dir_, fs::perms(0755));
        fs::permissions(file_, fs::perms(0444));
        // With 0777 the child may create side files next to the read-only store; with 0555 it
        // cannot even do that.
        fs::permissions(folder, fs::perms(c.folderReadOnly ? 0555 : 0777));

        // Dropping privileges cannot be undone, so it happens in a child and the test program
        // keeps its own.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Permissions do not bind the superuser, so it plays an ordinary user here.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(77);
            }
            if (!Prefs::Open(file_)) {
                _exit(1);
            }
            if (Prefs::GetString("mm") != "4242" || Prefs::GetInt("Day") != 3) {
                _exit(2);
            }
            Prefs::SetString("mm", "1");
            // Save has nowhere to write here, yet it must neither end the run nor lose the changed
            // value.
            Prefs::Save();
            if (Prefs::GetString("mm") != "1") {
                _exit(3);
            }
            Prefs::Close();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Restored before any check can leave the test; otherwise an ordinary user could not
        // delete the files in the next pass or in TearDown.
        fs::permissions(folder, fs::perms(0700));
        fs::permissions(file_, fs::perms(0600));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "cannot run as an ordinary user";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened, 2: values not read, 3: change not kept";
        EXPECT_TRUE(ReadBytes(file_) == before) << "the read-only store was changed";
        ASSERT_TRUE(Prefs::Open(file_));
        // The child's "1" ended with its run, so the stored value is still "4242".
        ExpectKeys({{"mm", std::string("4242")}});
        Prefs::Close();
    }
}

// Makes every write that would grow a file past `limit` bytes fail, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
        // with an error that the store can handle.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Lowers the soft limit and leaves the hard one, so the old value can be set again without
        // privileges.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { Lift(); }
    // Puts back the saved limit and handler; a second call sets the same values again and changes
    // nothing.
    void Lift() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

TEST_F(PrefsTest, FailedWritesAreToldOnceAndTheRunGoesOn) {
    ASSERT_TRUE(Prefs::Open(file_));
    Prefs::SetString("mm", "1000");
    // Gets the first value into the main file while writing still works.
    Prefs::Save();
    // Each string is 1 << 20 = 1048576 bytes, four times the limit of 262144 set below, so neither
    // can be written.
    const std::string bigA(1 << 20, 'a');
    const std::string bigB(1 << 20, 'b');
    std::string log;
    {
        FileSizeLimit limit(256 * 1024);
        testing::internal::CaptureStderr();
        Prefs::SetString("a", bigA);
        Prefs::SetString("b", bigB);
        // A small change after the failed ones must not be lost either, nor bring a second
        // message.
        Prefs::SetString("mm", "2000");
        Prefs::Save();
        log = testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(log.starts_with("prefs: ")) << log;
    EXPECT_EQ(log.find("prefs: ", 1), std::string::npos) << "said more than once: " << log;
    // The values are complete although the file lags behind, so reads must include the changes not
    // yet written.
    ExpectKeys({{"a", bigA}, {"b", bigB}, {"mm", std::string("2000")}});

    // Once the disk takes writes again, the next change carries the backlog with it.
    Prefs::SetInt("ver", 1);
    Prefs::Close();
    // The reopened store has just the file to read from, which proves that the earlier changes
    // were written along with "ver".
    ASSERT_TRUE(Prefs::Open(file_));
    ExpectKeys({{"a", bigA}, {"b", bigB}, {"mm", std::string("2000")}, {"ver", 1}});
}

}  // namespace
}  // namespace nl
