// ninelines-server as the packaged systemd unit runs it: the unit's own ExecStart with the
// defaults of its Environment= lines and the packaged environment file, readiness announced on
// a NOTIFY_SOCKET the test listens on, /metrics read with a real parser of the Prometheus text
// format, and SIGHUP under load reopening the database without a failed request or a dropped
// connection. Also the log an operator reads: its fields, its journal priorities, no secrets.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/RawConnection.h"
#include "server/SqliteGameStore.h"

// Starts the server binary as a child process and checks it from outside, through sockets, its
// output pipes, its log and its exit status. PackagedUnit turns the packaging templates into a
// command and an environment, Program runs them, and NotifySocket tells the test which state the
// child has announced. Order matters: the notify socket is bound before the child starts, and the
// log is complete only once Wait() has seen the child end. Each test declares its Scratch folder
// before its Program, so the child is killed before its files are removed.
extern char** environ;

namespace nl {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing template shows up later as
// an empty command.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // child process is started to read it.
    std::ofstream(path, std::ios::binary) << text;
}

// The search goes on after the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, since an empty string is found at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A folder under /tmp, removed with everything in it.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/ninelines-unit-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~Scratch() {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The datagram socket systemd would listen on for the service's notifications.
class NotifySocket {
public:
    // Binding creates the socket file, so this must run before the child starts: a datagram sent
    // to a path nobody has bound is not kept for later.
    explicit NotifySocket(std::string path) : path_(std::move(path)) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address is zeroed and one byte is held back, so the path stays null-terminated
        // whatever its length.
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ADD_FAILURE() << "cannot bind " << path_;
        }
    }
    ~NotifySocket() {
        close(fd_);
        // Closing a Unix socket leaves its file behind, so the name is removed separately.
        unlink(path_.c_str());
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    const std::string& Path() const { return path_; }

    // Reads messages until one holds the line `wanted`; every message read is kept in `seen`.
    bool WaitFor(const std::string& wanted, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // Polling in slices of 100 ms lets the loop look at the deadline even when no message
            // comes.
            if (poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                continue;
            }
            // One datagram is one whole message, but it may carry several lines. Comparing line by
            // line finds the wanted one among other fields and does not accept it as part of a
            // longer line.
            const std::string message(buffer, static_cast<size_t>(n));
            seen.push_back(message);
            std::stringstream lines(message);
            std::string line;
            while (std::getline(lines, line)) {
                if (line == wanted) {
                    // Messages read on the way here are used up, so a test must wait for states in
                    // the order they are sent, RELOADING=1 before the READY=1 that follows it.
                    return true;
                }
            }
        }
        return false;
    }

    std::vector<std::string> seen;

private:
    std::string path_;
    int fd_ = -1;
};

