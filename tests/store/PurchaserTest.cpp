#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoinsForTests.h"
#include "bonus/GoldenEggs.h"
#include "content/BundleFixture.h"
#include "engine/GameFixture.h"
#include "model/BalanceStore.h"
#include "platform/base/Format.h"
#include "platform/purchase/SandboxStore.h"
#include "platform/system/Prefs.h"
#include "progress/MenuManager.h"
#include "scenes/MenuScene.h"
#include "scenes/StorePrompt.h"
#include "store/AdController.h"
#include "store/GrantJournal.h"
#include "store/Purchaser.h"

namespace nl::test {
namespace {

Coins StoredMoney() {
    return BalanceStore::Stored();
}

// A game scene with its store over the sandbox store, answering as each test sets.
class PurchaserTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Purchaser::ResetForTests();
        SandboxStore::Settings settings;
        settings.answer = SandboxStore::Answer::Approve;
        settings.ledgerPath = dir / "sandbox-purchases.jsonl";
        settings.prices = {{"com.slots.credit01", "$0.99"}};
        sandbox = std::make_shared<SandboxStore>(settings);
        PurchaseService::Install(sandbox);
        messages.clear();
    }

    void TearDown() override {
        engine.reset();
        PurchaseService::Install(nullptr);
        Purchaser::ResetForTests();
    }

    // The game scene with its store ready; the store's news is written down.
    void OpenStore() {
        Start();
        ASSERT_NE(Purchaser::Instance, nullptr);
        Run(0.3);
        ASSERT_TRUE(Purchaser::Instance->IsInitialized());
        Purchaser::onMessage = [this](const std::string& m, Purchaser::News) { messages.push_back(m); };
    }

    // The store delivering a paid purchase.
    static PurchaseProcessingResult Deliver(const std::string& product, const std::string& tx) {
        PurchaseEventArgs args;
        args.purchasedProduct.id = product;
        args.transactionId = tx;
        return Purchaser::ProcessPurchase(args);
    }

    static ProductInfo Entry(const char* id, Modification m, uint64_t quantity) {
        ProductInfo p;
        p.ID = id;
        p.Modification = m;
        p.Quantity = quantity;
        return p;
    }

    TempDir dir;
    std::shared_ptr<SandboxStore> sandbox;
    std::vector<std::string> messages;
};

