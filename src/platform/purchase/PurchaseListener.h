#pragma once

#include "platform/purchase/PurchaseTypes.h"

namespace nl {

class PurchaseService;

// What a purchase service tells the game. Every call comes on the frame loop's thread, in a
// frame after the request that caused it. The listener must outlive its service's use of it
// (the game's is kept for the whole run).
class PurchaseListener {
public:
    virtual ~PurchaseListener() = default;

    // The service is ready: products can be looked up and bought through `controller`.
    virtual void OnInitialized(PurchaseService& controller) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason error) = 0;
    // A paid purchase. Answer Complete only once what it grants is committed: until then the
    // service keeps it and delivers it again (at the latest at the next start).
    virtual PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args) = 0;
    virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason failureReason) = 0;
    // The purchase waits for an approval outside the game; it arrives later through
    // ProcessPurchase, or fails. Nothing is granted meanwhile.
    virtual void OnPurchaseDeferred(const Product& /*product*/) {}
};

}  // namespace nl