// A run of the program with its own environment and its output on pipes; killed on the way out.
class Program {
public:
    Program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
            bool journalStderr = false) {
        int outPipe[2];
        int errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        // The child gets the test's own environment with `extraEnv` laid over it; on a shared name
        // the extra value wins.
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) {
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
        // If the test itself runs under systemd, these would name its journal stream and its
        // manager's socket, not the child's. They go before `extraEnv` is applied, so a caller can
        // still set NOTIFY_SOCKET.
        env.erase("JOURNAL_STREAM");
        env.erase("NOTIFY_SOCKET");
        for (const auto& [k, v] : extraEnv) {
            env[k] = v;
        }
        if (journalStderr) {
            // What systemd sets when it connects stderr to the journal: that stream's identity.
            struct stat st {};
            // The value is device:inode, such as "14:52011". The child's descriptor 2 is a
            // duplicate of this pipe end, so fstat gives the same pair there.
            fstat(errPipe[1], &st);
            env["JOURNAL_STREAM"] = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) {
            envText.push_back(k + "=" + v);
        }
        // The pointers reach into the strings of `envText`, so they are taken only after that
        // vector has stopped growing. The spawn call needs a null pointer at the end of both
        // arrays.
        std::vector<char*> envp;
        for (std::string& e : envText) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // The arguments are copied because posix_spawn takes pointers to non-const characters.
        std::vector<std::string> args = argv;
        std::vector<char*> argp;
        for (std::string& a : args) {
            argp.push_back(a.data());
        }
        argp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        // The child does not need the read ends. If it kept them, its own writes would still find
        // a reader after the test had closed its side.
        posix_spawn_file_actions_addclose(&actions, outPipe[0]);
        posix_spawn_file_actions_addclose(&actions, errPipe[0]);
        // posix_spawn returns the error number itself and does not search PATH, so args[0] must be
        // a path. With pid_ at -1, Wait() and the destructor leave process calls alone.
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << args[0];
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The test must give up its write ends: a pipe reports its end only when no writer is
        // left, and without that the reader thread would never finish and joining it would hang.
        close(outPipe[1]);
        close(errPipe[1]);
        out_ = outPipe[0];
        err_ = errPipe[0];
        // The log is read as it comes, so a chatty server never blocks on a full pipe.
        errReader_ = std::thread([this] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = read(err_, buffer, sizeof buffer)) > 0) {
                // The lock covers only the append, not the blocking read, so Log() can take a copy
                // while the thread waits for output.
                std::lock_guard<std::mutex> lock(errMutex_);
                errText_.append(buffer, static_cast<size_t>(n));
            }
        });
    }
    // The kill comes first because the reader thread ends when the child's stderr closes. The join
    // comes before close(err_), so the thread is not left reading a closed descriptor. After a
    // successful Wait() both steps are skipped.
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errReader_.joinable()) {
            errReader_.join();
        }
        close(out_);
        close(err_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The signal goes to pid_, so this belongs before Wait(), which sets pid_ to -1 once the child
    // is reaped.
    void Signal(int signal) const { kill(pid_, signal); }
    // The port of "ninelines-server listening on http://127.0.0.1:PORT/"; 0 when it never says.
    int Port() const {
        std::string line;
        pollfd p{out_, POLLIN, 0};
        char c = 0;
        // Reading byte by byte stops exactly at the newline, and each byte may take up to 20
        // seconds to come. The line is consumed, so the port can be asked for only once.
        while (poll(&p, 1, 20000) > 0 && read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        const std::string prefix = "ninelines-server listening on http://127.0.0.1:";
        // atoi stops at the slash after the number: "...127.0.0.1:40123/" gives 40123.
        return line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
    }
    // The exit status; -1 when it ended otherwise or not within a generous wait.
    int Wait() {
        // 3000 rounds of 10 ms make about 30 seconds. WNOHANG returns at once while the child
        // still runs.
        for (int i = 0; i < 3000 && pid_ > 0; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The process is reaped and its number may be reused, so the destructor must not
                // kill it. Joining the reader then makes Log() hold everything up to the last
                // byte.
                pid_ = -1;
                if (errReader_.joinable()) {
                    errReader_.join();
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A child that is still running keeps its pid_, and the destructor kills it.
        return -1;
    }
    // While the child runs this is only what has arrived so far, possibly ending in the middle of
    // a line.
    std::string Log() {
        std::lock_guard<std::mutex> lock(errMutex_);
        return errText_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::thread errReader_;
    std::mutex errMutex_;
    std::string errText_;
};

// The unit and its environment file as the install writes them for a prefix, and the command
// line systemd would run from them.
struct Unit {
    std::vector<std::string> command;
    // Filled in the order of the unit's lines, so a later assignment to the same name replaces an
    // earlier one.
    std::map<std::string, std::string> environment;
};

// Reads KEY=VALUE lines (comments and blanks skipped, one pair of surrounding quotes removed).
void ReadAssignments(const std::string& text, std::map<std::string, std::string>* into) {
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || line.find('=') == std::string::npos) {
            continue;
        }
        // Only the first equals sign separates, so a value may contain more of them: A=b=c gives A
        // the value b=c.
        const size_t eq = line.find('=');
        std::string value = line.substr(eq + 1);
        // The length check keeps a lone quote character from counting as a pair, and quotes that
        // differ are left in place.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        (*into)[line.substr(0, eq)] = value;
    }
}

// Fills in the install placeholders with paths in the scratch folder and the build folder,
// collects the variables, and only then splits ExecStart into arguments.
Unit PackagedUnit(const Scratch& dir) {
    const std::string source = NINELINES_TEST_SOURCE_DIR;
    auto configure = [&](const std::string& name) {
        std::string text = ReadText(source + "/packaging/" + name);
        text = Replace(text, "@NINELINES_BIN_DIR@", NINELINES_TEST_BINARY_DIR);
        text = Replace(text, "@NINELINES_DATA_DIR@", dir / "share");
        return Replace(text, "@NINELINES_ENV_FILE@", dir / "etc/default/ninelines-server");
    };
    const std::string unit = configure("ninelines-server.service.in");
    // Written before the unit is read, because its EnvironmentFile= line leads back to this file.
    WriteText(dir / "etc/default/ninelines-server", configure("ninelines-server.default.in"));

    Unit out;
    std::string exec;
    std::stringstream lines(unit);
    std::string line;
    while (std::getline(lines, line)) {
        // The equals sign is part of the prefix, so EnvironmentFile= does not match here. The
        // whole rest of the line is taken as one assignment.
        if (line.rfind("Environment=", 0) == 0) {
            ReadAssignments(line.substr(12), &out.environment);
        } else if (line.rfind("EnvironmentFile=", 0) == 0) {
            std::string path = line.substr(16);
            // A leading dash tells systemd that the file may be missing; it is not part of the
            // path.
            if (!path.empty() && path[0] == '-') {
                path = path.substr(1);
            }
            ReadAssignments(ReadText(path), &out.environment);
        } else if (line.rfind("ExecStart=", 0) == 0) {
            // Only kept here and expanded after the loop, so variables set further down the unit
            // count too.
            exec = line.substr(10);
        }
    }
    // A free port instead of the default one.
    out.environment["NINELINES_LISTEN"] = "127.0.0.1:0";
    // systemd's expansion: %S is the state root; ${VAR} is one word, $VAR splits at spaces.
    exec = Replace(exec, "%S", dir / "state");
    std::stringstream words(exec);
    std::string word;
    while (words >> word) {
        if (word.size() > 3 && word.rfind("${", 0) == 0 && word.back() == '}') {
            // For "${NINELINES_LISTEN}", 19 characters long, this takes 16 from position 2. An
            // unset name still gives one argument, an empty one.
            out.command.push_back(out.environment[word.substr(2, word.size() - 3)]);
        } else if (word.size() > 1 && word[0] == '$') {
            // Here an empty or unset variable adds no argument at all, unlike the form with
            // braces.
            std::stringstream split(out.environment[word.substr(1)]);
            std::string part;
            while (split >> part) {
                out.command.push_back(part);
            }
        } else {
            out.command.push_back(word);
        }
    }
    return out;
}

// Nothing is percent-encoded, so both values must already be plain form text.
std::string Jackpot(const std::string& game, const std::string& add) {
    return "name=" + game + "&add=" + add + "&isJackpot=False";
}

class ServiceUnitTest : public testing::Test {
protected:
    void SetUp() override {
        program_ = std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines-server";
        if (access(program_.c_str(), X_OK) != 0) {
            GTEST_SKIP() << program_ << " is not built";
        }
    }
    std::string program_;
};

TEST_F(ServiceUnitTest, TheUnitsCommandGetsReadyServesMetricsAndReloadsUnderLoad) {
    Scratch dir;
    WriteText(dir / "share/content/version.txt", "9\n");
    fs::create_directories(dir / "state/ninelines");
    const Unit unit = PackagedUnit(dir);
    ASSERT_FALSE(unit.command.empty());
    // Shows that the placeholder for the program folder was replaced and that the unit starts the
    // very binary SetUp() looked for.
    ASSERT_EQ(unit.command[0], program_);
    NotifySocket notify(dir / "notify");
    std::map<std::string, std::string> env = unit.environment;
    env["NOTIFY_SOCKET"] = notify.Path();
    Program server(unit.command, env);
    ASSERT_TRUE(notify.WaitFor("READY=1")) << server.Log();
    const int port = server.Port();
    ASSERT_GT(port, 0) << server.Log();

    httplib::Client client("127.0.0.1", port);
    EXPECT_EQ(client.Get("/healthz")->status, 200);
    EXPECT_EQ(client.Get("/readyz")->status, 200);
    EXPECT_EQ(client.Get("/version.txt")->body, "9\n");
    // A new pool starts at 1000000, and the 2.5 added here makes 1000002.5. The script below
    // expects the same amount in the metrics.
    EXPECT_EQ(
        client.Post("/PHP/jackpot.php", Jackpot("reels", "2.5"), "application/x-www-form-urlencoded")->body,
        "1000002.5");

    // The metrics, read by the format's reference parser (Debian's, whatever python3 is first on PATH).
    const std::string metrics = client.Get("/metrics")->body;
    WriteText(dir / "metrics.txt", metrics);
    if (std::system("/usr/bin/python3 -c 'import prometheus_client' 2>/dev/null") != 0) {
        GTEST_SKIP() << "needs python3-prometheus-client (scripts/setup.sh installs it)";
    }
    // The quoted EOF keeps the shell from expanding anything in the script, which python3 reads
    // from its standard input with the metrics file as its argument. The parser names a counter
    // family without "_total" while its samples keep it. A failed assert gives a non-zero exit
    // status.
    const std::string check =
        "/usr/bin/python3 - " + (dir / "metrics.txt") + " >" + (dir / "parsed.txt") + R"( 2>&1 <<'EOF'
import sys
from prometheus_client.parser import text_string_to_metric_families
families = {f.name: f for f in text_string_to_metric_families(open(sys.argv[1]).read())}
def value(name, sample, **labels):
    for s in families[name].samples:
        if s.name == sample and all(s.labels.get(k) == v for k, v in labels.items()):
            return s.value
    raise SystemExit("no sample %s %s" % (sample, labels))
assert families["ninelines_http_requests"].type == "counter"
assert families["ninelines_http_request_duration_seconds"].type == "histogram"
assert families["ninelines_store_commit_duration_seconds"].type == "histogram"
assert value("ninelines_http_requests", "ninelines_http_requests_total", route="/PHP/jackpot.php", code="200") == 1
assert value("ninelines_http_requests", "ninelines_http_requests_total", route="/healthz", code="200") == 1
assert value("ninelines_jackpot_pool_coins", "ninelines_jackpot_pool_coins", game="reels") == 1000002.5
assert value("ninelines_store_commit_duration_seconds", "ninelines_store_commit_duration_seconds_count",
             operation="add_to_pool") == 1
assert value("ninelines_http_open_connections", "ninelines_http_open_connections") >= 1
assert value("ninelines_http_response_bytes", "ninelines_http_response_bytes_total") > 0
assert "ninelines_http_refusals" in families and "ninelines_reloads" in families
print("parsed", len(families), "families")
EOF)";
    EXPECT_EQ(std::system(check.c_str()), 0) << ReadText(dir / "parsed.txt") << "\n" << metrics;

    // A database to restore: what an operator would copy in place before the reload.
    {
        std::string error;
        auto restored = SqliteGameStore::Open(dir / "restored.db", &error);
        ASSERT_TRUE(restored) << error;
        // 4242 cannot be mistaken for a new pool's 1000000, so the answer after the last reload
        // shows which file is being served.
        ASSERT_TRUE(restored->AddToPool("marker", Coins(), Coins::Whole(4242), &error)) << error;
    }

    // Load: four clients adding to a pool without a pause, each on its kept-alive connection.
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> load;
    auto startLoad = [&] {
        stop = false;
        for (int i = 0; i < 4; ++i) {
            load.emplace_back([&] {
                httplib::Client c("127.0.0.1", port);
                c.set_keep_alive(true);
                while (!stop) {
                    auto r =
                        c.Post("/PHP/jackpot.php", Jackpot("load", "1"), "application/x-www-form-urlencoded");
                    // The result is empty when the connection itself failed, so a dropped
                    // connection counts as a failure just like a wrong status.
                    if (r && r->status == 200) {
                        ++served;
                    } else {
                        ++failed;
                    }
                }
            });
        }
    };
    // Each client finishes the request in hand before it sees the flag, so after the joins the
    // counters are final and can be compared with the database.
    auto stopLoad = [&] {
        stop = true;
        for (std::thread& t : load) {
            t.join();
        }
        load.clear();
    };
    auto waitServed = [&](int count) {
        // Gives up after 2000 waits of 5 ms, about 10 seconds, and the check below then reports
        // the shortfall.
        for (int i = 0; i < 2000 && served < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(served.load(), count);
    };

    // Two reloads in the middle of the load: no request fails, no connection is dropped.
    startLoad();
    waitServed(200);
    for (int reload = 0; reload < 2; ++reload) {
        // Opened and used before the signal, then used again after the reload, so it shows whether
        // an idle connection survives.
        RawConnection held(port);
        held.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
        ASSERT_TRUE(held.ReadUntil("ok\n"));
        server.Signal(SIGHUP);
        EXPECT_TRUE(notify.WaitFor("RELOADING=1"));
        EXPECT_TRUE(notify.WaitFor("READY=1"));
        // Without this the "ok" of the first answer would still be in the reply, and ReadUntil
        // would return true without reading anything.
        held.reply.bytes.clear();
        held.Send("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
        EXPECT_TRUE(held.ReadUntil("ok\n")) << "the reload dropped a connection";
        // Asks for 200 more than the count at this moment, so requests have to succeed after the
        // reload and not just before it.
        waitServed(served + 200);
    }
    stopLoad();
    EXPECT_EQ(failed.load(), 0) << server.Log();
    std::string error;
    auto shared = SqliteGameStore::Open(dir / "state/ninelines/game.db", &error);
    ASSERT_TRUE(shared) << error;
    // Each served request added 1, so 600 of them must leave 1000600. An add that was lost or
    // applied twice would show here.
    EXPECT_EQ(shared->PoolAmount("load", &error), Coins::Whole(1'000'000 + served.load()))
        << "a served add was lost";
    // Closes the test's own handle before the file is replaced.
    shared.reset();

    // A backup restored at the database's path, then a reload: the restored pools are served.
    fs::rename(dir / "restored.db", dir / "state/ninelines/game.db");
    server.Signal(SIGHUP);
    EXPECT_TRUE(notify.WaitFor("RELOADING=1"));
    EXPECT_TRUE(notify.WaitFor("READY=1"));
    EXPECT_EQ(
        client.Post("/PHP/jackpot.php", Jackpot("marker", "0"), "application/x-www-form-urlencoded")->body,
        "4242");
    const std::string after = client.Get("/metrics")->body;
    // Two reloads under load and this one make three.
    EXPECT_NE(after.find("ninelines_reloads_total{result=\"ok\"} 3\n"), std::string::npos) << after;

    // The database is only gone from /readyz's view while it is gone.
    fs::rename(dir / "state/ninelines/game.db", dir / "aside.db");
    EXPECT_EQ(client.Get("/readyz")->status, 503);
    fs::rename(dir / "aside.db", dir / "state/ninelines/game.db");
    EXPECT_EQ(client.Get("/readyz")->status, 200);

    server.Signal(SIGTERM);
    EXPECT_TRUE(notify.WaitFor("STOPPING=1"));
    EXPECT_EQ(server.Wait(), 0);
    // SQLite removes these side files when the last connection closes cleanly, so their absence
    // shows that the server closed its database before it exited.
    for (const char* left : {"game.db-wal", "game.db-shm"}) {
        EXPECT_FALSE(fs::exists(dir / ("state/ninelines/" + std::string(left)))) << left << " left behind";
    }
}

TEST_F(ServiceUnitTest, TheLogHasAFullLinePerRequestWithJournalPrioritiesAndNoSecrets) {
    Scratch dir;
    WriteText(dir / "content/version.txt", "3\n");
    Program server({program_, "--listen", "127.0.0.1:0", "--content", dir / "content", "--db",
                    dir / "game.db", "--trusted-proxy", "127.0.0.1"},
                   {}, true);
    const int port = server.Port();
    ASSERT_GT(port, 0) << server.Log();
    const std::string secret = "hunter2-s3cret";
    // A secret in the query, in a header, in the body; a spoofed hop before the proxy's own.
    SendRaw(port, "GET /version.txt?password=" + secret + " HTTP/1.1\r\nHost: t\r\nAuthorization: Basic " +
                      secret + "\r\nX-Forwarded-For: 10.9.9.9, 198.51.100.4\r\nConnection: close\r\n\r\n");
    // The x keeps the value from being a number, so the request is refused and the refusal must be
    // logged without quoting what was sent.
    const std::string body = "name=reels&add=x" + secret + "&isJackpot=False";
    SendRaw(port,
            "POST /PHP/jackpot.php HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\nX-Forwarded-For: 203.0.113.9\r\n\r\n" + body);
    SendRaw(port, "POST /PHP/jackpot.php HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    // The server is stopped before the log is read, since Wait() also waits for the last of its
    // stderr.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    const std::string log = server.Log();
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    std::vector<std::string> lines;
    std::stringstream in(log);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        EXPECT_EQ(line.rfind("<", 0), 0u) << "no priority: " << line;
    }
    // Gives the first line that contains `part`, or an empty string, on which the checks below
    // fail.
    auto find = [&](const std::string& part) {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return line;
            }
        }
        return std::string();
    };
    // The closing quote right after the path means the query string, which held the secret, is not
    // logged.
    const std::string get = find("path=\"/version.txt\"");
    EXPECT_NE(get.find("<6>"), std::string::npos) << get;
    // Of the two forwarded hops the last is logged as the client. The one before it is only what
    // the sender claimed.
    EXPECT_NE(get.find(" info client=198.51.100.4 method=GET "), std::string::npos) << get;
    // The body "3\n" is 2 bytes long.
    EXPECT_NE(get.find(" status=200 bytes=2 ms="), std::string::npos) << get;
    const std::string refused = find("client=203.0.113.9");
    EXPECT_NE(refused.find("status=400"), std::string::npos) << refused;
    EXPECT_NE(refused.find("reason=\"\\\"add\\\" must be a decimal number"), std::string::npos) << refused;
    const std::string chunked = find("status=411");
    // This request had no forwarded header, so the address of the connection itself is logged.
    EXPECT_NE(chunked.find("client=127.0.0.1 method=POST"), std::string::npos) << chunked;
    EXPECT_NE(chunked.find("reason=\"a body must come with a Content-Length"), std::string::npos) << chunked;

    // A password in a PostgreSQL address given on the command line is never printed.
    Program postgres(
        {program_, "--listen", "127.0.0.1:0", "--db",
         "postgresql://ninelines:" + secret + "@127.0.0.1:1/ninelines", "--avatars", dir / "avatars"},
        {});
    // No signal is sent here: the program has to end by itself with status 2.
    EXPECT_EQ(postgres.Wait(), 2) << "a password on the command line is refused";
    const std::string refusedLog = postgres.Log();
    // An empty log would pass the next check without proving anything.
    EXPECT_FALSE(refusedLog.empty());
    EXPECT_EQ(refusedLog.find(secret), std::string::npos) << refusedLog;
}

}  // namespace
}  // namespace nl
