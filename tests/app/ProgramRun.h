#pragma once

// Runs the project's programs as a test sees them from outside: no shell, their standard output
// and error captured in files, their exit status; started and waited for apart when a test
// kills one on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace nl::test {

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Starts `argv` (argv[0] the program's path) without a shell and without waiting: its standard
// output goes to `outPath`, its standard error to `errPath`. With a `tmpdir`, the program's
// TMPDIR is that folder; `extraEnv` ("NAME=value") is set, in place of any variable of that name;
// the variables named in `unsetEnv` are left out; the rest of the environment is this process's.
// The child's id, or -1 (with a test failure) when it could not be started.
inline pid_t StartProgram(std::vector<std::string> argv, const std::string& outPath,
                          const std::string& errPath, const std::string& tmpdir = "",
                          const std::vector<std::string>& extraEnv = {},
                          const std::vector<std::string>& unsetEnv = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (std::string& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool dropped = !tmpdir.empty() && name == "TMPDIR";
        for (const std::string& u : unsetEnv) {
            dropped = dropped || name == u;
        }
        for (const std::string& x : extraEnv) {
            dropped = dropped || name == x.substr(0, x.find('='));
        }
        if (!dropped) {
            env.push_back(entry);
        }
    }
    if (!tmpdir.empty()) {
        env.push_back("TMPDIR=" + tmpdir);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    return pid;
}

// Waits for a started program to end: its exit status, or -1 when it did not exit normally. With
// `seconds` above 0 a program still running after that long is killed (SIGKILL) and reads -1,
// and `*timedOut` (when given) is set.
inline int WaitProgram(pid_t pid, int seconds = 0, bool* timedOut = nullptr) {
    if (pid <= 0) {
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    if (seconds <= 0) {
        if (waitpid(pid, &status, 0) != pid) {
            return -1;
        }
    } else {
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                if (timedOut != nullptr) {
                    *timedOut = true;
                }
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the test build of the game (ninelines-killable, `argv[0]`) until it stops itself with
// SIGKILL the `count`-th time it passes the named `phase` (a spin's or the outcome journal's): true
// when it did; false (with the reason in `why`) when it ended otherwise or was still running after
// `seconds`, the guard against a run that never gets there.
inline bool RunUntilKilledAt(std::vector<std::string> argv, const std::string& phase, int count,
                             const std::string& outDir, std::string* why, int seconds = 240) {
    const pid_t pid = StartProgram(std::move(argv), outDir + "/stdout.txt", outDir + "/stderr.txt", "",
                                   {"NINELINES_KILL_AT=" + phase + ":" + std::to_string(count)});
    if (pid <= 0) {
        *why = "not started";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            *why = "still running after " + std::to_string(seconds) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return true;
    }
    *why = "ended with status " + std::to_string(status) + " before passing " + phase + " " +
           std::to_string(count) + " times: " + ReadAll(outDir + "/stderr.txt").substr(0, 2000);
    return false;
}

// Runs `program` with `args` to its end; its output goes to stdout.txt and stderr.txt in
// `outDir`. With a `tmpdir`, the program's TMPDIR is that folder.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& outDir, const std::string& tmpdir = "") {
    const std::string outPath = outDir + "/stdout.txt";
    const std::string errPath = outDir + "/stderr.txt";
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    ProgramRun run;
    const pid_t pid = StartProgram(std::move(all), outPath, errPath, tmpdir);
    if (pid <= 0) {
        return run;
    }
    run.status = WaitProgram(pid);
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

}  // namespace nl::test
