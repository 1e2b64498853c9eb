#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/GameRecall.h"
#include "engine/LineEvaluator.h"
#include "engine/SpinRecord.h"
#include "engine/SpinSettlement.h"
#include "platform/base/Coins.h"
#include "platform/core/Routine.h"

namespace nl {

class SlotMachine;

// The money record of the spins: the start of each spin with its seed, stored with the start's
// commit and kept until the settlement's commit (the pending spin), the settled record told to
// whoever listens, and the recall list. A spin found pending at start-up is played out from its
// seed before any other. Every write below goes into the caller's Prefs::Batch: the ledger
// writes its part of a commit, the caller the balance and the counters. With the HUD's viewer
// off the recall list is left alone; the pending spin and its commits are kept as ever.
//
// The seams to a server that owns the wallet: NewSeed is where a spin takes its seed, Settle is
// where a settled spin is reported.
class SpinLedger {
public:
    // The spin started and not yet settled is an open entry of this kind in the OutcomeJournal
    // (its record a SpinRecord with its starting state): drawn in the start's commit, settled in
    // the settlement's. Its phases reach OutcomeJournal::onPhase as "spin-draw", "spin-pay" and so
    // on, beside the machine's own "spin-commit" and "settle-commit".
    static constexpr const char* kJournalKind = "spin";
    // Where an older build kept that spin as a single record: still read (and played out) at
    // start-up, and cleared when it settles.
    static constexpr const char* kPendingKey = "spinPending";
    // The store entry of the number of the last spin started.
    static constexpr const char* kSpinIdKey = "spinId";

    // The machine's onEvaluated is told once about every settled spin.
    explicit SpinLedger(SlotMachine& machine);
    SpinLedger(const SpinLedger&) = delete;
    SpinLedger& operator=(const SpinLedger&) = delete;

    // Reads the recall list of the store now open (the machine's creation).
    void Open();
    // Tells SlotMachine::onPhase that a money step has passed (the kill points of a test build).
    static void Phase(const char* phase);
    // The seed of a new spin's draws.
    static uint64_t NewSeed();
    // The number the next spin starts with.
    static int64_t NextId();

    // A new spin's record as it starts: its number, seed, stake and the machine's state.
    SpinRecord NewRecord() const;
    // The start of a spin, one commit: the bet (or the free spin used), the experience, the
    // count and the record of the spin with its seed. From here on the outcome is fixed.
    void CommitStart(const SpinRecord& started);
    // At start-up: a spin started and never settled is played out from its seed before any
    // other, or, when it belongs to another game, waits for it (WaitingGame). True when one
    // was found.
    bool Recover();
    // The game of a pending spin that waits for its own game before any spin starts here;
    // empty when none waits.
    const std::string& WaitingGame() const { return waitingGame_; }
    // Settles the waiting spin without playing it, for a game that is no longer offered: its
    // bet is handed back in one commit with its record (kept for HISTORY, marked as returned)
    // and the pending spin gone. False, changing nothing, when no spin waits.
    bool ReturnWaitingBet();
    // The record of the spin being settled, as the settlement found it.
    SpinRecord Settled(const SpinSettlement::Outcome& settled, const LineEvaluator::Window& window,
                       bool usesFreeSpin, int evaluatedSymbol, Coins balanceBefore) const;
    // The stored pending spin; nothing when none is pending (or it cannot be read).
    static std::optional<SpinRecord> Pending();
    // Inside the start's commit: the spin's number and its record, pending until it settles.
    void Start(const SpinRecord& started);
    // A spin whose start is already stored plays on (the pending spin found at start-up, or a
    // recorded spin played again).
    void Resume(const SpinRecord& started);
    // A spin has started and has not been settled yet, and how it started.
    bool Started() const { return startCommitted_; }
    const SpinRecord& Start() const { return started_; }
    // The settlement begins: the start it settles, or, for a window evaluated without a start,
    // `uncommitted` taken as its start. True when the start was committed.
    bool BeginSettlement(const SpinRecord& uncommitted);
    // Inside the settlement's commit: the settled spin joins the recall list and the pending spin
    // is gone. It is told now, or, when it claims the jackpot, once the claim is paid.
    void Settle(const SpinRecord& settled);
    // Inside a commit that hands back a waiting spin's bet without playing it.
    void Return(const SpinRecord& returned);
    // Inside the claim's commit: the claim of spin `spin` paid `pool`.
    void PayJackpot(int64_t spin, Coins pool, Coins balance);
    // After that commit: when the claim was the one of the spin held back since settlement
    // `settlement` (and no later spin has settled), that spin is told now.
    void ClaimPaid(uint64_t settlement, Coins pool, Coins balance);
    // Inside the pick bonus's commit: the last settled spin's pick bonus paid `paid`.
    void PayBonus(Coins paid, Coins balance);
    // Everything in play is dropped (the stored records stay): a recorded spin is played alone.
    void Abandon();

    // Settlements so far: which spin a jackpot claim belongs to.
    uint64_t Settlements() const { return settlements_; }
    // A settled spin is held back until its jackpot claim is paid.
    bool ClaimHeld() const { return claimHeld_; }
    // The last settled spin.
    const SpinRecord& Last() const { return last_; }

private:
    Routine SettleStored(SpinRecord started);
    static int64_t LastSpinId();
    static void StoreSpinId(int64_t id);
    // The recall list, or none while nobody watches the machine (its HUD's viewer is off).
    GameRecall* Recall() const;

    SlotMachine& m_;
    const std::function<void(const SpinRecord&)>& onEvaluated_;
    std::string waitingGame_;  // the game of a pending spin that is not this one
    std::unique_ptr<GameRecall> recall_;
    SpinRecord started_;  // the running spin as its start was committed
    bool startCommitted_ = false;
    SpinRecord last_;
    bool claimHeld_ = false;
    uint64_t settlements_ = 0;
};

}  // namespace nl
