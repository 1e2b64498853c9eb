#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nl {

// The sandbox store's book of every transaction, one JSON record per line, appended and
// synced to disk before anything is told to the game:
//   {"seq":3,"tx":"SBX-000002-1718000000","product":"com.slots.credit01","state":"paid",
//    "price":"$0.99","utc":1718000000}
// A transaction's state is that of its last line: "started", then "paid" (money taken) and
// "acknowledged" (the game committed the grant), or "declined", "cancelled", "pending"
// (waiting for an approval), "failed". A line cut short by a kill is skipped when read.
class SandboxLedger {
public:
    struct Entry {
        std::string transactionId;
        std::string productId;
        std::string state;
        std::string price;
    };

    explicit SandboxLedger(std::string path);

    const std::string& Path() const { return path_; }
    // Reads the file again; false when it exists but cannot be read.
    bool Load();
    // Appends a record, synced to disk; false when it could not be written (the state is then
    // still kept for this run).
    bool Record(const std::string& transactionId, const std::string& productId, const std::string& state,
                const std::string& price);
    // Every transaction with its latest state, in the order they started.
    const std::vector<Entry>& Transactions() const { return entries_; }
    const Entry* Find(const std::string& transactionId) const;
    // An identifier no transaction of this ledger has.
    std::string NextTransactionId() const;

private:
    Entry& Upsert(const std::string& transactionId);

    std::string path_;
    std::vector<Entry> entries_;
    int64_t lastSeq_ = 0;
};

}  // namespace nl
