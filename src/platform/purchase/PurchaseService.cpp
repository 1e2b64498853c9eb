/*
 * Keeps the one installed purchase service in a function-local static.
 */
#include "platform/purchase/PurchaseService.h"

#include <utility>

namespace nl {

namespace {
std::shared_ptr<PurchaseService>& Installed() {
    static std::shared_ptr<PurchaseService> service;
    return service;
}
}  // namespace

void PurchaseService::Install(std::shared_ptr<PurchaseService> service) {
    Installed() = std::move(service);
}

// The pointer is borrowed: null before Install(), and it does not keep a replaced service alive.
PurchaseService* PurchaseService::Current() {
    return Installed().get();
}

}  // namespace nl
