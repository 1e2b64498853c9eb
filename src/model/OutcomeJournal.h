#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Coins.h"

namespace nl {

// The one record of every drawn outcome (a pick-bonus game, a risk card, a wheel spin, an egg, a
// gift, a store grant) from its draw until it is paid, kept in the store, so that a kill at any
// moment neither loses a result nor pays it twice, nor lets the player draw again.
//
// Each outcome is an entry with an id and a kind, and goes through these phases:
//   draw    the outcome is fixed; in ONE transaction the entry (its record and what it owes) is
//           stored together with the caller's writes that take its cost and mark it used;
//   update  (some kinds) a later step of the same outcome (the next card, the next pick) changes
//           its record and what it owes, again in one transaction with the caller's writes;
//   show    the result is on the screen (nothing is written: the entry is committed already);
//   pay     in ONE transaction the caller pays what the entry owes and the entry is cleared, so
//           a second settlement of the same entry finds nothing and pays nothing.
// A reward with nothing to show between its draw and its payment (a gift, a store grant) is
// Granted: draw, mark and payment in one transaction, so no entry is ever left open.
// Whoever owns a kind settles the entries of that kind it finds open when it starts.
//
// Every phase is told to `onPhase` as "<kind>-<phase>": "-draw" and "-update" and "-pay" inside
// their transaction (a kill there keeps nothing of it), "-drawn", "-updated" and "-paid" once it
// is committed (when the caller holds a Prefs::Batch of its own, as a spin's settlement does,
// that is when the caller's batch ends), "-show" when shown. The kill test stops the real program
// at these names.
//
// Stored as JSON: under "journal" the next id and the open entries, under "journal.done" the latest
// settled ones (kRemembered of them, the spins not among them; a test and a person can see what
// was paid). Amounts are exact
// decimal text. A value that cannot be read is moved to "<key>.unreadable" (kept for a person to
// look at, never deleted) and reads as empty.
class OutcomeJournal {
public:
    static constexpr const char* kKey = "journal";
    static constexpr const char* kDoneKey = "journal.done";
    static constexpr const char* kUnreadableKey = "journal.unreadable";
    static constexpr size_t kRemembered = 32;

    struct Entry {
        int64_t id = 0;
        std::string kind;
        Coins cost;  // what the draw took (taken by the caller's writes; kept for the record)
        Coins owed;  // what settling it pays; negative takes coins back
        nlohmann::json record = nlohmann::json::object();  // enough to show the outcome again
    };
    // A settled entry: what it paid, and its record.
    struct Settled {
        int64_t id = 0;
        std::string kind;
        Coins paid;
        nlohmann::json record = nlohmann::json::object();
    };

    // The kill points: told "<kind>-<phase>" at every phase of every kind.
    static inline std::function<void(const std::string& phase)> onPhase;

    explicit OutcomeJournal(std::string kind) : kind_(std::move(kind)) {}
    const std::string& Kind() const { return kind_; }

    // Draws: stores a new entry owing `owed`, with `writes` (the cost taken, the mark) in the
    // same transaction. The stored entry.
    Entry Draw(nlohmann::json record, Coins owed, Coins cost = {},
               const std::function<void()>& writes = {}) const;
    // Draw with the record given as the text of a JSON object, as the caller's own writer made
    // it: it is stored as it stands, and parsed only if the entry is read back. The entry's id.
    int64_t DrawText(std::string recordJson, Coins owed, Coins cost = {},
                     const std::function<void()>& writes = {}) const;
    // A later step of an open entry: its new record and what it owes now, with `writes`, in one
    // transaction. False (nothing written) when the entry is not open.
    bool Update(int64_t id, nlohmann::json record, Coins owed,
                const std::function<void()>& writes = {}) const;
    // The result of an open entry is on the screen.
    void Show(int64_t id) const;
    // Pays an open entry and clears it, in one transaction: `pay` is called with what it owes
    // (not called when that is 0) and makes the payment's writes. What was paid; nothing (and
    // `pay` not called) when the entry is not open, because it was paid already. The entry joins
    // the settled list unless `remembered` is false: a kind settled at every play that keeps its
    // settled records elsewhere (the spins, in their recall list) would crowd the others out of
    // it, and cost a read and a write of the list at every settlement.
    std::optional<Coins> Settle(int64_t id, const std::function<void(Coins owed)>& pay,
                                bool remembered = true) const;
    // A reward drawn, marked and paid in one transaction: `mark` makes the writes that use the
    // reward up (a date, a spent card), `pay` pays `amount`. The settled entry.
    Settled Grant(nlohmann::json record, Coins amount, const std::function<void()>& mark,
                  const std::function<void(Coins amount)>& pay) const;

    // The open entries of this kind, oldest first.
    std::vector<Entry> Pending() const;
    // The ids of the open entries of this kind, oldest first (their records left unread).
    std::vector<int64_t> PendingIds() const;
    // The open entry with that id (of any kind).
    static std::optional<Entry> Find(int64_t id);
    // The latest settled entries of every kind, oldest first.
    static std::vector<Settled> History();

private:
    int64_t Draw(std::string recordText, std::optional<nlohmann::json> record, Coins owed, Coins cost,
                 const std::function<void()>& writes) const;
    void Tell(const char* phase) const;
    // Tells `phase` once the transaction it follows is committed (the caller's batch may hold it).
    void TellCommitted(const char* phase) const;

    std::string kind_;
};

}  // namespace nl