// What each kind of catalogue entry grants, in the game scene.
TEST_F(PurchaserTest, EachModificationGrantsItsOwnAndNothingElse) {
    OpenStore();
    struct Case {
        ProductInfo entry;
        int64_t coins;
        int eggs;
        bool buyer;
        bool offer;
    };
    const Case cases[] = {
        {Entry("com.slots.credit01", Modification::Coin, 1'000'000), 1'000'000, 0, true, false},
        {Entry("com.slots.credit09", Modification::Hint, 3'000'000), 3'000'000, 2, false, false},
        {Entry("com.slots.credit10", Modification::Hint, 1'000'000), 1'000'000, 1, false, false},
        {Entry("com.slots.credit16", Modification::Hint, 10'000'000), 10'000'000, 3, false, true},
        {Entry("com.slots.credit11", Modification::Hint, 500), 500, 0, false, false},
        {Entry("com.slots.none", Modification::None, 900), 0, 0, false, false},
        {Entry("com.slots.exp", Modification::EXP, 900), 0, 0, false, false},
        {Entry("com.slots.level", Modification::OpenLevel, 900), 0, 0, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        Prefs::DeleteKey("totalSpin");
        Prefs::DeleteKey("soffer");
        GrantJournal::SetKeptEggs(0);
        Prefs::DeleteKey(GoldenEggs::kEggsKey);
        machine->totalSpin = 7;
        Purchaser::Instance->catalogue = {c.entry};
        const Coins before = machine->Money();
        EXPECT_EQ(Deliver(c.entry.ID, "T" + std::to_string(++n)), PurchaseProcessingResult::Complete);
        EXPECT_EQ(machine->Money(), before + Coins::Whole(c.coins)) << c.entry.ID;
        EXPECT_EQ(StoredMoney(), before + Coins::Whole(c.coins)) << c.entry.ID;
        // The game scene hands bought eggs on to the kept golden eggs at once.
        EXPECT_EQ(GrantJournal::KeptEggs() + GoldenEggs::StoredEggs(), c.eggs) << c.entry.ID;
        EXPECT_EQ(Prefs::GetInt("totalSpin", 0), c.buyer ? -1 : 0) << c.entry.ID;
        EXPECT_EQ(machine->totalSpin, c.buyer ? -1 : 7) << c.entry.ID;
        EXPECT_EQ(Prefs::GetInt("soffer", 0), c.offer ? 3 : 0) << c.entry.ID;
    }
    // A product the catalogue does not hold grants nothing and is still completed.
    const Coins before = machine->Money();
    EXPECT_EQ(Deliver("com.slots.stranger", "T99"), PurchaseProcessingResult::Complete);
    EXPECT_EQ(machine->Money(), before);
}

// A product listed twice pays once, and a purchase delivered again pays nothing.
TEST_F(PurchaserTest, DuplicatesInTheCatalogueAndRepeatedDeliveriesPayOnce) {
    OpenStore();
    Purchaser::Instance->catalogue = {Entry("com.slots.credit01", Modification::Coin, 1'000),
                                      Entry("com.slots.credit01", Modification::Coin, 5'000),
                                      Entry("com.slots.credit01", Modification::Hint, 9'000)};
    const Coins before = machine->Money();
    Deliver("com.slots.credit01", "A");
    Deliver("com.slots.credit01", "A");
    EXPECT_EQ(machine->Money(), before + 1'000_coins);
    EXPECT_EQ(messages, std::vector<std::string>{"+1,000 COINS"});
}

// Bought through the store with the sandbox approving: the pack pays once, the ledger says the
// game acknowledged it after the grant was committed, and the coin-buyer mark survives the
// spins that follow even though the machine read its spin count before the purchase.
TEST_F(PurchaserTest, APackBoughtInTheGamePaysOnceAndTheBuyerMarkSurvivesTheNextSpins) {
    Prefs::SetInt("totalSpin", 12);
    OpenStore();
    ASSERT_EQ(machine->totalSpin, 12);
    const Coins before = machine->Money();
    Purchaser::Instance->BuyProductID("com.slots.credit01");
    Run(1);
    EXPECT_EQ(machine->Money(), before + 1'000'000_coins);
    ASSERT_EQ(sandbox->Ledger().Transactions().size(), 1u);
    EXPECT_EQ(sandbox->Ledger().Transactions()[0].state, "acknowledged");
    EXPECT_TRUE(GrantJournal::WasGranted(sandbox->Ledger().Transactions()[0].transactionId));
    for (int i = 0; i < 2; ++i) {
        machine->Spin();
        EXPECT_TRUE(machine->IsSpinning());
        Run(4);
    }
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), -1);
    EXPECT_EQ(machine->totalSpin, -1);
}

// Declined and cancelled purchases grant nothing and tell the player why.
TEST_F(PurchaserTest, DeclinedAndCancelledPurchasesGrantNothingAndSaySo) {
    OpenStore();
    const Coins before = machine->Money();
    sandbox->SetAnswer(SandboxStore::Answer::Decline);
    Purchaser::Instance->BuyProductID("com.slots.credit02");
    Run(1);
    sandbox->SetAnswer(SandboxStore::Answer::Dialog);
    sandbox->confirm = [](const SandboxStore::Request&, std::function<void(bool)> answer) { answer(false); };
    Purchaser::Instance->BuyProductID("com.slots.credit02");
    Run(1);
    sandbox->SetAnswer(SandboxStore::Answer::Pending);
    Purchaser::Instance->BuyProductID("com.slots.credit02");
    Run(1);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"PAYMENT DECLINED", "PURCHASE CANCELLED", "PURCHASE PENDING"}));
    EXPECT_EQ(machine->Money(), before);
    EXPECT_EQ(StoredMoney(), before);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), 0);
    Purchaser::Instance->BuyProductID("com.slots.nothing");
    EXPECT_EQ(messages.back(), "NOT AVAILABLE");
}

