/*
 * Keeps the sandbox store's transactions twice: as a list in memory and as a file of JSON lines
 * that only grows. Load replays the file from top to bottom, and Upsert folds lines of the same
 * transaction into one entry, so the last line decides its state. Record changes the entry first
 * and then appends the matching line. Load has to run before the first Record, or numbering starts
 * again at 1 and earlier transactions are unknown.
 */
#include "platform/purchase/SandboxLedger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "platform/system/DataPaths.h"
#include "platform/system/Device.h"

namespace nl {

namespace {

// write may take fewer bytes than it was given, so the loop goes on from `done`: if 120 of 200
// bytes went out, the next call offers the remaining 80. An interrupted call (EINTR) wrote nothing
// and is simply repeated.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether the file is empty or ends with a newline (a line cut short by a kill does not).
bool EndsClean(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == 0) {
        return true;
    }
    char last = '\n';
    // A failed read counts as not clean; the extra newline this costs is a blank line, which Load
    // skips.
    return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last == '\n';
}

}  // namespace

SandboxLedger::SandboxLedger(std::string path) : path_(std::move(path)) {}

bool SandboxLedger::Load() {
    entries_.clear();
    lastSeq_ = 0;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) {
        // A file that does not exist yet is an empty ledger, not an error; only a failed check
        // reports false.
        return !ec;
    }
    std::ifstream in(path_);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a malformed line gives a discarded value that is not an object, so
        // the test below drops it and reading goes on.
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_object() || !record.contains("tx") || !record["tx"].is_string() ||
            !record.contains("state") || !record["state"].is_string()) {
            continue;  // cut short by a kill, or not ours
        }
        // A later line without a product or price leaves the values of the earlier lines in place.
        Entry& e = Upsert(record["tx"].get<std::string>());
        e.state = record["state"].get<std::string>();
        if (record.contains("product") && record["product"].is_string()) {
            e.productId = record["product"].get<std::string>();
        }
        if (record.contains("price") && record["price"].is_string()) {
            e.price = record["price"].get<std::string>();
        }
        if (record.contains("seq") && record["seq"].is_number_integer()) {
            lastSeq_ = std::max(lastSeq_, record["seq"].get<int64_t>());
        }
    }
    return true;
}

SandboxLedger::Entry& SandboxLedger::Upsert(const std::string& transactionId) {
    for (Entry& e : entries_) {
        if (e.transactionId == transactionId) {
            return e;
        }
    }
    entries_.push_back({transactionId, "", "", ""});
    return entries_.back();
}

// The pointer leads into entries_: it goes stale once Upsert adds a transaction or Load runs
// again.
const SandboxLedger::Entry* SandboxLedger::Find(const std::string& transactionId) const {
    for (const Entry& e : entries_) {
        if (e.transactionId == transactionId) {
            return &e;
        }
    }
    return nullptr;
}

// Two entries at time 1718000000 give "SBX-000003-1718000000"; if that is taken, "-2" is added,
// then "-3". Nothing is reserved, so the id must be recorded before another is asked for.
std::string SandboxLedger::NextTransactionId() const {
    char id[64];
    std::snprintf(id, sizeof id, "SBX-%06lld-%lld", static_cast<long long>(entries_.size() + 1),
                  static_cast<long long>(Device::NowUtc()));
    std::string text = id;
    // A ledger edited by hand could hold the id already; count on until it is new.
    for (int k = 2; Find(text); ++k) {
        text = std::string(id) + "-" + std::to_string(k);
    }
    return text;
}

bool SandboxLedger::Record(const std::string& transactionId, const std::string& productId,
                           const std::string& state, const std::string& price) {
    Entry& e = Upsert(transactionId);
    e.productId = productId;
    e.state = state;
    e.price = price;
    ++lastSeq_;
    const nlohmann::json record = {{"seq", lastSeq_},      {"tx", transactionId},
                                   {"product", productId}, {"state", state},
                                   {"price", price},       {"utc", static_cast<int64_t>(Device::NowUtc())}};
    const size_t slash = path_.rfind('/');
    if (slash != std::string::npos) {
        DataPaths::EnsureDir(path_.substr(0, slash + 1));
    }
    // Reading is needed as well as appending, because EndsClean looks at the last byte through the
    // same descriptor.
    const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "sandbox store: the ledger %s cannot be written: %s\n", path_.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::string line = record.dump() + "\n";
    if (!EndsClean(fd)) {
        line = "\n" + line;  // never glue a record to a line cut short
    }
    // The sync runs only after a full write; true therefore means the whole line was handed over
    // and synced.
    const bool ok = WriteAll(fd, line) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!ok) {
        std::fprintf(stderr, "sandbox store: the ledger %s was not written in full\n", path_.c_str());
    }
    return ok;
}

}  // namespace nl
