// The spins' money record: the pending spin from its start's commit to its settlement's (an
// entry of the outcome journal, or the single record an older build kept), the settled records
// and their recall.
#include "engine/SpinLedger.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "engine/PendingRecord.h"
#include "engine/SlotMachine.h"
#include "model/OutcomeJournal.h"
#include "platform/base/Random.h"
#include "platform/system/Device.h"
#include "platform/system/Prefs.h"
#include "progress/Experience.h"

namespace nl {

SpinLedger::SpinLedger(SlotMachine& machine) : m_(machine), onEvaluated_(machine.onEvaluated) {}

void SpinLedger::Open() {
    recall_ = std::make_unique<GameRecall>();
}

void SpinLedger::Phase(const char* phase) {
    if (SlotMachine::onPhase) {
        SlotMachine::onPhase(phase);
    }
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

namespace {

OutcomeJournal Journal() {
    return OutcomeJournal(SpinLedger::kJournalKind);
}

// Inside the settlement's (or the return's) commit: the pending spin is gone, whether the journal
// holds it or an older build left it under its own key.
void ClearPending() {
    const OutcomeJournal journal = Journal();
    for (const int64_t id : journal.PendingIds()) {
        // The settled spin is kept in the recall list, not in the journal's list of settled ones.
        journal.Settle(id, {}, false);
    }
    const PendingRecord legacy(SpinLedger::kPendingKey);
    if (legacy.Exists()) {
        legacy.Clear();
    }
}

}  // namespace

std::optional<SpinRecord> SpinLedger::Pending() {
    const std::vector<OutcomeJournal::Entry> open = Journal().Pending();
    if (!open.empty()) {
        return SpinRecord::FromJson(open.front().record);
    }
    if (std::optional<nlohmann::json> json = PendingRecord(kPendingKey).Get()) {
        return SpinRecord::FromJson(*json);
    }
    return std::nullopt;
}

SpinRecord SpinLedger::NewRecord() const {
    SpinRecord r;
    r.id = NextId();
    r.time = static_cast<int64_t>(Device::NowUtc());
    r.game = m_.gameID;
    r.seed = NewSeed();
    r.lanes = m_.lanes;
    r.betIndex = m_.betIndex;
    r.totalSpin = m_.totalSpin;
    r.timeCounter = m_.timeCounter;
    r.freeSpinsBefore = m_.totalFreeSpins;
    r.free = m_.totalFreeSpins > 0;
    r.indexRandom = m_.indexRandom;
    r.bet = m_.bet;
    r.totalBet = m_.totalBet;
    r.balanceBefore = m_.Money();
    return r;
}

// The start of a spin, one commit: the m_.bet (or the free spin used), the experience, the count
// and the record of the spin with its seed. From here on the m_.outcome is fixed.
void SpinLedger::CommitStart(const SpinRecord& started) {
    {
        Prefs::Batch step;
        if (!started.free) {
            m_.SetMoney(m_.Money() - started.totalBet);
        }
        m_.LevelUpdate(Experience::SpinExperience(m_.totalBet, m_.timeCounter));
        // The count stays at its top rather than wrap to a negative count (which -1 would read
        // as a coin buyer).
        if (m_.totalSpin != -1 && m_.totalSpin < INT32_MAX) {
            ++m_.totalSpin;
            Prefs::SetInt("totalSpin", m_.totalSpin);
        }
        Start(started);
        m_.StoreFreeSpins(started.free ? m_.totalFreeSpins - 1 : m_.totalFreeSpins);
        Prefs::Save();
        SpinLedger::Phase("spin-commit");
    }
    Resume(started);
    SpinLedger::Phase("spin-committed");
}

bool SpinLedger::ReturnWaitingBet() {
    const std::optional<SpinRecord> pending = Pending();
    if (waitingGame_.empty() || !pending || pending->game != waitingGame_) {
        return false;
    }
    SpinRecord r = *pending;
    r.betReturned = r.Charged();
    r.balanceBefore = m_.Money();
    {
        Prefs::Batch step;
        m_.SetMoney(m_.Money() + r.betReturned);
        r.balanceAfter = m_.Money();
        Return(r);
        SpinLedger::Phase("return-commit");
    }
    SpinLedger::Phase("returned");
    waitingGame_.clear();
    return true;
}

Routine SpinLedger::SettleStored(SpinRecord started) {
    // The grid is built when the pay table first becomes active, which may come later.
    while (m_.columns.empty()) {
        co_await NextFrame();
    }
    m_.ResumeSpin(started);
}

SpinRecord SpinLedger::Settled(const SpinSettlement::Outcome& settled, const LineEvaluator::Window& window,
                               bool usesFreeSpin, int evaluatedSymbol, Coins balanceBefore) const {
    SpinRecord r = started_;
    r.free = usesFreeSpin;
    r.state = m_.outcome;
    r.indexRandom = evaluatedSymbol;
    r.expanded = m_.cycle_.Expanded();
    r.window = window;
    r.lines = settled.evaluation.wins;
    r.bet = m_.bet;
    r.totalBet = m_.totalBet;
    r.lineWin = settled.lineWin;
    r.scatterReturn = settled.scatterReturn;
    r.jackpot = settled.evaluation.jackpot;
    r.jackpotWin = Coins();
    r.balanceBefore = balanceBefore;
    r.balanceAfter = m_.Money();
    r.freeSpinsAwarded = m_.spinAwards_;
    r.freeSpinsLeft = m_.totalFreeSpins;
    return r;
}

bool SpinLedger::Recover() {
    const std::optional<SpinRecord> pending = Pending();
    if (pending && !pending->game.empty() && pending->game != m_.gameID) {
        // Another game's symbols would give it another outcome: it waits for its own game,
        // and no spin starts here before it is settled there.
        waitingGame_ = pending->game;
    } else if (pending) {
        m_.isInput = false;
        m_.StartRoutine(SettleStored(*pending));
    }
    return pending.has_value();
}

void SpinLedger::Start(const SpinRecord& started) {
    StoreSpinId(started.id);
    // Nothing is owed at the draw: what the spin wins is paid by the settlement's own writes.
    Journal().DrawText(started.ToJson(), Coins(), started.Charged());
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
    if (GameRecall* recall = Recall()) {
        recall->Add(last_);
    }
    ClearPending();
}

GameRecall* SpinLedger::Recall() const {
    // Nobody watching, nobody recalls: the list is neither written nor kept up to date.
    return m_.hud.viewer ? recall_.get() : nullptr;
}

void SpinLedger::Return(const SpinRecord& returned) {
    if (GameRecall* recall = Recall()) {
        recall->Add(returned);
    }
    ClearPending();
}

void SpinLedger::PayJackpot(int64_t spin, Coins pool, Coins balance) {
    if (GameRecall* recall = Recall()) {
        recall->PayJackpot(spin, pool, balance);
    }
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
    if (GameRecall* recall = Recall()) {
        recall->PayBonus(paid, balance);
    }
}

void SpinLedger::Abandon() {
    claimHeld_ = false;
    startCommitted_ = false;
}

}  // namespace nl
