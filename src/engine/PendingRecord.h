#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace nl {

// A drawn outcome between its draw and its payment, kept in the store under one key as JSON.
// The pattern every outcome follows, so that a kill at any moment neither loses it nor lets the
// player draw again:
//   1. draw it (from a stream whose seed goes into the record, where it can be replayed);
//   2. in one Prefs::Batch: take what it costs and Put the record;
//   3. show it;
//   4. in one Prefs::Batch: pay what it gives and Clear the record.
// A start that finds a record settles it (step 4, after replaying or reading the outcome)
// before the player can draw again.
class PendingRecord {
public:
    explicit PendingRecord(std::string key) : key_(std::move(key)) {}

    const std::string& Key() const { return key_; }
    bool Exists() const;
    // The record; nothing when there is none. One that cannot be read is moved to
    // key + ".unreadable" (kept for a person to look at, never deleted) and reads as none.
    std::optional<nlohmann::json> Get() const;
    // Stores the record (a JSON object): call it inside the batch of the step that pays for
    // the draw.
    void Put(const nlohmann::json& record) const;
    void Put(const std::string& jsonText) const;
    // Removes it: call it inside the batch that pays what it gives.
    void Clear() const;

private:
    std::string key_;
};

}  // namespace nl
