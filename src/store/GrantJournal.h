#pragma once

#include <string>

#include "store/BalanceOwner.h"

namespace nl {

// Pays what a purchase grants exactly once, even when the program is killed at any moment
// between the payment and the purchase service hearing that the grant is committed.
//
// A grant is one commit through the outcome journal (kind "grant"): the coins, the golden eggs
// kept for the egg panel ("storeEggs"), the buyer mark ("totalSpin" = -1), the special offer's
// mark ("soffer" = 3) and the transaction's place in the granted list ("storeGrants"). Only then
// is the purchase reported complete to the service. A kill before the commit leaves the purchase
// undelivered-but-paid: the service delivers it again and it is granted then. A kill after it
// makes the service deliver it again, and the granted list turns it away.
//
// Older versions wrote a grant in steps, with an intent ("pending" in "storeGrants") holding
// the absolute values it leads to; Recover() (run at start, before any scene reads the balance)
// finishes such an intent once.
class GrantJournal {
public:
    struct Grant {
        std::string transactionId;
        Coins coins;
        int eggs = 0;
        bool coinBuyer = false;     // "totalSpin" = -1
        bool specialOffer = false;  // "soffer" = 3
    };

    static constexpr const char* kJournalKey = "storeGrants";
    static constexpr const char* kKind = "grant";
    // Golden eggs bought and not yet handed to the egg panel.
    static constexpr const char* kKeptEggsKey = "storeEggs";
    // How many granted transactions are remembered (the service forgets each once completed).
    static constexpr size_t kRemembered = 200;

    // Grants once: true when granted now, false when the transaction was granted before
    // (nothing is paid then). Coins go to the live owner, else to the stored balance.
    static bool Commit(const Grant& grant, const BalanceOwner* owner);
    static bool WasGranted(const std::string& transactionId);
    // Finishes a grant that a kill interrupted; does nothing when none is.
    static void Recover(const BalanceOwner* owner = nullptr);
    static bool HasIntent();

    static int KeptEggs();
    static void SetKeptEggs(int eggs);
};

}  // namespace nl
