#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/purchase/PurchaseListener.h"
#include "platform/purchase/PurchaseTypes.h"

namespace nl {

// The in-app purchase service the game buys through. A back end (the sandbox store on a
// desktop, a platform's store elsewhere) implements it; the program installs one at start.
// Every answer is asynchronous and arrives through the listener on the frame loop.
//
// Its promise, which the game's exactly-once grants rely on: a paid purchase is delivered to
// ProcessPurchase (again after every start) until the game answers Complete or confirms it.
class PurchaseService {
public:
    virtual ~PurchaseService() = default;

    // Registers the products and starts the service; OnInitialized or OnInitializeFailed
    // follows, then every paid purchase the game has not completed yet. `storeConfig` holds
    // settings per store ("GooglePlay.PublicKey", ...); a back end reads the ones it knows.
    virtual void Initialize(PurchaseListener* listener, std::vector<ProductDefinition> products,
                            std::map<std::string, std::string> storeConfig) = 0;
    virtual bool IsInitialized() const = 0;
    // The product of that identifier, or nullptr while not initialised or when unknown.
    virtual const Product* WithID(const std::string& id) const = 0;
    // Starts buying: ProcessPurchase, OnPurchaseFailed or OnPurchaseDeferred follows.
    virtual void InitiatePurchase(const std::string& productId) = 0;
    // Reports a purchase answered Pending as complete.
    virtual void ConfirmPendingPurchase(const std::string& transactionId) = 0;
    // Delivers again every paid purchase that is not complete.
    virtual void RestoreTransactions() = 0;
    // The listener goes away: nothing more is told to it.
    virtual void Detach(PurchaseListener* listener) = 0;

    // The back end the program installed (none: purchases are refused as not initialised).
    static void Install(std::shared_ptr<PurchaseService> service);
    static PurchaseService* Current();
};

}  // namespace nl
