#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace nl {

// The server's log on stderr: one line per event, each with its time (UTC, milliseconds) and
// level. Under systemd (stderr connected to the journal, which $JOURNAL_STREAM says) each line
// also opens with its syslog priority ("<3>" error ... "<7>" debug), so `journalctl -p` can
// filter it. Lines below the configured level are dropped. What goes in a line is the caller's
// text with anything unprintable escaped; callers never pass a password, a form body or a query.
class Log {
public:
    enum class Level { Error = 3, Warning = 4, Info = 6, Debug = 7 };

    explicit Log(Level threshold = Level::Info, std::FILE* out = stderr);

    // Whether stderr is the journal, from $JOURNAL_STREAM and the descriptor's identity.
    static bool StderrIsJournal();
    // "error", "warning", "info", "debug"; false for anything else.
    static bool ParseLevel(std::string_view text, Level* level);
    static const char* Name(Level level);
    // Bytes that could break a line or fake another one, escaped as \xNN; cut at `maxLength`.
    static std::string Printable(std::string_view text, size_t maxLength);
    // "2027-01-04T00:01:02.345Z".
    static std::string Now();

    void SetJournal(bool journal) { journal_ = journal; }
    bool Enabled(Level level) const { return static_cast<int>(level) <= static_cast<int>(threshold_); }
    void Write(Level level, std::string_view text);

private:
    Level threshold_;
    std::FILE* out_;
    bool journal_ = false;
    std::mutex mutex_;
};

}  // namespace nl