// Completed while no scene holds the balance: the stored balance gets it, and the next scene
// starts from it.
TEST_F(PurchaserTest, APurchaseCompletedWithNoBalanceOwnerGoesToTheStoredBalance) {
    OpenStore();
    const Coins before = machine->Money();
    Purchaser::SetBalanceOwner({});
    Deliver("com.slots.credit03", "X");
    EXPECT_EQ(StoredMoney(), before + 12'000'000_coins);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), -1);
    // The scene goes and comes back: its machine reads the stored balance.
    engine->LoadSceneNow("Game");
    engine->Step(1);
    EXPECT_EQ(SlotMachine::Instance->Money(), before + 12'000'000_coins);
    EXPECT_EQ(SlotMachine::Instance->totalSpin, -1);
}

// Golden eggs bought in a game are kept by the store until the lobby's egg panel takes them.
TEST_F(PurchaserTest, EggsBoughtOutsideTheLobbyAreKeptUntilAnEggPanelTakesThem) {
    OpenStore();
    Purchaser::SetBalanceOwner(BalanceOwner{});  // between scenes: nobody holds the balance
    Deliver("com.slots.credit09", "E1");
    Deliver("com.slots.credit10", "E2");
    EXPECT_EQ(GrantJournal::KeptEggs(), 3);
    int taken = 0;
    BalanceOwner lobby;
    lobby.owner = machine;
    lobby.balance = [] { return Coins(); };
    lobby.add = [](Coins) {};
    lobby.takeEggs = [&](int eggs) {
        taken += eggs;
        return true;
    };
    Purchaser::SetBalanceOwner(lobby);
    Purchaser::HandKeptEggs();
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(GrantJournal::KeptEggs(), 0);
}

// The program killed between the steps of a grant: at the next start the half-written grant is
// finished once, whether or not its balance was written, and a second delivery pays nothing.
TEST_F(PurchaserTest, AGrantInterruptedBetweenItsStepsIsFinishedOnceAtTheNextStart) {
    // An intent as it is written now (with the pack's coins), and as an earlier version wrote it.
    const char* const intents[] = {
        R"({"granted":[],"pending":{"tx":"K1","coins":"1000000","mm":"1000500","eggs":0,"buyer":true,"soffer":false}})",
        R"({"granted":[],"pending":{"tx":"K1","mm":"1000500","eggs":0,"buyer":true,"soffer":false}})",
    };
    for (const char* intent : intents)
        for (bool balanceWritten : {false, true}) {
            SCOPED_TRACE(intent);
            Prefs::DeleteAll();
            Prefs::SetString("mm", "500");
            // The intent is on disk; the kill came before (or after) the balance was written.
            Prefs::SetString(GrantJournal::kJournalKey, intent);
            if (balanceWritten) {
                Prefs::SetString("mm", "1000500");
            }
            Purchaser::RecoverGrants();
            EXPECT_EQ(StoredMoney(), 1'000'500_coins) << balanceWritten;
            EXPECT_EQ(Prefs::GetInt("totalSpin", 0), -1);
            EXPECT_FALSE(GrantJournal::HasIntent());
            EXPECT_TRUE(GrantJournal::WasGranted("K1"));
            Purchaser::RecoverGrants();
            GrantJournal::Grant again;
            again.transactionId = "K1";
            again.coins = 1'000'000_coins;
            EXPECT_FALSE(GrantJournal::Commit(again, nullptr));
            EXPECT_EQ(StoredMoney(), 1'000'500_coins);
        }
}

// In the lobby a pack pays into the lobby's balance.
TEST_F(PurchaserTest, APackBoughtInTheLobbyPaysTheLobbyBalance) {
    RegisterMenuScene(*engine);
    ASSERT_TRUE(engine->LoadSceneNow(kMenuSceneName));
    Run(0.3);
    ASSERT_NE(MenuManager::Instance, nullptr);
    ASSERT_NE(Purchaser::Instance, nullptr);
    const Coins before = MenuManager::Instance->Money();
    Purchaser::Instance->BuyProductID("com.slots.credit04");
    Run(1);
    EXPECT_EQ(MenuManager::Instance->Money(), before + 26'000'000_coins);
    EXPECT_EQ(StoredMoney(), before + 26'000'000_coins);
    EXPECT_EQ(Prefs::GetInt("totalSpin", 0), -1);
}

}  // namespace
}  // namespace nl::test
