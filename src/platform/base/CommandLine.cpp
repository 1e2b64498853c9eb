// The one command-line parser of the programs: getopt_long in its non-permuting mode, called
// again after each operand, with exact names, repeats and the usage text on top.
#include "platform/base/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#ifndef NINELINES_VERSION
// Used only when the build passes no value of its own, so that Version() still compiles.
#define NINELINES_VERSION "0"
#endif

namespace nl {

namespace {

// getopt_long's return values for the table's options start here (above every character).
constexpr int kFirstOption = 0x1000;
// One below the first table value, so it can be neither an option's number nor a character result
// such as 'h', '?' or ':'.
constexpr int kVersionOption = 0x0fff;

// The column the usage's descriptions start at, and the widest option text that still fits
// before it.
constexpr size_t kHelpColumn = 24;

// The element must start with "--"; Parse checks that before each call. For "--port=80" the "=" is
// at 6, so 4 characters are taken from position 2.
std::string NameOf(const std::string& element) {
    // "--name=value" or "--name": the name without dashes.
    const size_t eq = element.find('=');
    return element.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string synopsis, std::string epilogue)
    : program_(std::move(program)), synopsis_(std::move(synopsis)), epilogue_(std::move(epilogue)) {}

// The position in options_ identifies an option: Parse derives both its getopt_long number and its
// slot in counts_ from it. Options therefore have to be added before Parse runs.
CommandLine& CommandLine::Add(Option option) {
    options_.push_back(std::move(option));
    return *this;
}

// The empty value name is what makes this a flag: Parse then registers it as taking no argument
// and lets it be repeated. The target is kept as a pointer and must still exist when Parse runs.
CommandLine& CommandLine::Flag(std::string name, std::string help, bool* target) {
    return Add({std::move(name), "", std::move(help), [target](const std::string&, std::string*) {
                    *target = true;
                    return true;
                }});
}

CommandLine& CommandLine::Text(std::string name, std::string value, std::string help, std::string* target) {
    // Copied before value is moved into the option, because the lambda needs the name later for
    // its message.
    const std::string what = value;
    return Add({std::move(name), std::move(value), std::move(help),
                [target, what](const std::string& text, std::string* reason) {
                    if (text.empty()) {
                        *reason = "needs a non-empty " + what;
                        return false;
                    }
                    *target = text;
                    return true;
                }});
}

CommandLine& CommandLine::TakeOperands() {
    takesOperands_ = true;
    return *this;
}

// Before the first Parse counts_ is empty, so the answer is false, as it is for a name that is not
// in the table.
bool CommandLine::Given(const std::string& name) const {
    for (size_t i = 0; i < options_.size() && i < counts_.size(); ++i) {
        if (options_[i].name == name) {
            return counts_[i] > 0;
        }
    }
    return false;
}

// argv[0] is skipped; the other overload puts program_ in its place.
CommandLine::Result CommandLine::Parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return Parse(args);
}

// Starts each run from empty operands, error and counts, then walks the arguments once, applying
// options as they are met. It stops at the first mistake, so options before that point have
// already written to their targets.
CommandLine::Result CommandLine::Parse(const std::vector<std::string>& args) {
    operands_.clear();
    error_.clear();
    counts_.assign(options_.size(), 0);
    auto fail = [this](std::string text) {
        error_ = std::move(text) + " (try --help)";
        return Result::Error;
    };

    // getopt_long wants writable C strings; they live as long as this call.
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program_);
    storage.insert(storage.end(), args.begin(), args.end());
    // The pointers are taken only once storage is complete: growing it could move the strings and
    // leave these dangling.
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    // Row i of the table is options_[i], so the returned number minus kFirstOption leads back to
    // the option. The rows borrow the names' characters from options_, and the row of nulls ends
    // the table.
    std::vector<option> table;
    for (size_t i = 0; i < options_.size(); ++i) {
        table.push_back({options_[i].name.c_str(),
                         options_[i].value.empty() ? no_argument : required_argument, nullptr,
                         kFirstOption + static_cast<int>(i)});
    }
    table.push_back({"help", no_argument, nullptr, 'h'});
    table.push_back({"version", no_argument, nullptr, kVersionOption});
    table.push_back({nullptr, 0, nullptr, 0});

