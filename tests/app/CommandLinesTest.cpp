// The programs' command lines behave alike: --version, --help, a bad option in one line with
// status 2, --opt=value, a repeated option refused and "--" ending the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramRun.h"
#include "content/BundleFixture.h"
#include "platform/base/CommandLine.h"

namespace nl {
namespace {

using test::ProgramRun;
using test::RunProgram;

// One row of the table the test walks: a program, or one mode of it, with the arguments that
// provoke its errors. The name serves as the binary's file name and as the expected start of its
// version, usage and error lines. An empty `repeated` skips the check for options given twice.
struct Program {
    std::string name;
    std::vector<std::string> mode;      // arguments that pick the mode (--par)
    std::vector<std::string> repeated;  // an option with a value given twice
    std::vector<std::string> badValue;  // a bad value given as --opt=value
    std::string badValueSays;
};

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1. An
// error message must therefore end in a newline to count as one line.
size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

TEST(CommandLinesTest, EveryProgramAnswersAlike) {
    const std::vector<Program> programs = {
        {"ninelines", {}, {"--seed", "1", "--seed=2"}, {"--game=x"}, "--game needs"},
        {"ninelines-server",
         {},
         {"--content", "a", "--content=b"},
         {"--listen=nowhere"},
         "--listen needs HOST:PORT"},
        {"ninelines-pack", {}, {}, {"--ui=yes"}, "--ui takes no value"},
        {"ninelines-sim", {}, {"--spins", "1", "--spins=2"}, {"--lines=0"}, "--lines needs 1 to 9"},
        {"ninelines-sim", {"--par"}, {"--out", "a", "--out=b"}, {"--jobs=0"}, "--jobs needs a whole number"},
    };
    test::TempDir dir;
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name + (p.mode.empty() ? "" : " " + p.mode[0]));
        const std::string path = std::string(NINELINES_TEST_BINARY_DIR) + "/" + p.name;
        auto run = [&](std::vector<std::string> args) {
            // The mode goes in front of every argument list, so the --par row runs "--par
            // --version", "--par --help" and so on.
            args.insert(args.begin(), p.mode.begin(), p.mode.end());
            return RunProgram(path, args, dir.Path());
        };

        ProgramRun version = run({"--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, p.name + " " + CommandLine::Version() + "\n");

        ProgramRun help = run({"--help"});
        EXPECT_EQ(help.status, 0);
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test.
        EXPECT_EQ(help.out.rfind("usage: " + p.name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos);

        // Expects a usage error: the bad-usage status, nothing on standard output, and one line on
        // standard error that starts with the program's name and contains `says`. `args` must not
        // be empty, since its first element labels a failure.
        auto refused = [&](const std::vector<std::string>& args, const std::string& says) {
            ProgramRun r = run(args);
            EXPECT_EQ(r.status, CommandLine::kBadUsage) << args[0];
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Lines(r.err), 1u) << r.err;
            EXPECT_EQ(r.err.rfind(p.name + ": ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        };
        refused({"--frobnicate"}, "unknown option --frobnicate (try --help)");
        // The message names the option without its "=3".
        refused({"--frobnicate=3"}, "unknown option --frobnicate (try --help)");
        refused(p.badValue, p.badValueSays);
        if (!p.repeated.empty()) {
            // For {"--seed", "1", "--seed=2"} this expects "--seed is given twice", so both
            // spellings count as one option. The first element must be the bare option.
            refused(p.repeated, "--" + p.repeated[0].substr(2) + " is given twice");
        }
        if (p.name != "ninelines-pack") {
            // After "--" even --help is a plain argument, so it is refused instead of printing the
            // usage.
            refused({"--", "--help"}, "unexpected argument --help");
        }
    }
    // The server has a default address: its usage does not show --listen as required.
    ProgramRun server =
        RunProgram(std::string(NINELINES_TEST_BINARY_DIR) + "/ninelines-server", {"--help"}, dir.Path());
    EXPECT_NE(server.out.find("[--listen HOST:PORT]"), std::string::npos) << server.out;
}

}  // namespace
}  // namespace nl
