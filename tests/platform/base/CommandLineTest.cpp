/*
 * Exercises a table-driven command-line parser. A helper builds one table of options bound to a
 * plain struct; parsing writes values through those bindings, collects operands, and returns
 * whether to run, show help, show the version or report a one-line error. The tests cover outcomes
 * and error texts, the values handed over, reuse of one parser for a second parse, and the
 * generated usage text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/CommandLine.h"

namespace nl {
namespace {

// The options of a small program: a flag, a value, a number checked by its Apply, a
// repeatable value and a hidden one; operands allowed.
struct Parsed {
    bool quiet = false;
    std::string listen;
    int count = 0;
    std::vector<std::string> clicks;
    std::string secret;
};

// The returned parser keeps pointers into p, both directly and in the lambdas' captures, so p must
// outlive each parse made with it.
CommandLine Table(Parsed* p) {
    CommandLine cli("prog", "usage: prog [options] FILE...", "Exit status: 0, or 2 on a bad command line.");
    cli.Flag("quiet", "no line per request", &p->quiet)
        .Text("listen", "HOST:PORT", "the address to serve on\n(port 0: any free port)", &p->listen)
        .Add({"count", "N", "how many",
              [p](const std::string& v, std::string* reason) {
                  // The empty check is needed: find_first_not_of finds nothing wrong in an empty
                  // string, and std::stoi would then throw.
                  if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) {
                      *reason = "needs a whole number, not \"" + v + "\"";
                      // The reason is set after the option's name in the final error, so "x"
                      // gives: --count needs a whole number, not "x" (try --help).
                      return false;
                  }
                  p->count = std::stoi(v);
                  return true;
              }})
        .Add({"click", "NAME@SECONDS", "click a control; repeatable",
              [p](const std::string& v, std::string*) {
                  p->clicks.push_back(v);
                  return true;
              },
              true})
        .Text("secret", "X", "a value", &p->secret)
        .TakeOperands();
    // It has no value name and no callback, so it parses like a flag and leaves its trace in the
    // parser alone. The last true keeps it out of the usage text.
    cli.Add({"hidden", "", "", nullptr, false, true});
    return cli;
}

struct Case {
    std::vector<std::string> args;
    CommandLine::Result result;
    std::string error;  // the whole one-line error, for Result::Error
};

TEST(CommandLineTest, ParsesLikeEveryOtherProgram) {
    using R = CommandLine::Result;
    // --help and --version are answered although the table never adds them. Repeating a flag is
    // harmless, but a second value for --listen is an error, since one of the two would be lost;
    // --click is declared repeatable.
    const std::vector<Case> cases = {
        {{}, R::Run, ""},
        {{"--listen", "a:1"}, R::Run, ""},
        {{"--listen=a:1"}, R::Run, ""},
        {{"--count=3", "--quiet", "f"}, R::Run, ""},
        {{"--help"}, R::Help, ""},
        {{"-h"}, R::Help, ""},
        {{"--version"}, R::Version, ""},
        {{"--quiet", "--quiet"}, R::Run, ""},  // a flag again changes nothing
        {{"--click", "A@1", "--click=B@2"}, R::Run, ""},
        {{"--", "--help"}, R::Run, ""},  // after "--" it is an operand
        {{"--frobnicate"}, R::Error, "unknown option --frobnicate (try --help)"},
        {{"--frobnicate=1"}, R::Error, "unknown option --frobnicate (try --help)"},
        {{"-x"}, R::Error, "unknown option -x (try --help)"},
        {{"--lis", "a:1"}, R::Error, "unknown option --lis (try --help)"},  // no abbreviations
        {{"--listen"}, R::Error, "--listen needs HOST:PORT (try --help)"},
        {{"--listen="}, R::Error, "--listen needs a non-empty HOST:PORT (try --help)"},
        {{"--listen", "a:1", "--listen=b:2"}, R::Error, "--listen is given twice; give it once (try --help)"},
        {{"--quiet=yes"}, R::Error, "--quiet takes no value (try --help)"},
        {{"--version=2"}, R::Error, "--version takes no value (try --help)"},
        {{"--count", "x"}, R::Error, "--count needs a whole number, not \"x\" (try --help)"},
        {{"--hidden"}, R::Run, ""},
    };
    for (const Case& c : cases) {
        // A fresh struct and parser for each case, so that no value or "given twice" state leaks
        // into the next one.
        Parsed p;
        CommandLine cli = Table(&p);
        std::string shown;
        for (const std::string& a : c.args) {
            shown += a + " ";
        }
        EXPECT_EQ(cli.Parse(c.args), c.result) << shown << cli.Error();
        // Compared for successful cases too, where the error must be empty.
        EXPECT_EQ(cli.Error(), c.error) << shown;
    }
}

TEST(CommandLineTest, HandsValuesAndOperandsOver) {
    Parsed p;
    CommandLine cli = Table(&p);
    // --listen takes the next argument whatever it looks like, so --count becomes its value, b is
    // left as an operand, and count was never given. After "--", --quiet is an operand as well.
    ASSERT_EQ(cli.Parse({"a", "--listen", "--count", "b", "--click", "S@1", "--click", "T@2", "--", "--quiet",
                         "-"}),
              CommandLine::Result::Run)
        << cli.Error();
    EXPECT_EQ(p.listen, "--count");  // a value may look like an option
    EXPECT_EQ(cli.Operands(), (std::vector<std::string>{"a", "b", "--quiet", "-"}));
    EXPECT_EQ(p.clicks, (std::vector<std::string>{"S@1", "T@2"}));
    EXPECT_FALSE(p.quiet);
    EXPECT_TRUE(cli.Given("click"));
    EXPECT_FALSE(cli.Given("count"));

    // A second parse starts afresh.
    p = Parsed();
    // The struct was reset by assignment, in place, so the parser's pointers into it still hold.
    ASSERT_EQ(cli.Parse({"--quiet"}), CommandLine::Result::Run);
    EXPECT_TRUE(p.quiet);
    EXPECT_TRUE(cli.Operands().empty());
    EXPECT_FALSE(cli.Given("click"));
}

TEST(CommandLineTest, RefusesOperandsUnlessTaken) {
    CommandLine cli("prog", "usage: prog");
    bool quiet = false;
    cli.Flag("quiet", "quiet", &quiet);
    // The table has no TakeOperands() here, so the first argument that is not an option ends the
    // parse with an error.
    EXPECT_EQ(cli.Parse({"--quiet", "extra"}), CommandLine::Result::Error);
    EXPECT_EQ(cli.Error(), "unexpected argument extra (try --help)");
}

TEST(CommandLineTest, UsageListsTheVisibleOptionsInColumns) {
    Parsed p;
    // Descriptions start after 24 characters: two of indent, 20 for the widest entry, --click
    // NAME@SECONDS, and two of gap. The line break in the help of --listen continues in that same
    // column.
    const std::string usage = Table(&p).Usage();
    EXPECT_EQ(usage,
              "usage: prog [options] FILE...\n"
              "\n"
              "  --quiet               no line per request\n"
              "  --listen HOST:PORT    the address to serve on\n"
              "                        (port 0: any free port)\n"
              "  --count N             how many\n"
              "  --click NAME@SECONDS  click a control; repeatable\n"
              "  --secret X            a value\n"
              "  --help, -h            this text\n"
              "  --version             the program's version\n"
              "\n"
              "Exit status: 0, or 2 on a bad command line.\n");
    EXPECT_EQ(usage.find("--hidden"), std::string::npos);
    EXPECT_FALSE(std::string(CommandLine::Version()).empty());
}

}  // namespace
}  // namespace nl
