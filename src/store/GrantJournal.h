#pragma once

#include <string>

#include "store/BalanceOwner.h"

namespace nl {

// Pays what a purchase grants exactly once, even when the program is killed at any moment
// between the payment and the purchase service hearing that the grant is committed.
//
// The store commits every key on its own, so a grant touching several keys ("mm", "storeEggs",
// "totalSpin", "soffer") is made safe by one more key, "storeGrants", written alone before and
// after them:
//   1. the intent: the transaction, the coins it grants and the balance they lead to, and the
//      absolute values of the rest (kept eggs, buyer mark), written in one commit;
//   2. the values: the pack's coins added to the balance unless it already reads the balance of
//      the intent, the rest each written as its absolute value (writing one twice changes
//      nothing);
//   3. the transaction moved to the granted list, the intent cleared, in one commit;
//   4. only then is the purchase reported complete to the service.
// A kill before 1 leaves the purchase undelivered-but-paid: the service delivers it again and
// it is granted then. A kill between 1 and 3 leaves the intent: Recover() (run at start, before
// any scene reads the balance) writes its values again and finishes it. A kill between 3 and 4
// makes the service deliver it again, and the granted list turns it away.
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
