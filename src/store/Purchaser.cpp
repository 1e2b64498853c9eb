/*
 * Connects the store scenes to the purchase service and turns each delivered purchase into a
 * grant. The component supplies the catalogue and starts the service, while the listener, the
 * service pointers, a catalogue copy and the balance owner sit in one static State that outlives
 * it. Deliveries come through the relay to ProcessPurchase, which looks up the entry, commits
 * through GrantJournal and only then answers the service. Eggs take a second step: the commit adds
 * them to a kept count, and HandKeptEggs passes them on when a live owner accepts them.
 */
#include "store/Purchaser.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "platform/base/Format.h"
#include "platform/system/Prefs.h"
#include "store/GrantJournal.h"
#include "store/ItemIAP.h"
#include "store/Store.h"

namespace nl {

Purchaser* Purchaser::Instance = nullptr;
std::function<void(const std::string&, Purchaser::News)> Purchaser::onMessage;
std::function<void(const std::string&)> Purchaser::onLog;
std::function<void()> Purchaser::onReady;

namespace {

// The service's listener: lives for the whole run, so purchases completed while no store
// scene is open still arrive.
class Relay : public PurchaseListener {
public:
    void OnInitialized(PurchaseService& controller) override { Purchaser::OnInitialized(controller); }
    void OnInitializeFailed(InitializationFailureReason error) override {
        Purchaser::OnInitializeFailed(error);
    }
    PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args) override {
        return Purchaser::ProcessPurchase(args);
    }
    void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) override {
        Purchaser::OnPurchaseFailed(product, reason);
    }
    void OnPurchaseDeferred(const Product& product) override { Purchaser::OnPurchaseDeferred(product); }
};

struct State {
    Relay relay;
    PurchaseService* starting = nullptr;    // Initialize asked, no answer yet
    PurchaseService* controller = nullptr;  // set when the service reports ready
    // Copy of the catalogue last sent to the service, so a delivery can still be looked up when no
    // Purchaser exists.
    std::vector<ProductInfo> registered;
    BalanceOwner owner;
};

State& S() {
    static State state;
    return state;
}

// The names of the stores in the order their identifier tables are built.
const Store kStoreOrder[] = {
    Store::GooglePlay,  Store::AppleAppStore, Store::WinRT,       Store::AmazonApps,     Store::TizenStore,
    Store::SamsungApps, Store::FacebookStore, Store::XiaomiMiPay, Store::MoolahAppStore, Store::MacAppStore};

// Asked only for Hint entries; an identifier not listed here brings no eggs.
int EggsOf(const std::string& id) {
    if (id == "com.slots.credit09") {
        return 2;
    }
    if (id == "com.slots.credit10") {
        return 1;
    }
    if (id == "com.slots.credit16") {
        return 3;
    }
    return 0;
}

}  // namespace

void Purchaser::Log(const std::string& line) {
    if (onLog) {
        onLog(line);
    } else {
        std::fprintf(stderr, "store: %s\n", line.c_str());
    }
}

void Purchaser::Tell(const std::string& message, News news) {
    if (onMessage) {
        onMessage(message, news);
    }
}

// The first live component keeps the place; a later one does not replace it, and OnDestroy clears
// the pointer only for the component that holds it.
void Purchaser::OnCreate() {
    if (Instance == nullptr) {
        Instance = this;
    }
}

void Purchaser::OnFirstActive() {
    if (!S().controller) {
        InitializePurchasing();
    }
    // Eggs kept while no owner could take them get another chance each time a store component
    // starts.
    HandKeptEggs();
}

void Purchaser::OnDestroy() {
    if (Instance == this) {
        Instance = nullptr;
    }
}

PurchaseService* Purchaser::Service() {
    return PurchaseService::Current();
}

bool Purchaser::IsInitialized() const {
    // The stored pointer is compared with the current service before it is used, so a controller
    // left from a replaced service is not called.
    return S().controller != nullptr && S().controller == Service() && S().controller->IsInitialized();
}

