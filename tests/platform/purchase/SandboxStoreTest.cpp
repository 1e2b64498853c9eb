/*
 * Plays purchases through a SandboxStore on an Engine's simulated time, and compares what the
 * listener heard with what the ledger kept. Restart stands for a new start of the program: engine,
 * store and listener state are new, while the ledger file in the temporary directory stays. Each
 * test has to call it first, since there is no store before that. A purchase is then started and
 * the engine run, because initialization and deliveries arrive as time passes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/BundleFixture.h"
#include "platform/core/Engine.h"
#include "platform/purchase/SandboxStore.h"

namespace nl {
namespace {

// A listener that writes down what the store tells it and answers deliveries as told.
class Recorder : public PurchaseListener {
public:
    // What ProcessPurchase returns: Complete finishes the purchase at once, Pending leaves it paid
    // until the game confirms it.
    PurchaseProcessingResult answer = PurchaseProcessingResult::Complete;
    bool ready = false;
    std::vector<std::string> delivered;  // transaction ids
    std::vector<PurchaseFailureReason> failures;
    int deferred = 0;

    void OnInitialized(PurchaseService&) override { ready = true; }
    void OnInitializeFailed(InitializationFailureReason) override {}
    PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args) override {
        delivered.push_back(args.transactionId);
        return answer;
    }
    void OnPurchaseFailed(const Product&, PurchaseFailureReason reason) override {
        failures.push_back(reason);
    }
    void OnPurchaseDeferred(const Product&) override { ++deferred; }
};

class SandboxStoreTest : public testing::Test {
protected:
    // A new run of the program: a new engine and a new store on the same ledger.
    void Restart(SandboxStore::Answer answer) {
        // The store goes before its engine, so it never outlives the engine it ran on; the new
        // pair is built in the opposite order.
        store.reset();
        engine.reset();
        engine = std::make_unique<Engine>();
        SandboxStore::Settings settings;
        settings.answer = answer;
        settings.ledgerPath = dir / "data/sandbox-purchases.jsonl";
        // Only "pack" has a price. "plain" is offered without one to show what a product then
        // looks like.
        settings.prices = {{"pack", "$0.99"}};
        store = std::make_unique<SandboxStore>(settings);
        // Clears the records and sets the answer back to Complete, so a test that wants Pending
        // must set it again after every Restart. The object keeps its address, and it is cleared
        // before the store gets that address.
        listener = Recorder();
        store->Initialize(
            &listener, {{"pack", ProductType::Consumable, {}}, {"plain", ProductType::Consumable, {}}}, {});
        engine->RunFor(0.2);
        ASSERT_TRUE(listener.ready);
    }

    std::string StateOf(const std::string& tx) const {
        const SandboxLedger::Entry* e = store->Ledger().Find(tx);
        // An unknown transaction gives an empty string, which equals none of the states the tests
        // expect.
        return e ? e->state : "";
    }

    test::TempDir dir;
    std::unique_ptr<Engine> engine;
    // Declared after the engine and so destroyed before it, the same order as in Restart.
    std::unique_ptr<SandboxStore> store;
    Recorder listener;
};

TEST_F(SandboxStoreTest, ProductsCarryTheStorePriceOrNone) {
    Restart(SandboxStore::Answer::Approve);
    ASSERT_NE(store->WithID("pack"), nullptr);
    EXPECT_EQ(store->WithID("pack")->localizedPriceString, "$0.99");
    EXPECT_EQ(store->WithID("plain")->localizedPriceString, "");
    // An unknown id gives null, while a known product without a price gives an empty price text.
    EXPECT_EQ(store->WithID("unknown"), nullptr);
}

// Each way a purchase can be answered without the dialog: what the game hears and what the
// ledger keeps.
TEST_F(SandboxStoreTest, EachAnswerEndsInItsStateAndTellsTheGame) {
    struct Case {
        SandboxStore::Answer answer;
        const char* state;
        size_t delivered;
        std::vector<PurchaseFailureReason> failures;
        int deferred;
    };
    // Pending has to be last: the ledger is shared by all cases, and a later start that approves
    // would deliver the waiting purchase as well and upset the counts.
    const Case cases[] = {
        {SandboxStore::Answer::Approve, "acknowledged", 1, {}, 0},
        {SandboxStore::Answer::Decline, "declined", 0, {PurchaseFailureReason::PaymentDeclined}, 0},
        {SandboxStore::Answer::Pending, "pending", 0, {}, 1},
    };
    for (const Case& c : cases) {
        Restart(c.answer);
        store->InitiatePurchase("pack");
        engine->RunFor(1);
        // The ledger gains one transaction per case, so the count is the position in the table
        // plus one: for the third case 2 + 1 = 3.
        ASSERT_EQ(store->Ledger().Transactions().size(), static_cast<size_t>(&c - cases + 1));
        EXPECT_EQ(store->Ledger().Transactions().back().state, c.state);
        EXPECT_EQ(listener.delivered.size(), c.delivered);
        EXPECT_EQ(listener.failures, c.failures);
        EXPECT_EQ(listener.deferred, c.deferred);
    }
    // A purchase that waits for approval does not keep the store busy.
    EXPECT_FALSE(store->Busy());
}

TEST_F(SandboxStoreTest, TheDialogBuysOrCancelsOnceAndAnUnknownProductIsRefused) {
    Restart(SandboxStore::Answer::Dialog);
    std::vector<std::function<void(bool)>> answers;
    std::vector<std::string> asked;
    // Keeps each question and its answer function instead of answering, so the test decides when
    // and how often to reply.
    store->confirm = [&](const SandboxStore::Request& r, std::function<void(bool)> answer) {
        asked.push_back(r.productId + " " + r.price);
        answers.push_back(std::move(answer));
    };
    store->InitiatePurchase("pack");
    // Refused without a second question. It leaves no ledger entry either: the next real purchase
    // is found at index 1 below.
    store->InitiatePurchase("pack");  // the first dialog is still open
    engine->RunFor(0.1);
    ASSERT_EQ(asked, std::vector<std::string>{"pack $0.99"});
    EXPECT_EQ(listener.failures,
              std::vector<PurchaseFailureReason>{PurchaseFailureReason::ExistingPurchasePending});
    answers[0](false);
    answers[0](true);  // a second answer changes nothing
    engine->RunFor(1);
    EXPECT_TRUE(listener.delivered.empty());
    EXPECT_EQ(listener.failures.back(), PurchaseFailureReason::UserCancelled);
    EXPECT_EQ(store->Ledger().Transactions()[0].state, "cancelled");

    store->InitiatePurchase("pack");
    // No engine time has passed since the purchase began, so the question must be asked inside
    // InitiatePurchase; otherwise back() would still be the used answer of the first dialog.
    answers.back()(true);
    engine->RunFor(1);
    EXPECT_EQ(listener.delivered.size(), 1u);
    EXPECT_EQ(store->Ledger().Transactions()[1].state, "acknowledged");

    store->InitiatePurchase("nothing");
    engine->RunFor(0.1);
    EXPECT_EQ(listener.failures.back(), PurchaseFailureReason::ProductUnavailable);
    // With no one to ask, a purchase in dialog mode fails instead of waiting forever.
    store->confirm = nullptr;
    store->InitiatePurchase("pack");
    engine->RunFor(0.1);
    EXPECT_EQ(listener.failures.back(), PurchaseFailureReason::PurchasingUnavailable);
}

// A paid purchase the game has not completed comes again at every start until it is; a
// completed one never does.
TEST_F(SandboxStoreTest, APaidPurchaseIsDeliveredAgainUntilTheGameCompletesIt) {
    Restart(SandboxStore::Answer::Approve);
    listener.answer = PurchaseProcessingResult::Pending;
    store->InitiatePurchase("pack");
    engine->RunFor(1);
    ASSERT_EQ(listener.delivered.size(), 1u);
    const std::string tx = listener.delivered[0];
    // The money is taken but the game answered Pending, so the entry stops at "paid", the state
    // that a later start looks for.
    EXPECT_EQ(StateOf(tx), "paid");

    Restart(SandboxStore::Answer::Approve);
    listener.answer = PurchaseProcessingResult::Pending;
    engine->RunFor(0.2);
    // The same transaction id comes again, not a new one, so a game can recognize a purchase it
    // has already seen.
    EXPECT_EQ(listener.delivered, std::vector<std::string>{tx});
    store->ConfirmPendingPurchase(tx);
    EXPECT_EQ(StateOf(tx), "acknowledged");

    Restart(SandboxStore::Answer::Approve);
    engine->RunFor(0.5);
    EXPECT_TRUE(listener.delivered.empty());
}

// Killed after the payment and before the delivery: the next start delivers it. A purchase
// left waiting is approved by a later start that approves.
TEST_F(SandboxStoreTest, APaymentInterruptedBeforeDeliveryAndAWaitingPurchaseArriveAtTheNextStart) {
    Restart(SandboxStore::Answer::Approve);
    store->InitiatePurchase("pack");
    // A single step is enough to record the payment but not to deliver it, which leaves the store
    // in the gap between the two.
    engine->Step(1);
    ASSERT_TRUE(store->Busy());
    ASSERT_TRUE(listener.delivered.empty());
    const std::string paid = store->Ledger().Transactions().back().transactionId;
    EXPECT_EQ(StateOf(paid), "paid");
    // This run's answer applies to its own new purchase. The one already paid is delivered all the
    // same, and the new one stays "pending".
    Restart(SandboxStore::Answer::Pending);  // the program is gone; a new one starts
    store->InitiatePurchase("pack");
    engine->RunFor(0.5);
    EXPECT_EQ(listener.delivered, std::vector<std::string>{paid});
    const std::string waiting = store->Ledger().Transactions().back().transactionId;
    EXPECT_EQ(StateOf(waiting), "pending");

    Restart(SandboxStore::Answer::Approve);
    engine->RunFor(0.5);
    // The first purchase was completed in the run before, so only the waiting one arrives.
    EXPECT_EQ(listener.delivered, std::vector<std::string>{waiting});
    EXPECT_EQ(StateOf(waiting), "acknowledged");
}

// A line cut short by a kill is skipped, and the next record starts on a line of its own.
TEST_F(SandboxStoreTest, ALedgerLineCutShortIsSkippedAndNotGluedToTheNext) {
    Restart(SandboxStore::Answer::Approve);
    store->InitiatePurchase("pack");
    engine->RunFor(1);
    const std::string path = dir / "data/sandbox-purchases.jsonl";
    {
        std::ofstream out(path, std::ios::app);
        // Ends in the middle of a field and without a line break, as a write that was stopped
        // would. The block closes the stream, so the text is in the file before the restart.
        out << R"({"seq":9,"tx":"SBX-cut","product":"pack","sta)";
    }
    Restart(SandboxStore::Answer::Approve);
    EXPECT_EQ(store->Ledger().Transactions().size(), 1u);
    store->InitiatePurchase("pack");
    engine->RunFor(1);
    // A separate ledger reads the file from the beginning, so the result does not depend on what
    // the store holds in memory. A record glued to the broken line would be lost with it.
    SandboxLedger reread(path);
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Transactions().size(), 2u);
    EXPECT_EQ(reread.Transactions()[1].state, "acknowledged");
    // The numbering of transactions must not start over after a restart, or two purchases would
    // share one id.
    EXPECT_NE(reread.Transactions()[0].transactionId, reread.Transactions()[1].transactionId);
}

}  // namespace
}  // namespace nl
