#pragma once

#include <map>
#include <string>

namespace nl {

// The records a purchase service and the game exchange. A product is registered once with its
// kind and its identifier at each store; the service answers with what it knows of it.

enum class ProductType { Consumable, NonConsumable, Subscription };

// A product as the game registers it: its own identifier, its kind, and its identifier at
// every store by the store's name (a store missing from the table uses `id`).
struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
    std::map<std::string, std::string> storeIds;
};

// A product as the service knows it.
struct Product {
    std::string id;
    std::string storeSpecificId;
    ProductType type = ProductType::Consumable;
    bool availableToPurchase = false;
    // The price in the player's currency, ready to show ("$0.99"); "" when the store gave none.
    std::string localizedPriceString;
};

// A paid purchase, delivered to the game until the game reports it complete.
struct PurchaseEventArgs {
    Product purchasedProduct;
    std::string transactionId;
};

// The game's answer to a delivered purchase: Complete once its grant is committed; Pending
// keeps it with the service, which delivers it again at the next start (or the game confirms
// it later with ConfirmPendingPurchase).
enum class PurchaseProcessingResult { Complete, Pending };

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };

enum class PurchaseFailureReason {
    PurchasingUnavailable,
    ExistingPurchasePending,
    ProductUnavailable,
    SignatureInvalid,
    UserCancelled,
    PaymentDeclined,
    DuplicateTransaction,
    Unknown
};

inline const char* ReasonName(InitializationFailureReason r) {
    switch (r) {
        case InitializationFailureReason::PurchasingUnavailable:
            return "PurchasingUnavailable";
        case InitializationFailureReason::NoProductsAvailable:
            return "NoProductsAvailable";
        case InitializationFailureReason::AppNotKnown:
            return "AppNotKnown";
    }
    return "Unknown";
}

inline const char* ReasonName(PurchaseFailureReason r) {
    switch (r) {
        case PurchaseFailureReason::PurchasingUnavailable:
            return "PurchasingUnavailable";
        case PurchaseFailureReason::ExistingPurchasePending:
            return "ExistingPurchasePending";
        case PurchaseFailureReason::ProductUnavailable:
            return "ProductUnavailable";
        case PurchaseFailureReason::SignatureInvalid:
            return "SignatureInvalid";
        case PurchaseFailureReason::UserCancelled:
            return "UserCancelled";
        case PurchaseFailureReason::PaymentDeclined:
            return "PaymentDeclined";
        case PurchaseFailureReason::DuplicateTransaction:
            return "DuplicateTransaction";
        case PurchaseFailureReason::Unknown:
            break;
    }
    return "Unknown";
}

}  // namespace nl