void Purchaser::InitializePurchasing() {
    if (IsInitialized()) {
        return;
    }
    PurchaseService* service = Service();
    if (!service) {
        OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
        return;
    }
    // Without this, a second store scene opened before the answer would send Initialize again.
    if (S().starting == service) {
        return;  // asked already; the answer is on its way
    }
    std::vector<ProductDefinition> products;
    std::set<std::string> seen;
    for (const ProductInfo& entry : catalogue) {
        // A free entry is not sold; a second entry with the same identifier is the same product.
        if (entry.ID.empty() || !seen.insert(entry.ID).second) {
            continue;
        }
        ProductDefinition d;
        d.id = entry.ID;
        d.type = entry.ProductType;
        // Each store first gets the catalogue's own identifier, and the details below then
        // overwrite single stores. The order matters: the other way round, this loop would undo
        // the overrides.
        for (Store s : kStoreOrder) {
            d.storeIds[StoreName(s)] = entry.ID;
        }
        for (const ProductDetails& detail : entry.DetailProductID) {
            d.storeIds[StoreName(detail.Store)] = detail.ID;
        }
        products.push_back(std::move(d));
    }
    // Both fields are set before Initialize, in case the service answers during the call.
    // Catalogue() can then fall back on the copy, and `starting`, cleared by the answer, is not
    // set again afterwards, which would block later attempts.
    S().registered = catalogue;
    S().starting = service;
    service->Initialize(&S().relay, std::move(products), {{"GooglePlay.PublicKey", PublicKey}});
}

void Purchaser::OnInitialized(PurchaseService& controller) {
    // Set before the refresh, because the entries ask LocalizedPrice, which returns an empty
    // string until IsInitialized holds.
    S().controller = &controller;
    S().starting = nullptr;
    ItemIAP::RefreshAll();
    if (onReady) {
        onReady();
    }
}

void Purchaser::OnInitializeFailed(InitializationFailureReason error) {
    // Clearing this lets a later InitializePurchasing ask the same service again.
    S().starting = nullptr;
    Log(std::string("unavailable: ") + ReasonName(error));
}

void Purchaser::BuyProductID(const std::string& productId) {
    if (!IsInitialized()) {
        Log("purchase of '" + productId + "' refused: the store is not ready");
        Tell("STORE NOT READY", News::Failed);
        return;
    }
    // Being ready is not enough: the service must know the product and have it on sale. Nothing is
    // granted here; a successful purchase pays through ProcessPurchase.
    const Product* product = S().controller->WithID(productId);
    if (!product || !product->availableToPurchase) {
        Log("purchase of '" + productId + "' refused: not on sale");
        Tell("NOT AVAILABLE", News::Failed);
        return;
    }
    Log("purchase of '" + product->id + "' started");
    S().controller->InitiatePurchase(product->id);
}

std::string Purchaser::LocalizedPrice(const std::string& ID) const {
    if (!IsInitialized()) {
        return "";
    }
    const Product* product = S().controller->WithID(ID);
    return product ? product->localizedPriceString : "";
}

// Prefers the live component's list and falls back on the registered copy. The reference points
// into one or the other, so it must not be kept past the component's destruction or a new
// registration.
const std::vector<ProductInfo>& Purchaser::Catalogue() {
    if (Instance && !Instance->catalogue.empty()) {
        return Instance->catalogue;
    }
    return S().registered;
}

const ProductInfo* Purchaser::Find(const std::string& productId) {
    for (const ProductInfo& entry : Catalogue()) {
        if (entry.ID == productId) {
            return &entry;
        }
    }
    return nullptr;
}

