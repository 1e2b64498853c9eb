/*
 * Plays the part of a platform store on top of the ledger. A purchase is written as started,
 * answered by the settings or the dialog, written as paid, and handed to the listener by Deliver,
 * which writes it as acknowledged when the game says Complete. Listener calls go through the queue
 * that Tick empties, so the game hears nothing from inside its own calls to the store. The ledger,
 * not the queue, holds the truth: a queued delivery looks up the state again when it runs.
 * Initialize must come first, since products are hidden until the start delay has passed.
 */
#include "platform/purchase/SandboxStore.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/system/DataPaths.h"

namespace nl {

namespace {

// The stores alive now; one frame-loop hook ticks them all.
std::vector<SandboxStore*>& LiveStores() {
    // A function-local static is built at first use, so a store may be constructed during the
    // start-up of other static objects.
    static std::vector<SandboxStore*> stores;
    return stores;
}

void TickLiveStores() {
    // A tick may end a store's life through the game's answers; work on a copy.
    const std::vector<SandboxStore*> stores = LiveStores();
    for (SandboxStore* s : stores) {
        if (std::find(LiveStores().begin(), LiveStores().end(), s) != LiveStores().end()) {
            s->Tick();
        }
    }
}

}  // namespace

// The ledger takes its path from settings_, not from the parameter, which has been moved from by
// then; settings_ must stay declared before ledger_ in the class.
SandboxStore::SandboxStore(Settings settings)
    : settings_(std::move(settings)), ledger_(settings_.ledgerPath) {
    // The static's initialiser runs once per program, so a second store adds no second hook. The
    // hook stays when stores go, and then finds an empty list.
    static const bool hooked = [] {
        Engine::AddServiceHook(Engine::Hook::Http, TickLiveStores);
        return true;
    }();
    (void)hooked;
    LiveStores().push_back(this);
}

SandboxStore::~SandboxStore() {
    *alive_ = false;
    // The list holds bare pointers; one left behind would be ticked after its store is gone.
    std::vector<SandboxStore*>& live = LiveStores();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// The match is exact, capitals included; on an unknown text *answer keeps its value.
bool SandboxStore::ParseAnswer(const std::string& text, Answer* answer) {
    static const std::pair<const char*, Answer> names[] = {{"dialog", Answer::Dialog},
                                                           {"approve", Answer::Approve},
                                                           {"decline", Answer::Decline},
                                                           {"pending", Answer::Pending}};
    for (const auto& [name, value] : names) {
        if (text == name) {
            *answer = value;
            return true;
        }
    }
    return false;
}

// The delay is a countdown that Tick lowers by the frame time. Even a delay of 0 waits for a Tick,
// which is what keeps listener calls out of the caller's stack.
void SandboxStore::Later(double seconds, std::function<void()> call) {
    queue_.push_back({seconds, std::move(call)});
}

void SandboxStore::Tick() {
    const double dt = Time::DeltaTime();
    // Due calls are taken out before any runs, because a call may queue another through Later and
    // so invalidate the iterator. With frames of 0.25 s, a delay of 0.5 goes to 0.25, then 0, and
    // runs in the second Tick. Calls due in the same Tick run in the order they were queued.
    std::vector<std::function<void()>> due;
    for (auto it = queue_.begin(); it != queue_.end();) {
        it->due -= dt;
        if (it->due <= 0) {
            due.push_back(std::move(it->call));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& call : due) {
        call();
    }
}

void SandboxStore::Initialize(PurchaseListener* listener, std::vector<ProductDefinition> products,
                              std::map<std::string, std::string> /*storeConfig*/) {
    listener_ = listener;
    if (settings_.ledgerPath.empty()) {
        settings_.ledgerPath = DataPaths::DataDir() + kLedgerFile;
    }
    ledger_ = SandboxLedger(settings_.ledgerPath);
    if (!ledger_.Load()) {
        std::fprintf(stderr, "sandbox store: the ledger %s cannot be read\n", settings_.ledgerPath.c_str());
        Later(settings_.startDelay, [this] {
            // The listener is looked at when the call runs, not when it is queued, as Detach may
            // have cleared it meanwhile.
            if (listener_) {
                listener_->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
            }
        });
        return;
    }
    products_.clear();
    for (const ProductDefinition& d : products) {
        Product p;
        p.id = d.id;
        // The sandbox stands for every store at once; it answers with the desktop's own entry
        // when the table has one, else the game's identifier.
        const auto own = d.storeIds.find("Sandbox");
        p.storeSpecificId = own != d.storeIds.end() ? own->second : d.id;
        p.type = d.type;
        p.availableToPurchase = true;
        const auto price = settings_.prices.find(d.id);
        if (price != settings_.prices.end()) {
            p.localizedPriceString = price->second;
        }
        products_.push_back(p);
    }
    Later(settings_.startDelay, [this] {
        if (products_.empty()) {
            if (listener_) {
                listener_->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable);
            }
            return;
        }
        // Set before the listener is told, so that OnInitialized can already use WithID and start
        // purchases.
        initialized_ = true;
        if (listener_) {
            listener_->OnInitialized(*this);
        }
        // Purchases left waiting for an approval are decided now when the store answers by
        // itself; then every paid purchase the game has not completed is delivered again.
        const std::vector<SandboxLedger::Entry> entries = ledger_.Transactions();
        // These decisions must precede RestoreTransactions: an approved entry is only marked paid
        // here, and it is the restore that queues its delivery. Under the Dialog and Pending
        // answers such entries stay as they are.
        for (const SandboxLedger::Entry& e : entries) {
            if (e.state == "pending" && settings_.answer == Answer::Approve) {
                ledger_.Record(e.transactionId, e.productId, "paid", e.price);
            } else if (e.state == "pending" && settings_.answer == Answer::Decline) {
                ledger_.Record(e.transactionId, e.productId, "declined", e.price);
                Fail(e.productId, PurchaseFailureReason::PaymentDeclined);
            }
        }
        RestoreTransactions();
    });
}

// The pointer leads into products_ and holds until the next Initialize rebuilds the list.
const Product* SandboxStore::WithID(const std::string& id) const {
    if (!initialized_) {
        return nullptr;
    }
    for (const Product& p : products_) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// Unlike WithID this works before the store is ready and always gives a product. A paid
// transaction whose product the game no longer registers is thus still delivered, with its
// identifier but no price and not available to purchase.
Product SandboxStore::Known(const std::string& productId) const {
    for (const Product& p : products_) {
        if (p.id == productId) {
            return p;
        }
    }
    Product unknown;
    unknown.id = productId;
    unknown.storeSpecificId = productId;
    return unknown;
}

// The product is copied now, so the queued call does not depend on products_ staying the same.
void SandboxStore::Fail(const std::string& productId, PurchaseFailureReason reason) {
    const Product product = Known(productId);
    Later(0, [this, product, reason] {
        if (listener_) {
            listener_->OnPurchaseFailed(product, reason);
        }
    });
}

void SandboxStore::InitiatePurchase(const std::string& productId) {
    const Product* product = WithID(productId);
    // WithID also gives null while the store is not ready, so this test must come before the
    // product test, or the game would be told ProductUnavailable.
    if (!initialized_) {
        Fail(productId, PurchaseFailureReason::PurchasingUnavailable);
        return;
    }
    if (!product || !product->availableToPurchase) {
        Fail(productId, PurchaseFailureReason::ProductUnavailable);
        return;
    }
    // Only an open dialog blocks a further purchase; the automatic answers are settled before this
    // method returns.
    if (purchasing_) {
        Fail(productId, PurchaseFailureReason::ExistingPurchasePending);
        return;
    }
    const std::string tx = ledger_.NextTransactionId();
    const std::string price = product->localizedPriceString;
    ledger_.Record(tx, productId, "started", price);
    switch (settings_.answer) {
        case Answer::Approve:
            Paid(tx);
            return;
        case Answer::Decline:
            ledger_.Record(tx, productId, "declined", price);
            Fail(productId, PurchaseFailureReason::PaymentDeclined);
            return;
        case Answer::Pending: {
            ledger_.Record(tx, productId, "pending", price);
            const Product p = *product;
            Later(0, [this, p] {
                if (listener_) {
                    listener_->OnPurchaseDeferred(p);
                }
            });
            return;
        }
        case Answer::Dialog:
            break;
    }
    // The transaction is already in the ledger as started, so it is closed as failed rather than
    // left open.
    if (!confirm) {
        ledger_.Record(tx, productId, "failed", price);
        Fail(productId, PurchaseFailureReason::PurchasingUnavailable);
        return;
    }
    // Set before the dialog is called, because it may answer at once: Answered clears the flag,
    // and setting it afterwards would block later purchases.
    purchasing_ = true;
    openTransaction_ = tx;
    std::weak_ptr<bool> alive = alive_;
    // The answer function can be copied; all copies share this flag, so the first answer counts.
    // The weak pointer expires with the store and is tested before any member is touched.
    auto answered = std::make_shared<bool>(false);
    confirm({productId, price}, [this, alive, answered, tx](bool buy) {
        if (alive.expired() || *answered) {
            return;
        }
        *answered = true;
        Answered(tx, buy);
    });
}

void SandboxStore::Answered(const std::string& transactionId, bool buy) {
    // Cleared before the lookup, so an answer for an unknown transaction still frees the store for
    // the next purchase.
    purchasing_ = false;
    openTransaction_.clear();
    const SandboxLedger::Entry* e = ledger_.Find(transactionId);
    if (!e) {
        return;
    }
    if (buy) {
        Paid(transactionId);
        return;
    }
    const std::string product = e->productId;
    ledger_.Record(transactionId, product, "cancelled", e->price);
    Fail(product, PurchaseFailureReason::UserCancelled);
}

void SandboxStore::Paid(const std::string& transactionId) {
    const SandboxLedger::Entry* e = ledger_.Find(transactionId);
    if (!e) {
        return;
    }
    // The payment is on disk before the game hears of it: from here on it is delivered until
    // the game completes it, whatever happens to the program.
    const std::string product = e->productId;
    const std::string price = e->price;
    ledger_.Record(transactionId, product, "paid", price);
    Later(settings_.deliveryDelay, [this, transactionId] { Deliver(transactionId); });
}

void SandboxStore::Deliver(const std::string& transactionId) {
    const SandboxLedger::Entry* e = ledger_.Find(transactionId);
    // The same transaction can be queued twice, for instance by RestoreTransactions while its
    // first delivery waits. Once it is acknowledged the second run stops here. Without a listener
    // it stays paid, ready for a later restore.
    if (!e || e->state != "paid" || !listener_) {
        return;
    }
    PurchaseEventArgs args;
    args.purchasedProduct = Known(e->productId);
    args.transactionId = transactionId;
    // If the program ends after the game's grant but before the acknowledgement is written, the
    // same transactionId comes again at the next start; the game can recognise it by that id.
    if (listener_->ProcessPurchase(args) == PurchaseProcessingResult::Complete) {
        ConfirmPendingPurchase(transactionId);
    }
}

// Only paid moves to acknowledged; an unknown id, a repeat or an unpaid transaction writes
// nothing.
void SandboxStore::ConfirmPendingPurchase(const std::string& transactionId) {
    const SandboxLedger::Entry* e = ledger_.Find(transactionId);
    if (e && e->state == "paid") {
        const std::string product = e->productId;
        const std::string price = e->price;
        ledger_.Record(transactionId, product, "acknowledged", price);
    }
}

// This only queues deliveries, so the ledger's list does not change under the loop. The id is
// copied because the call outlives the loop.
void SandboxStore::RestoreTransactions() {
    if (!initialized_) {
        return;
    }
    for (const SandboxLedger::Entry& e : ledger_.Transactions()) {
        if (e.state == "paid") {
            const std::string tx = e.transactionId;
            Later(0, [this, tx] { Deliver(tx); });
        }
    }
}

// A listener that has already been replaced cannot cut off its successor. Queued calls find no
// listener and do nothing.
void SandboxStore::Detach(PurchaseListener* listener) {
    if (listener_ == listener) {
        listener_ = nullptr;
    }
}

}  // namespace nl
