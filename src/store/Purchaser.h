#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/purchase/PurchaseService.h"
#include "store/BalanceOwner.h"
#include "store/ProductInfo.h"

namespace nl {

// The coin store: the catalogue, its registration with the purchase service, purchases, and
// what a completed purchase grants. Each scene holding a store has one; what must outlive a
// scene (the service's controller, the registered catalogue, the listener that receives
// purchases completed between scenes) is class-wide and lives for the whole run.
//
// A completed purchase is granted once (GrantJournal): coin packs pay their Quantity and mark
// the player as a coin buyer ("totalSpin" = -1), the special offers pay and grant golden eggs.
// Coins go to the balance owner the scene set-up registered, or to the stored balance when
// none lives (start-up scene, between scenes).
class Purchaser : public Component {
public:
    static Purchaser* Instance;

    // Handed to the GooglePlay store's configuration; the built-in value is a placeholder.
    std::string PublicKey = "STORE-PUBLIC-KEY-PLACEHOLDER";
    std::vector<ProductInfo> catalogue;

    // --- lifecycle
    void OnCreate() override;
    void OnFirstActive() override;
    void OnDestroy() override;

    bool IsInitialized() const;
    void InitializePurchasing();
    void BuyProductID(const std::string& productId);
    std::string LocalizedPrice(const std::string& ID) const;

    // --- the service's callbacks (class-wide: they may come while no store scene is open)
    static void OnInitialized(PurchaseService& controller);
    static void OnInitializeFailed(InitializationFailureReason error);
    static PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args);
    static void OnPurchaseFailed(const Product& product, PurchaseFailureReason failureReason);
    static void OnPurchaseDeferred(const Product& product);

    // --- seams the scene set-ups and the program wire
    // Who holds the balance now (replaces the previous one).
    static void SetBalanceOwner(BalanceOwner owner);
    static const BalanceOwner* LiveOwner();
    // What a message to the player tells: coins granted, a purchase that failed, or news
    // that is neither (cancelled by the player, waiting).
    enum class News { Granted, Failed, Notice };
    // A short text for the player about a purchase ("PURCHASE CANCELLED", ...).
    static std::function<void(const std::string& message, News news)> onMessage;
    // The store's log lines (stderr when empty).
    static std::function<void(const std::string& line)> onLog;
    // Told after every change of the service's state, so store lists refresh their prices.
    static std::function<void()> onReady;

    // The catalogue: the live store's, else the one registered with the service.
    static const std::vector<ProductInfo>& Catalogue();
    // The first catalogue entry with that identifier (ordinal comparison), or nullptr.
    static const ProductInfo* Find(const std::string& productId);
    // Finishes a grant interrupted by a kill; the program runs it at start, before any scene.
    static void RecoverGrants();
    // Hands the golden eggs the store keeps to the owner's egg panel, if it takes them.
    static void HandKeptEggs();
    // The purchase service used (tests may give one; else the installed one).
    static PurchaseService* Service();
    // Forgets the class-wide state (tests).
    static void ResetForTests();

private:
    static void Log(const std::string& line);
    static void Tell(const std::string& message, News news);
};

}  // namespace nl
