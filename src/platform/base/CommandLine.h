#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nl {

// The command-line parser of every ninelines program, over getopt_long, so they all behave
// alike. A program lists its options in a table (name, the value's name, the help text, what
// to do with the value) and gets:
//   --name=value and --name value; "--" ends the options (what follows is operands);
//   --help (or -h) prints the usage, --version prints "PROGRAM VERSION", both exit 0;
//   an option with a value given twice is refused unless it is marked repeatable;
//   names match exactly (no abbreviations), so an option added later never changes what an
//   existing command line means;
//   every mistake is one line on stderr, "PROGRAM: ... (try --help)", and exit status 2.
// Options and operands may come in any order; operands are refused unless the program takes
// them (TakeOperands).
class CommandLine {
public:
    // The exit status of a command line that cannot be run.
    static constexpr int kBadUsage = 2;

    // Takes an option's value (empty for a flag). False refuses it with a reason that follows
    // the option's name: "needs a folder" reads "--content needs a folder".
    using Apply = std::function<bool(const std::string& value, std::string* reason)>;

    struct Option {
        std::string name;   // "listen" for --listen
        std::string value;  // the value's name in the usage ("HOST:PORT"); empty: a flag
        std::string help;   // the usage's description; "\n" starts another line of it
        Apply apply;
        bool repeatable = false;  // each use applies (--click A@1 --click B@2)
        bool hidden = false;      // parsed but not listed in the usage (for the program's own use)
    };

    enum class Result { Run, Help, Version, Error };

    // synopsis: the usage's first lines ("usage: ninelines-server [options]"); epilogue: text
    // after the option list.
    CommandLine(std::string program, std::string synopsis, std::string epilogue = {});

    CommandLine& Add(Option option);
    // A flag that sets *target.
    CommandLine& Flag(std::string name, std::string help, bool* target);
    // A value that must not be empty, stored in *target.
    CommandLine& Text(std::string name, std::string value, std::string help, std::string* target);
    // Operands are allowed (the program checks how many); without this any is refused.
    CommandLine& TakeOperands();

    // args are argv[1..]. The options' Apply run in command-line order.
    Result Parse(const std::vector<std::string>& args);
    Result Parse(int argc, const char* const* argv);
    // For main(): parses, and on --help or --version prints the usage or the version and gives
    // 0, on a mistake prints the one-line error and gives kBadUsage; nothing when the program
    // is to run.
    std::optional<int> ParseOrExit(int argc, const char* const* argv);

    // After Parse.
    const std::vector<std::string>& Operands() const { return operands_; }
    const std::string& Error() const { return error_; }
    bool Given(const std::string& name) const;

    // Prints "PROGRAM: message" on stderr and gives kBadUsage: for the checks a program makes
    // across options after parsing.
    int Refuse(const std::string& message) const;

    std::string Usage() const;
    const std::string& Program() const { return program_; }
    // The project's version, as the build sets it.
    static const char* Version();

private:
    std::string program_;
    std::string synopsis_;
    std::string epilogue_;
    std::vector<Option> options_;
    bool takesOperands_ = false;
    std::vector<int> counts_;
    std::vector<std::string> operands_;
    std::string error_;
};

}  // namespace nl