    // "+": stop at the first operand instead of reordering argv (the loop below takes the
    // operand and goes on); ":": a missing value is told apart from an unknown option.
    opterr = 0;
    optind = 0;  // glibc: start afresh, whatever an earlier parse left
    bool started = false;
    while (true) {
        // The index of the element this call will look at. optind is still 0 before the first
        // call, while scanning begins at 1.
        const int before = started ? optind : 1;
        started = true;
        int index = -1;
        const int c = getopt_long(argc, argv.data(), "+:h", table.data(), &index);
        if (c == -1) {
            // -1 has three causes. If getopt_long stepped over a "--", everything after it is an
            // operand; if optind is at argc, the line is finished; otherwise optind stands on an
            // operand, and moving past it by hand lets the next call go on with the options behind
            // it.
            if (optind > before && storage[static_cast<size_t>(before)] == "--") {
                for (int i = optind; i < argc; ++i) {
                    operands_.push_back(storage[static_cast<size_t>(i)]);
                }
                break;
            }
            if (optind >= argc) {
                break;
            }
            operands_.push_back(storage[static_cast<size_t>(optind)]);
            ++optind;
            continue;
        }
        // The element that held this option (its value may be the next one).
        const std::string element = before < argc ? storage[static_cast<size_t>(before)] : std::string();
        const bool isLong = element.rfind("--", 0) == 0;
        if (c == '?') {
            if (!isLong) {
                return fail("unknown option -" + std::string(1, static_cast<char>(optopt)));
            }
            const std::string name = NameOf(element);
            const bool known = name == "help" || name == "version" ||
                               std::any_of(options_.begin(), options_.end(),
                                           [&](const Option& o) { return o.name == name; });
            // A known flag lands here when it is given a value, as in "--help=1"; otherwise the
            // name is unknown or an ambiguous abbreviation.
            if (known && element.find('=') != std::string::npos) {
                return fail("--" + name + " takes no value");
            }
            return fail("unknown option " + element.substr(0, element.find('=')));
        }
        if (c == ':') {
            if (!isLong) {
                return fail("-" + std::string(1, static_cast<char>(optopt)) + " needs a value");
            }
            const std::string name = NameOf(element);
            // The exact name gives the fuller message, such as "--listen needs HOST:PORT". An
            // abbreviation matches no option here and gets the general text below.
            for (const Option& o : options_) {
                if (o.name == name) {
                    return fail("--" + name + " needs " + o.value);
                }
            }
            return fail("--" + name + " needs a value");
        }
        // getopt_long also takes an unambiguous abbreviation; the name must be whole.
        if (isLong && index >= 0 && NameOf(element) != table[static_cast<size_t>(index)].name) {
            return fail("unknown option --" + NameOf(element));
        }
        // Help and version end the parse at once: arguments after them are not looked at, but a
        // mistake before them has already been reported.
        if (c == 'h') {
            return Result::Help;
        }
        if (c == kVersionOption) {
            return Result::Version;
        }
        const size_t i = static_cast<size_t>(c - kFirstOption);
        const Option& o = options_[i];
        // The count goes up for flags and repeatable options too, because Given reads it; only a
        // second use of a single-valued option is refused.
        if (++counts_[i] > 1 && !o.repeatable && !o.value.empty()) {
            return fail("--" + o.name + " is given twice; give it once");
        }
        std::string reason;
        const std::string value = optarg != nullptr ? optarg : "";
        // An option without an apply function is only counted, and the program asks Given about
        // it. If apply refuses without a reason, the message quotes the value instead.
        if (o.apply && !o.apply(value, &reason)) {
            return fail("--" + o.name + " " + (reason.empty() ? "does not take \"" + value + "\"" : reason));
        }
    }
    // Checked after the loop, so a mistake in an option is reported ahead of an unexpected
    // operand.
    if (!takesOperands_ && !operands_.empty()) {
        return fail("unexpected argument " + operands_.front());
    }
    return Result::Run;
}

std::optional<int> CommandLine::ParseOrExit(int argc, const char* const* argv) {
    switch (Parse(argc, argv)) {
        case Result::Run:
            return std::nullopt;
        case Result::Help:
            std::fputs(Usage().c_str(), stdout);
            // Output to a file or pipe is buffered, so a failed write may show only at the flush;
            // it then becomes exit status 1.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Result::Version:
            std::printf("%s %s\n", program_.c_str(), Version());
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Result::Error:
            break;
    }
    return Refuse(error_);
}

// Prints the message as it is; the "(try --help)" hint is added only by Parse.
int CommandLine::Refuse(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
    return kBadUsage;
}

std::string CommandLine::Usage() const {
    std::string text = synopsis_;
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    text += '\n';
    auto line = [&text](std::string head, const std::string& help) {
        head = "  " + head;
        size_t start = 0;
        bool first = true;
        // Runs at least once, so an option with an empty help text is still listed.
        do {
            const size_t end = help.find('\n', start);
            const std::string part =
                help.substr(start, end == std::string::npos ? std::string::npos : end - start);
            std::string lead = first ? head : std::string();
            // An option text that leaves no gap of two spaces before column 24 gets a line of its
            // own. "--listen HOST:PORT" is 20 wide with its indent, so its description stays on
            // the same line.
            if (lead.size() + 2 > kHelpColumn && first) {
                text += lead + '\n';
                lead.clear();
            }
            // Pads the first line's option text to the column; for later lines lead is empty and
            // becomes pure indent.
            lead.resize(kHelpColumn, ' ');
            text += lead + part + '\n';
            first = false;
            start = end == std::string::npos ? std::string::npos : end + 1;
        } while (start != std::string::npos);
    };
    for (const Option& o : options_) {
        if (!o.hidden) {
            line("--" + o.name + (o.value.empty() ? "" : " " + o.value), o.help);
        }
    }
    line("--help, -h", "this text");
    line("--version", "the program's version");
    if (!epilogue_.empty()) {
        text += '\n' + epilogue_;
        if (text.back() != '\n') {
            text += '\n';
        }
    }
    return text;
}

const char* CommandLine::Version() {
    return NINELINES_VERSION;
}

}  // namespace nl
