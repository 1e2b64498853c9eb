// The server's log lines: time, level, text; syslog priority prefixes under the journal.
#include "server/Log.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace nl {

// The stream is borrowed: Log writes to it and never closes it, so it must stay open as long as
// the log is used.
Log::Log(Level threshold, std::FILE* out) : threshold_(threshold), out_(out) {}

bool Log::StderrIsJournal() {
    // systemd sets "DEVICE:INODE" of the stream it connected; a redirected stderr no longer matches.
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    // Both numbers must parse; a half-read value counts as no journal.
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) {
        return false;
    }
    struct stat st {};
    // Descriptor 2 is stderr. Device and inode together identify the stream, so both must agree.
    return fstat(2, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

// The match is exact and case-sensitive; `level` is left unchanged when nothing matches, so a
// caller's default survives.
bool Log::ParseLevel(std::string_view text, Level* level) {
    for (Level l : {Level::Error, Level::Warning, Level::Info, Level::Debug}) {
        if (text == Name(l)) {
            *level = l;
            return true;
        }
    }
    return false;
}

const char* Log::Name(Level level) {
    switch (level) {
        case Level::Error:
            return "error";
        case Level::Warning:
            return "warning";
        case Level::Info:
            return "info";
        case Level::Debug:
            return "debug";
    }
    return "info";
}

// A quote becomes \" and a newline \x0a; the backslash is escaped as well, so real text cannot
// pass for an escape. Bytes from 0x7f up are escaped one by one, which includes all non-ASCII
// UTF-8.
std::string Log::Printable(std::string_view text, size_t maxLength) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    size_t i = 0;
    // The length is checked before each character, so an escape is never cut in half and the
    // result may run up to 3 over, plus the dots. With a limit of 4, "abc" and a newline give
    // "abc\x0a", 7 long.
    for (; i < text.size() && out.size() < maxLength; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            out += "\\\"";
        } else if (c < 0x20 || c >= 0x7f || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < text.size()) {
        out += "...";
    }
    return out;
}

std::string Log::Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // The reentrant form is used because several threads may log at once, and gmtime() shares one
    // buffer.
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// The line is built outside the lock and written in one call under it, so lines from different
// threads do not mix. Text must already be free of newlines, as it is not escaped here.
void Log::Write(Level level, std::string_view text) {
    if (!Enabled(level)) {
        return;
    }
    std::string line;
    if (journal_) {
        line += '<';
        // The level's enum value is its syslog priority, a single digit: Error is 3 and gives
        // "<3>".
        line += static_cast<char>('0' + static_cast<int>(level));
        line += '>';
    }
    line += Now();
    line += ' ';
    line += Name(level);
    line += ' ';
    line += text;
    line += '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    // Flushed per line, so a line does not wait in the buffer or get lost there if the process
    // dies.
    std::fflush(out_);
}

}  // namespace nl