// Builds the whole grant first and commits it in one call, so the journal records coins, eggs,
// marks and transaction id together. The messages and the egg hand-over follow only when Commit
// says the grant is new.
PurchaseProcessingResult Purchaser::ProcessPurchase(const PurchaseEventArgs& args) {
    const std::string& id = args.purchasedProduct.id;
    // Only the first entry with the identifier pays: a catalogue listing a product twice must
    // not grant it twice.
    const ProductInfo* entry = Find(id);
    GrantJournal::Grant grant;
    grant.transactionId = args.transactionId;
    if (entry) {
        Log("purchase of '" + id + "' delivered: " + ModificationName(entry->Modification) + " " +
            std::to_string(entry->Quantity));
        // For example, a Hint entry "com.slots.credit16" with Quantity 5000 grants 5000 coins, 3
        // eggs and the special offer's mark, but not the buyer mark, which belongs to Coin
        // entries.
        if (entry->Modification == Modification::Hint) {
            grant.coins = Coins::Whole(static_cast<int64_t>(entry->Quantity));
            grant.eggs = EggsOf(id);
            grant.specialOffer = id == "com.slots.credit16";
        } else if (entry->Modification == Modification::Coin) {
            grant.coins = Coins::Whole(static_cast<int64_t>(entry->Quantity));
            grant.coinBuyer = true;
        }
    }
    // Committed before the service hears of it; a repeated delivery pays nothing.
    const bool granted = GrantJournal::Commit(grant, LiveOwner());
    if (granted && grant.coins > Coins()) {
        Tell("+" + Format::Grouped(grant.coins) + " COINS", News::Granted);
    }
    // Runs after the commit because the eggs are taken from the kept count that the commit has
    // just raised.
    if (granted && grant.eggs > 0) {
        HandKeptEggs();
    }
    // A repeated delivery gets the same answer, since its grant is already in the journal.
    return PurchaseProcessingResult::Complete;
}

void Purchaser::OnPurchaseFailed(const Product& product, PurchaseFailureReason failureReason) {
    Log("purchase of '" + product.storeSpecificId + "' failed: " + ReasonName(failureReason));
    // A cancelled or still open purchase is told as a notice; the other reasons are told as
    // failures.
    switch (failureReason) {
        case PurchaseFailureReason::UserCancelled:
            Tell("PURCHASE CANCELLED", News::Notice);
            break;
        case PurchaseFailureReason::PaymentDeclined:
            Tell("PAYMENT DECLINED", News::Failed);
            break;
        case PurchaseFailureReason::ExistingPurchasePending:
            Tell("A PURCHASE IS STILL OPEN", News::Notice);
            break;
        default:
            Tell("PURCHASE FAILED", News::Failed);
            break;
    }
}

// Only informs the player; coins and eggs wait until the purchase is delivered to ProcessPurchase.
void Purchaser::OnPurchaseDeferred(const Product& product) {
    Log("purchase of '" + product.storeSpecificId + "' pending");
    Tell("PURCHASE PENDING", News::Notice);
}

void Purchaser::SetBalanceOwner(BalanceOwner owner) {
    S().owner = std::move(owner);
}

// Tested anew on each call, since the owner may die with its scene. The pointer leads into the
// shared state, so fetch it again rather than keep it: SetBalanceOwner overwrites what it points
// to.
const BalanceOwner* Purchaser::LiveOwner() {
    return S().owner.Live() ? &S().owner : nullptr;
}

// With no live owner registered, the recovered coins go to the stored balance.
void Purchaser::RecoverGrants() {
    GrantJournal::Recover(LiveOwner());
}

void Purchaser::HandKeptEggs() {
    const BalanceOwner* owner = LiveOwner();
    const int eggs = GrantJournal::KeptEggs();
    if (owner && owner->takeEggs && eggs > 0) {
        // Handed over in one commit: the store's count cleared and the egg panel's raised.
        Prefs::Batch handOver;
        // With 3 eggs kept, the count goes to 0 and the owner is offered 3; a refusal puts the 3
        // back. The batch keeps the passing 0 from being committed by itself.
        GrantJournal::SetKeptEggs(0);
        if (!owner->takeEggs(eggs)) {
            GrantJournal::SetKeptEggs(eggs);
        }
    }
}

void Purchaser::ResetForTests() {
    if (PurchaseService* service = Service()) {
        // Detached before the state is cleared, so the service no longer holds the relay as its
        // listener.
        service->Detach(&S().relay);
    }
    S().starting = nullptr;
    S().controller = nullptr;
    S().registered.clear();
    S().owner = {};
    onMessage = nullptr;
    onLog = nullptr;
    onReady = nullptr;
}

}  // namespace nl
