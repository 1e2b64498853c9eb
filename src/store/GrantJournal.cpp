/*
 * Pays a purchase's coins, eggs and marks once per transaction id, keeping the granted ids as JSON
 * text in the preferences. Commit first finishes a leftover intent through Recover, then looks the
 * id up, and only then gives the outcome journal one callback for the marks and the list and
 * another for the coins. Recover runs Apply and Finish inside a single batch. Both paths end in
 * Finish, which records the id, drops the intent and writes the journal.
 */
#include "store/GrantJournal.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "model/BalanceStore.h"
#include "model/OutcomeJournal.h"
#include "platform/base/Coins.h"
#include "platform/system/Prefs.h"

namespace nl {

namespace {

// Parsing runs with exceptions off, so damaged text gives a value that is not an object and is
// replaced by an empty one. The "granted" array is present on return, which callers rely on when
// they index a const journal.
nlohmann::json ReadJournal() {
    nlohmann::json j =
        nlohmann::json::parse(Prefs::GetString(GrantJournal::kJournalKey, "{}"), nullptr, false);
    if (!j.is_object()) {
        j = nlohmann::json::object();
    }
    if (!j.contains("granted") || !j["granted"].is_array()) {
        j["granted"] = nlohmann::json::array();
    }
    return j;
}

void WriteJournal(const nlohmann::json& j) {
    Prefs::SetString(GrantJournal::kJournalKey, j.dump());
    Prefs::Save();
}

// Step 2: every value of the intent, as the absolute value it names.
void Apply(const nlohmann::json& intent, const BalanceOwner* owner) {
    const std::optional<Coins> target = BalanceStore::Parse(intent.value("mm", std::string()));
    const bool live = owner && owner->Live();
    // Take an intent with target 1500 and coins 500. At balance 1000 the 500 are added; at 1500
    // they were added already and the step is skipped. If the intent names no coins, 1500 - 1000
    // gives the same 500.
    const Coins balance = live ? owner->balance() : BalanceStore::Stored();
    // An intent written before intents named their coins grants what leads to its balance.
    const Coins coins = intent.contains("coins")
                            ? Coins::Parse(intent.value("coins", std::string("0"))).value_or(Coins())
                            : (target ? *target - balance : Coins());
    // A kill after the coins were added leaves the balance at the intent's: added once only.
    if (!target || balance != *target) {
        if (live) {
            owner->add(coins);
        } else {
            BalanceStore::Store(balance + coins);
        }
    }
    // This sets a total where Commit adds to one, so applying the same intent again leaves the
    // same count.
    GrantJournal::SetKeptEggs(intent.value("eggs", 0));
    if (intent.value("buyer", false)) {
        Prefs::SetInt("totalSpin", -1);
        if (owner && owner->Live() && owner->markBuyer) {
            owner->markBuyer();
        }
    }
    if (intent.value("soffer", false)) {
        Prefs::SetInt("soffer", 3);
    }
    Prefs::Save();
}

// Step 3.
void Finish(nlohmann::json& j, const std::string& transactionId) {
    nlohmann::json& granted = j["granted"];
    granted.push_back(transactionId);
    // New ids go to the back, so the oldest leave first: the 201st id pushes out the first.
    while (granted.size() > GrantJournal::kRemembered) {
        granted.erase(granted.begin());
    }
    j.erase("pending");
    WriteJournal(j);
}

}  // namespace

bool GrantJournal::WasGranted(const std::string& transactionId) {
    const nlohmann::json j = ReadJournal();
    for (const auto& id : j["granted"]) {
        // The type is tested first because get<std::string>() throws on an element that is not a
        // string.
        if (id.is_string() && id.get<std::string>() == transactionId) {
            return true;
        }
    }
    return false;
}

bool GrantJournal::HasIntent() {
    const nlohmann::json j = ReadJournal();
    return j.contains("pending") && j["pending"].is_object();
}

int GrantJournal::KeptEggs() {
    return Prefs::GetInt(kKeptEggsKey, 0);
}

void GrantJournal::SetKeptEggs(int eggs) {
    Prefs::SetInt(kKeptEggsKey, eggs > 0 ? eggs : 0);
}

void GrantJournal::Recover(const BalanceOwner* owner) {
    nlohmann::json j = ReadJournal();
    if (!j.contains("pending") || !j["pending"].is_object()) {
        return;
    }
    // Copied out, as is the id below, because Finish erases "pending" from this same journal.
    const nlohmann::json intent = j["pending"];
    const std::string tx = intent.value("tx", std::string());
    // Finished in one commit.
    Prefs::Batch step;
    Apply(intent, owner);
    Finish(j, tx);
}

bool GrantJournal::Commit(const Grant& grant, const BalanceOwner* owner) {
    // Must come before the lookup: a transaction left as an intent enters the granted list here,
    // so its repeated delivery is then turned away instead of paid again.
    Recover(owner);
    if (WasGranted(grant.transactionId)) {
        return false;
    }
    const Coins coins = grant.coins;
    const nlohmann::json record = {{"tx", grant.transactionId},
                                   {"eggs", grant.eggs},
                                   {"buyer", grant.coinBuyer},
                                   {"soffer", grant.specialOffer}};
    // The coins, the eggs, the marks and the transaction's place in the granted list: one commit.
    OutcomeJournal(kKind).Grant(
        record, coins,
        [&grant, owner] {
            SetKeptEggs(KeptEggs() + grant.eggs);
            if (grant.coinBuyer) {
                Prefs::SetInt("totalSpin", -1);
                if (owner && owner->Live() && owner->markBuyer) {
                    owner->markBuyer();
                }
            }
            if (grant.specialOffer) {
                Prefs::SetInt("soffer", 3);
            }
            nlohmann::json j = ReadJournal();
            Finish(j, grant.transactionId);
        },
        [owner](Coins paid) {
            // Liveness is tested when the coins are paid, not when the callback is made.
            if (owner && owner->Live()) {
                owner->add(paid);
            } else {
                BalanceStore::Store(BalanceStore::Stored() + paid);
            }
        });
    return true;
}

}  // namespace nl
