// The spins' money record: the pending spin from its start's commit to its settlement's, the
// settled records and their recall.
#include "engine/SpinLedger.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "engine/PendingRecord.h"
#include "platform/base/Random.h"
#include "platform/system/Prefs.h"

namespace nl {

SpinLedger::SpinLedger(const std::function<void(const SpinRecord&)>& onEvaluated)
    : onEvaluated_(onEvaluated) {}

void SpinLedger::Open() {
    recall_ = std::make_unique<GameRecall>();
}

uint64_t SpinLedger::NewSeed() {
    return Random::NewSeed();
}

int64_t SpinLedger::NextId() {
    return LastSpinId() + 1;
}

int64_t SpinLedger::LastSpinId() {
    if (!Prefs::HasKey(kSpinIdKey)) {
        return 0;
    }
    const std::string text = Prefs::GetString(kSpinIdKey, "");
    if (!text.empty()) {
        int64_t id = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (error == std::errc() && end == text.data() + text.size() && id > 0) {
            return id;
        }
        // Unreadable: carry on after the newest spin kept for recall, so no kept number repeats.
        int64_t newest = 0;
        for (const SpinRecord& r : GameRecall::Load()) {
            newest = std::max(newest, r.id);
        }
        return newest;
    }
    return std::max(0, Prefs::GetInt(kSpinIdKey, 0));
}

void SpinLedger::StoreSpinId(int64_t id) {
    // An int while it fits (as earlier versions stored it), its decimal text beyond.
    if (id <= INT32_MAX) {
        Prefs::SetInt(kSpinIdKey, static_cast<int>(id));
    } else {
        Prefs::SetString(kSpinIdKey, std::to_string(id));
    }
}

std::optional<SpinRecord> SpinLedger::Pending() const {
    if (std::optional<nlohmann::json> json = PendingRecord(kPendingKey).Get()) {
        return SpinRecord::FromJson(*json);
    }
    return std::nullopt;
}

void SpinLedger::Start(const SpinRecord& started) {
    StoreSpinId(started.id);
    PendingRecord(kPendingKey).Put(started.ToJson());
}

void SpinLedger::Resume(const SpinRecord& started) {
    started_ = started;
    startCommitted_ = true;
}

bool SpinLedger::BeginSettlement(const SpinRecord& uncommitted) {
    if (claimHeld_) {
        // The claim of an earlier spin is still out: that spin is told as it stands.
        claimHeld_ = false;
        if (onEvaluated_) {
            onEvaluated_(last_);
        }
    }
    ++settlements_;
    const bool committed = startCommitted_;
    startCommitted_ = false;
    if (!committed) {
        started_ = uncommitted;
        started_.id = 0;
        started_.seed = 0;
        started_.time = 0;
    }
    return committed;
}

void SpinLedger::Settle(const SpinRecord& settled) {
    last_ = settled;
    if (last_.jackpot) {
        claimHeld_ = true;  // told once the claim has paid the pool
    } else if (onEvaluated_) {
        onEvaluated_(last_);
    }
    recall_->Add(last_);
    PendingRecord(kPendingKey).Clear();
}

void SpinLedger::Return(const SpinRecord& returned) {
    recall_->Add(returned);
    PendingRecord(kPendingKey).Clear();
}

void SpinLedger::PayJackpot(int64_t spin, Coins pool, Coins balance) {
    recall_->PayJackpot(spin, pool, balance);
}

void SpinLedger::ClaimPaid(uint64_t settlement, Coins pool, Coins balance) {
    if (claimHeld_ && settlement == settlements_) {
        claimHeld_ = false;
        last_.jackpotWin = pool;
        last_.balanceAfter = balance;
        if (onEvaluated_) {
            onEvaluated_(last_);
        }
    }
}

void SpinLedger::PayBonus(Coins paid, Coins balance) {
    last_.bonusWin += paid;
    last_.balanceAfter = balance;
    if (recall_) {
        recall_->PayBonus(paid, balance);
    }
}

void SpinLedger::Abandon() {
    claimHeld_ = false;
    startCommitted_ = false;
}

}  // namespace nl
