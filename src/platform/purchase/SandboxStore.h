#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/purchase/PurchaseService.h"
#include "platform/purchase/SandboxLedger.h"

namespace nl {

// The purchase service of a desktop build: a local store with its own prices, its own
// confirmation ("Buy" / "Cancel", shown by whatever `confirm` the program wires) and a ledger
// of every transaction in the data folder. No money moves; everything else behaves as a
// platform store does: answers come in later frames, and a paid purchase is delivered until
// the game completes it, across restarts.
class SandboxStore : public PurchaseService {
public:
    // How a purchase is answered: by the player in the dialog, or at once without one (tests
    // and bots): approved, declined, or left waiting for an approval.
    enum class Answer { Dialog, Approve, Decline, Pending };

    // What the confirmation shows, and how to answer it: true buys, false cancels. An answer
    // given twice, or after the store is gone, changes nothing.
    struct Request {
        std::string productId;
        std::string price;
    };
    using Confirm = std::function<void(const Request& request, std::function<void(bool buy)> answer)>;

    struct Settings {
        Answer answer = Answer::Dialog;
        // The ledger; "" means DataPaths::DataDir() + kLedgerFile.
        std::string ledgerPath;
        // The store's prices by product identifier, as shown ("$0.99"); a product without one
        // has no localised price and shows the game's own.
        std::map<std::string, std::string> prices;
        // Seconds between the payment and its delivery to the game (a store's round trip).
        double deliveryDelay = 0.5;
        // Seconds before the store reports ready.
        double startDelay = 0.1;
    };

    static constexpr const char* kLedgerFile = "sandbox-purchases.jsonl";

    explicit SandboxStore(Settings settings);
    ~SandboxStore() override;

    // The confirmation dialog; without one, purchases in Answer::Dialog fail as unavailable.
    Confirm confirm;

    void Initialize(PurchaseListener* listener, std::vector<ProductDefinition> products,
                    std::map<std::string, std::string> storeConfig) override;
    bool IsInitialized() const override { return initialized_; }
    const Product* WithID(const std::string& id) const override;
    void InitiatePurchase(const std::string& productId) override;
    void ConfirmPendingPurchase(const std::string& transactionId) override;
    void RestoreTransactions() override;
    void Detach(PurchaseListener* listener) override;

    Answer GetAnswer() const { return settings_.answer; }
    void SetAnswer(Answer answer) { settings_.answer = answer; }
    const SandboxLedger& Ledger() const { return ledger_; }
    // A purchase is between its start and its delivery (the program lets such frames take
    // real time, so the store's delays mean what they say).
    bool Busy() const { return purchasing_ || !queue_.empty(); }
    // Runs what is due; the frame loop calls it in every frame.
    void Tick();

    // "dialog", "approve", "decline", "pending".
    static bool ParseAnswer(const std::string& text, Answer* answer);

private:
    void Later(double seconds, std::function<void()> call);
    void Answered(const std::string& transactionId, bool buy);
    void Paid(const std::string& transactionId);
    void Deliver(const std::string& transactionId);
    void Fail(const std::string& productId, PurchaseFailureReason reason);
    Product Known(const std::string& productId) const;

    Settings settings_;
    SandboxLedger ledger_;
    PurchaseListener* listener_ = nullptr;
    std::vector<Product> products_;
    bool initialized_ = false;
    bool purchasing_ = false;  // a confirmation is open
    std::string openTransaction_;
    struct Call {
        double due;
        std::function<void()> call;
    };
    std::vector<Call> queue_;
    // Ends the answers of the dialogs still open once the store is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nl
